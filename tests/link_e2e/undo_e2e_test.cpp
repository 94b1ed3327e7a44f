// Undo over a lossy link, end to end against quvar32-sim: a fifth of the
// frames is lost each way while the user drags faders, mutes and edits EQ.
// Every undo step must put the mixer back exactly, and screen and mixer must
// agree on every parameter without a second full read.
#include "e2e_fixture.h"
#include "param/param_desc.h"
#include "param/strips.h"
#include "param/undo.h"
#include "protocol/repair.h"

namespace {

using Snapshot = std::vector<uint16_t>;

class UndoE2eTest : public E2eTest {
protected:
    Snapshot mixer() {
        Snapshot v(PARAM_COUNT);
        sim_get_all(sim, v.data());
        return v;
    }
    static int differences(const Snapshot& a, const Snapshot& b, std::string* first) {
        int n = 0;
        for (int id = 0; id < PARAM_COUNT; ++id) {
            if (a[id] == b[id]) continue;
            if (sim_id_per_client(id)) continue;
            if (!n && first) *first = std::to_string(id) + ": " + std::to_string(a[id]) + " vs " + std::to_string(b[id]);
            ++n;
        }
        return n;
    }
    // Until every write is acknowledged or repaired and no value is owed.
    bool settle() {
        return run_until([] { return repair_settled() && !param_table().write_set.pending; }, 30000);
    }
    // Identifiers asked for in type-6 requests from frame index `from` on.
    int ids_requested_since(size_t from) {
        int n = 0;
        for (size_t k = from; k < e2e().sent.size(); ++k) {
            const auto& f = e2e().sent[k];
            if (f.size() > 5 && f[2] == 6) n += static_cast<int>(f.size() - 5) / 2;
        }
        return n;
    }
    // A press-drag-release on a fader: one write per main-loop turn.
    static void drag(ParamId id, int to, int step) {
        undo_gesture_begin();
        int v = param_get(id) & 0x3FFF;
        while (v != to) {
            v += v < to ? std::min(step, to - v) : -std::min(step, v - to);
            param_set(id, static_cast<uint16_t>(v));
            loop_once();
        }
        undo_gesture_end();
    }
    static void click(ParamId id, uint16_t v) {
        undo_gesture_begin();
        param_set(id, v);
        undo_gesture_end();
        loop_once();
    }
    // Encoder clicks 60 ms apart, no gesture: they merge by time.
    static void turn(ParamId id, int clicks, int delta) {
        for (int k = 0; k < clicks; ++k) {
            param_set(id, static_cast<uint16_t>(param_get(id) + delta));
            uint32_t until = clock_ms() + 60;
            while (static_cast<int32_t>(clock_ms() - until) < 0) loop_once();
        }
    }
    static ParamId eq_param(int input, int kind) {
        for (int n = 0; n < 72; ++n) {
            ParamId id = param_id_of(BLOCK_INPUT, input, n);
            if (param_kind(id) == kind) return id;
        }
        return PARAM_ID_NONE;
    }
};

TEST_F(UndoE2eTest, EveryUndoStepPutsTheMixerBackOverALossyLink) {
    SimOptions o = quiet_options();
    o.drop_out_percent = 20;
    o.drop_in_percent = 20;
    o.seed = 17;
    start_udp(o);
    strips_init();
    ASSERT_TRUE(run_until([] { return link_state().online == 1; }, 8000));
    // One full read; the reads that ran out of tries are asked again.
    ASSERT_TRUE(run_until([] { return full_read_done() && repair_settled(); }, 60000));
    std::string first;
    ASSERT_EQ(differences(mixer(), Snapshot(param_table().values, param_table().values + PARAM_COUNT), &first), 0)
        << first;
    const size_t user_from = e2e().sent.size();

    const ParamId eq_gain = eq_param(2, 22), eq_freq = eq_param(2, 21);
    ASSERT_NE(eq_gain, PARAM_ID_NONE);
    ASSERT_NE(eq_freq, PARAM_ID_NONE);
    const ParamId f0 = param_id_of(BLOCK_INPUT, 0, PARAM_FADER);
    std::vector<void (*)()> actions = {
        [] { drag(param_id_of(BLOCK_INPUT, 0, PARAM_FADER), 1100, 7); },
        [] { click(param_id_of(BLOCK_INPUT, 1, PARAM_ON), 0); },
        [] { set_link_input(4, true); },
        [] { drag(param_id_of(BLOCK_INPUT, 5, PARAM_FADER), 1050, 9); },  // moves 4 and 5
        [] { turn(eq_param(2, 22), 8, 5); },
        [] { turn(eq_param(2, 21), 6, -3); },
        [] { click(param_id_of(BLOCK_BUS, 0, PARAM_ON), 0); },
        [] { drag(param_id_of(BLOCK_INPUT, 0, PARAM_FADER), 1180, 11); },
        [] { click(param_id_of(BLOCK_INPUT, 1, PARAM_ON), 1); },
    };
    std::vector<Snapshot> before;
    for (size_t k = 0; k < actions.size(); ++k) {
        before.push_back(mixer());
        actions[k]();
        ASSERT_TRUE(settle()) << "action " << k;
        EXPECT_EQ(mismatches(), 0) << "action " << k;
    }
    EXPECT_EQ(undo_count(), static_cast<int>(actions.size()));
    EXPECT_EQ(param_get(f0) & 0x3FFF, 1180);
    EXPECT_EQ(param_get(param_id_of(BLOCK_INPUT, 4, PARAM_FADER)), 1050);

    for (size_t k = actions.size(); k-- > 0;) {
        ASSERT_EQ(undo_undo(), UNDO_DONE) << "step " << k;
        ASSERT_TRUE(settle()) << "step " << k;
        EXPECT_EQ(differences(mixer(), before[k], &first), 0) << "step " << k << " first " << first;
        EXPECT_EQ(mismatches(), 0) << "step " << k;
    }
    EXPECT_FALSE(undo_can_undo());
    EXPECT_EQ(link_state().online, 1);
    // Repairs asked for single values; nothing read the whole table again.
    EXPECT_LT(ids_requested_since(user_from), 1500);
    SimStats st = sim_stats(sim);
    EXPECT_GT(st.dropped_in, 0u);
    EXPECT_GT(st.dropped_out, 0u);
    RepairStats rs = repair_stats();
    printf("lossy undo: %u frames lost in, %u out; %u lost writes: %u sent again, %u late acks, %u reverted; "
           "%u re-requests\n",
           st.dropped_in, st.dropped_out, rs.lost_writes, rs.rewrites, rs.late_acks, rs.reverted, rs.rerequests);
}

TEST_F(UndoE2eTest, AnotherClientsChangeIsNotUndone) {
    undo_hooks().toast = [](const char* t) { e2e().events.push_back(std::string("toast:") + t); };
    start_udp(quiet_options());
    ASSERT_TRUE(run_until([] { return link_state().online == 1; }, 3000));
    ASSERT_TRUE(run_until([] { return full_read_done() && repair_settled(); }, 15000));
    const ParamId a = param_id_of(BLOCK_INPUT, 7, PARAM_FADER), b = param_id_of(BLOCK_INPUT, 8, PARAM_FADER);
    drag(a, 1000, 20);
    drag(b, 1000, 20);
    ASSERT_TRUE(settle());
    SimClient* other = sim_client_open(sim_udp_port(sim));
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(sim_client_write(other, b, 900, 1000));
    ASSERT_TRUE(run_until([b] { return param_get(b) == 900; }, 2000));
    EXPECT_EQ(undo_undo(), UNDO_SKIPPED);
    EXPECT_TRUE(has_event(std::string("toast:") + UNDO_SKIPPED_TEXT));
    EXPECT_EQ(undo_undo(), UNDO_DONE);
    ASSERT_TRUE(settle());
    EXPECT_EQ(sim_get(sim, b), 900);  // the other client's work stays
    EXPECT_EQ(sim_get(sim, a), param_default(a));
    sim_client_close(other);
    undo_hooks() = UndoHooks{};
}

}  // namespace
