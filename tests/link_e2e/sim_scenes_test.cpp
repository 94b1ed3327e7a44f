// The virtual mixer's scene memories: writes are staged and reach the scene
// only with the store request; faults leave requests unanswered.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "protocol/frame.h"
#include "sim_scenes.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes frame(uint8_t type, Bytes payload) {
    uint8_t buf[FRAME_MAX];
    int n = frame_build(buf, sizeof buf, type, payload.data(), static_cast<int>(payload.size()));
    return Bytes(buf, buf + n);
}

struct SimScenesTest : ::testing::Test {
    SimScenes sc;
    char titles[SIM_SCENES][32] = {};
    uint8_t reply[256];
    void SetUp() override {
        // Every stored word starts as 7, so any other number in a scene must come from a write
        // made by the test.
        std::vector<uint16_t> values(PARAM_COUNT, 7);
        char names[SIM_SLOTS][32] = {};
        strcpy(names[0], "CH1");
        sim_scenes_reset(sc, values.data(), names);
        for (int i = 0; i < SIM_SCENES; ++i) snprintf(titles[i], 32, "Scene%d", i + 1);
    }
    // Builds the request and returns the length of the payload left in reply, where 0 means the
    // mixer stays silent.
    int ask(uint8_t type, Bytes payload) {
        Bytes f = frame(type, payload);
        return sim_scenes_request(sc, titles, f.data(), static_cast<int>(f.size()), reply);
    }
};

}  // namespace

TEST_F(SimScenesTest, WritesWaitForTheStoreRequest) {
    // Scene 7, two words, first id 0x000A = 10, then the words themselves: 0x1234 for id 10 and
    // 0x5678 for id 11.
    EXPECT_EQ(ask(91, {7, 2, 0x00, 0x0A, 0x12, 0x34, 0x56, 0x78}), 4);
    EXPECT_EQ(ask(94, {7, 0, 'K', 'i', 'c', 'k'}), 2);
    EXPECT_EQ(ask(107, {7, 'S', 'h', 'o', 'w'}), 1);
    EXPECT_EQ(sim_scenes_data(sc, 7)[10], 7);  // nothing committed yet
    // Requests count scenes from 1 but these arrays count from 0, so scene 7 is index 6.
    EXPECT_STREQ(sc.slot_names[6][0], "CH1");
    EXPECT_STREQ(titles[6], "Scene7");
    // A read sees the stored scene, not the staging.
    EXPECT_EQ(ask(90, {7, 1, 0x00, 0x0A}), 6);
    // The answer repeats scene, count and first id in four bytes, so the first word sits at bytes
    // 4 and 5.
    EXPECT_EQ(reply[4] << 8 | reply[5], 7);
    EXPECT_EQ(ask(92, {7}), 1);
    EXPECT_EQ(sc.commits, 1u);
    EXPECT_EQ(sim_scenes_data(sc, 7)[10], 0x1234);
    EXPECT_EQ(sim_scenes_data(sc, 7)[11], 0x5678);
    // Id 12 and scene 6 below keep their 7: a store touches only the staged words of its own
    // scene.
    EXPECT_EQ(sim_scenes_data(sc, 7)[12], 7);
    EXPECT_STREQ(sc.slot_names[6][0], "Kick");
    EXPECT_STREQ(titles[6], "Show");
    EXPECT_EQ(sim_scenes_data(sc, 6)[10], 7);
    // A store without anything staged is answered but commits nothing.
    EXPECT_EQ(ask(92, {7}), 1);
    EXPECT_EQ(sc.commits, 1u);
}

TEST_F(SimScenesTest, FaultsLeaveRequestsUnanswered) {
    sc.stop_from = 1200;
    // The limit is compared with the first id: a block of 60 from 1140 ends at 1199 and is
    // answered, while one starting at 1200 is not.
    EXPECT_GT(ask(90, {3, 60, 0x04, 0x74}), 0);  // first 1140
    EXPECT_EQ(ask(90, {3, 60, 0x04, 0xB0}), 0);  // first 1200
    EXPECT_EQ(ask(91, {3, 1, 0x04, 0xB0, 0, 1}), 0);
    EXPECT_EQ(sc.unanswered, 2u);
    sc.drop_store = true;
    ask(91, {3, 1, 0x00, 0x00, 0, 1});
    EXPECT_EQ(ask(92, {3}), 0);
    EXPECT_EQ(sc.commits, 0u);
    // A lost store is counted on its own and leaves the scene as it was, even though a write was
    // staged.
    EXPECT_EQ(sc.stores_dropped, 1u);
    EXPECT_EQ(sim_scenes_data(sc, 3)[0], 7);
}

TEST_F(SimScenesTest, OnlySixteenScenesAndSixtySlots) {
    EXPECT_EQ(ask(90, {0, 1, 0, 0}), 0);
    EXPECT_EQ(ask(90, {17, 1, 0, 0}), 0);
    EXPECT_EQ(ask(93, {1, 60}), 0);
    EXPECT_EQ(ask(94, {1, 60, 'x'}), 0);
    // Scene 16 is the last valid one. The answer is scene and slot followed by "CH1" without a
    // terminator, 2 + 3 bytes.
    EXPECT_EQ(ask(93, {16, 0}), 2 + 3);
}
