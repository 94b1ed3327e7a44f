// Choosing an FX type against quvar32-sim: the screen ends on the type the
// mixer holds, also when the one-shot choice is lost on the way.
#include "e2e_fixture.h"
#include "param/param_desc.h"
#include "protocol/fx_type.h"

namespace {

ParamId fx(int instance, int number) { return param_id_of(BLOCK_FX, instance, number); }

bool agree(Sim* sim, int instance) {
    for (int n = 229; n <= 233; ++n) {
        if (param_get(fx(instance, n)) != sim_get(sim, fx(instance, n))) return false;
    }
    return true;
}

class FxTypeE2e : public E2eTest {
protected:
    void online() {
        start_udp(quiet_options());
        ASSERT_TRUE(run_until([] { return link_state().online == 1; }, 3000));
        ASSERT_TRUE(run_until(full_read_done, 15000));
    }
    // Runs past the verifying read and until its answers are in.
    void settle() {
        const uint32_t start = clock_ms();
        ASSERT_TRUE(run_until([&] {
            return clock_ms() - start > FX_TYPE_VERIFY_MS + 100 && !param_table().read_set.pending;
        }, 5000));
    }
};

TEST_F(FxTypeE2e, ChoiceReachesTheMixerAndTheScreenShowsItsMemory) {
    online();
    fx_type_choose(1, 10);  // FX2 button 10 = type 26 "EARLY REF."
    EXPECT_EQ(param_get(fx(1, 229)), 26);  // the screen changes at once
    settle();
    EXPECT_EQ(sim_get(sim, fx(1, 229)), 26);
    EXPECT_EQ(sim_get(sim, fx(1, 230)), 70);
    EXPECT_TRUE(agree(sim, 1));
}

TEST_F(FxTypeE2e, LostChoiceFrameLeavesScreenAndMixerAgreeing) {
    online();
    const uint16_t before = sim_get(sim, fx(0, 229));
    ASSERT_NE(before, 13);
    sim_drop_next_write(sim, fx(0, 234));
    fx_type_choose(0, 13);  // CHORUS
    EXPECT_EQ(param_get(fx(0, 229)), 13);
    settle();
    EXPECT_EQ(sim_stats(sim).dropped_in, 1u);
    EXPECT_EQ(sim_get(sim, fx(0, 229)), before);  // the mixer never heard it
    EXPECT_TRUE(agree(sim, 0)) << param_get(fx(0, 229));
}

TEST_F(FxTypeE2e, RememberedParamsComeBackAndReachOtherClients) {
    online();
    SimClient* other = sim_client_open(sim_udp_port(sim));
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(sim_client_write(other, 1000, 1, 1000));  // the mixer now knows it
    fx_type_choose(2, 13);
    settle();
    param_write(fx(2, 230), 33);  // stored in CHORUS's memory on the mixer
    ASSERT_TRUE(run_until([] { return !param_table().write_set.pending; }, 3000));
    fx_type_choose(2, 1);
    settle();
    fx_type_choose(2, 13);
    EXPECT_EQ(param_get(fx(2, 230)), 33);  // loaded from the mirrored memory
    settle();
    EXPECT_EQ(sim_get(sim, fx(2, 230)), 33);
    EXPECT_TRUE(agree(sim, 2));
    // The other client heard the type change as type 37.
    uint8_t buf[300];
    bool heard = false;
    for (int i = 0; i < 20 && !heard; ++i) {
        int n = sim_client_wait(other, 37, buf, sizeof buf, 200);
        if (!n) break;
        for (int k = 3; k + 4 <= n - 2; k += 4) {
            heard |= ((buf[k] << 8) | buf[k + 1]) == fx(2, 229) && ((buf[k + 2] << 8) | buf[k + 3]) == 13;
        }
    }
    EXPECT_TRUE(heard);
    sim_client_close(other);
}

}  // namespace
