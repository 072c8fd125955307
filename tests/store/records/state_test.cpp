// The module-state table and the saved run state: the directory in record
// 1, the stamp, resuming and starting afresh, directories of builds with
// more or fewer modules, unwinding, suspension around saving, and the
// per-icon flag block.
#include "records_fixture.h"

namespace l6test {
namespace {

// A module under test: records what it was sent and keeps a 6-byte state
// {u16 generation, u32 value}; it writes only the first 6 bytes.
struct Probe {
    std::vector<int> ops;
    std::vector<int> fresh;
    uint32_t value = 0;
    int fail_on = -1;     // an operation that answers 8006
};
Probe g_probe[EX_MODULE_COUNT + 1];
// A module whose save writes into the directory record itself, as one led
// by a damaged state naming record 1 would.
int g_writes_directory = 0;
std::vector<std::pair<int, int>> g_order;   // (module, operation) in sending order

template <int N>
int probe_handler(ModuleStateMessage* m) {
    Probe& p = g_probe[N];
    p.ops.push_back(m->operation);
    g_order.emplace_back(N, m->operation);
    if (m->operation == p.fail_on) return RM_ERR_FAILED;
    switch (m->operation) {
    case EXOP_INIT:
        p.fresh.push_back(m->fresh_start);
        m->state_size = 20;
        if (m->state) {
            mem_put_u16(m->state, 1);
            mem_put_u32(m->state + 2, p.value);
        }
        return 0;
    case EXOP_RESTORE:
        if (m->state_size != 20) return EX_ERR_STATE_SIZE;
        p.value = mem_get_u32(m->state + 2);
        return 0;
    case EXOP_SAVE:
        mem_put_u32(m->state + 2, p.value);
        if (N == g_writes_directory) {
            // Its "own record" is the directory: the whole record is replaced.
            MemHandle junk = mem_alloc(6000, 0);
            exrec_store_record(EXREC_DIRECTORY, junk, 6000);
            mem_free(junk);
        }
        return 0;
    default:
        return 0;
    }
}

class StateTest : public RecordsTest {
protected:
    FileSpec* records = nullptr;

    void SetUp() override {
        RecordsTest::SetUp();
        for (Probe& p : g_probe) p = Probe{};
        g_writes_directory = 0;
        g_order.clear();
        records = spec("C:\\COURSE.REC");
    }
    void TearDown() override {
        ex_close_state();
        fsp_release(records);
        RecordsTest::TearDown();
    }

    static void add_probes() {
        ex_register_module(1, probe_handler<1>);
        ex_register_module(5, probe_handler<5>);
        ex_register_module(9, probe_handler<9>);
    }

    // One finished session of a piece: open (or start), run, save, close.
    void session(tk::IconTree tree, uint32_t run_ms) {
        open_piece_tree(tree);
        int rc = ex_open_state(records, 0);
        if (rc) {
            ASSERT_EQ(ex_new_state(records), 0) << "after " << rc;
        }
        pf::clock_advance(run_ms);
        ASSERT_EQ(ex_save_state(1), 0);
        ex_close_state();
        close_piece();
    }

    std::vector<uint16_t> tags() {
        std::vector<uint16_t> v;
        for (auto& item : directory_of("COURSE.REC")) v.push_back(item.first);
        return v;
    }
};

TEST_F(StateTest, OnlyModulesOneToTwentyThreeCanBeSentMessages) {
    for (int module : {0, 24, -1, 100}) {
        ModuleStateMessage m;
        EXPECT_EQ(ex_send_module_message(module, &m), 5000) << module;
        EXPECT_EQ(ex_register_module(module, probe_handler<1>), 5000) << module;
    }
    ModuleStateMessage m;
    EXPECT_EQ(ex_send_module_message(12, &m), 0) << "a module not built yet is not called";
}

TEST_F(StateTest, ANewStateHasOneItemPerBuiltModuleInOrderWithZeroedScratch) {
    add_probes();
    g_probe[5].value = 0xA1B2C3D4;
    tk::IconTree tree = piece_tree(true);
    open_piece_tree(tree);
    ASSERT_EQ(ex_new_state(records), 0);
    EXPECT_EQ(ex_state_is_open(), 1);
    ASSERT_EQ(ex_save_state(1), 0);
    auto items = directory_of("COURSE.REC");
    std::vector<uint16_t> expected{1, 2, 5, 7, 9, 23, EX_STAMP_TAG};
    EXPECT_EQ(tags(), expected);
    for (auto& [tag, data] : items) {
        if (tag == 1 || tag == 5 || tag == 9) {
            ASSERT_EQ(data.size(), 20u);
            // The 14 bytes the module leaves alone are zero on disk.
            EXPECT_EQ(std::vector<uint8_t>(data.begin() + 6, data.end()), std::vector<uint8_t>(14, 0)) << tag;
        }
        if (tag == EX_STAMP_TAG) {
            ASSERT_EQ(data.size(), 14u);
            EXPECT_EQ(mem_get_u32(data.data()), static_cast<uint32_t>(rm_get_end(OPEN_PIECE_SLOT)));
            EXPECT_EQ(mem_get_u32(data.data() + 8), 0u);
            EXPECT_EQ(mem_get_u16(data.data() + 12), EX_STATE_FORMAT);
        }
        if (tag == 7) {
            ASSERT_EQ(data.size(), 10u);
            EXPECT_EQ(mem_get_u32(data.data() + 2), 0u) << "no block handle reaches the disk";
            EXPECT_EQ(mem_get_u32(data.data() + 6), 4u * 11 + 4) << "icons 0..10 and the leading word";
        }
    }
    EXPECT_EQ(g_probe[1].fresh, std::vector<int>{1});
}

TEST_F(StateTest, TheChecksumFollowsItsRule) {
    // a = n; while n > 4: a = (a + word) | n; n -= 4.  The last four bytes
    // or fewer are left out.
    const uint8_t bytes[9] = {1, 0, 0, 0, 2, 0, 0, 0, 0xFF};
    EXPECT_EQ(ex_checksum(bytes, 9), (((9u + 1u) | 9u) + 2u) | 5u);
    EXPECT_EQ(ex_checksum(bytes, 4), 4u);
    EXPECT_EQ(ex_checksum(bytes, 0), 0u);
}

TEST_F(StateTest, AResumingPieceRestoresEveryModuleAndCountsSessions) {
    add_probes();
    g_probe[9].value = 77;
    tk::IconTree tree = piece_tree(true);
    session(tree, 5000);
    g_probe[9].value = 0;
    g_probe[9].ops.clear();
    session(tree, 3000);
    EXPECT_EQ(g_probe[9].value, 77u) << "restored from the first session";
    EXPECT_EQ(g_probe[9].ops.front(), EXOP_RESTORE);
    session(tree, 1000);

    open_piece_tree(tree);
    ASSERT_EQ(ex_open_state(records, 0), 0);
    SessionRecord r = experm_get_record();
    EXPECT_EQ(r.count, 4);
    EXPECT_EQ(r.total_seconds, 9u);
    EXPECT_LE(r.first_date, r.previous_date);
    EXPECT_EQ(ex_is_suspended(), 0) << "the restored run runs";
}

TEST_F(StateTest, ANonResumingPieceKeepsOnlyItsSessionData) {
    add_probes();
    g_probe[9].value = 77;
    tk::IconTree tree = piece_tree(false);
    open_piece_tree(tree);
    ASSERT_EQ(ex_new_state(records), 0);
    pf::clock_advance(4000);
    ASSERT_EQ(ex_save_state(1), 0);
    ex_close_state();
    g_probe[9] = Probe{};

    ASSERT_EQ(ex_open_state(records, 0), 0);
    EXPECT_EQ(g_probe[9].ops, std::vector<int>{EXOP_INIT}) << "every other module starts fresh";
    EXPECT_EQ(g_probe[9].fresh, std::vector<int>{1});
    EXPECT_EQ(experm_get_record().count, 2);
    EXPECT_EQ(experm_get_record().total_seconds, 4u);
}

TEST_F(StateTest, ForcedResumeRestoresAPieceWithoutTheOption) {
    add_probes();
    g_probe[9].value = 5;
    tk::IconTree tree = piece_tree(false);
    session(tree, 10);
    g_probe[9].value = 0;
    open_piece_tree(tree);
    ASSERT_EQ(ex_open_state(records, 1), 0);
    EXPECT_EQ(g_probe[9].value, 5u);
}

struct StampCase {
    const char* name;
    int expected;
};

TEST_F(StateTest, AnUnusableDirectoryIsNotRestored) {
    tk::IconTree tree = piece_tree(true);
    // No directory at all.
    open_piece_tree(tree);
    EXPECT_EQ(ex_open_state(records, 0), 5002);
    EXPECT_EQ(exrec_slot(), 0) << "the file is closed again";
    // A directory written without saving the run has no stamp.
    ASSERT_EQ(ex_new_state(records), 0);
    ASSERT_EQ(exrec_flush(), 0);
    ex_close_state();
    EXPECT_EQ(ex_open_state(records, 0), 5001);
    // A directory saved for another piece (its store ends elsewhere).
    ASSERT_EQ(ex_new_state(records), 0);
    ASSERT_EQ(ex_save_state(1), 0);
    ex_close_state();
    close_piece();
    tree.add(12, ICON_CALC, 1, 2, "Longer piece");
    open_piece_tree(tree);
    EXPECT_EQ(ex_open_state(records, 0), 5001);
    EXPECT_EQ(ex_state_is_open(), 0);
}

TEST_F(StateTest, AStampOfTheWrongSizeIsDamage) {
    tk::IconTree tree = piece_tree(true);
    open_piece_tree(tree);
    ASSERT_EQ(ex_new_state(records), 0);
    ASSERT_EQ(exrec_put_item(EXREC_DIRECTORY, EX_STAMP_TAG, "short", 5), 0);
    EXPECT_EQ(ex_check_stamp(), 5000);
}

TEST_F(StateTest, ADirectoryOfABuildWithMoreModulesKeepsTheirItems) {
    add_probes();
    g_probe[5].value = 555;
    tk::IconTree tree = piece_tree(true);
    session(tree, 10);
    // This build lacks module 5: its item rides along untouched.
    ex_register_module(5, nullptr);
    g_probe[5].ops.clear();
    session(tree, 10);
    EXPECT_TRUE(g_probe[5].ops.empty());
    auto items = directory_of("COURSE.REC");
    bool found = false;
    for (auto& [tag, data] : items)
        if (tag == 5) {
            found = true;
            EXPECT_EQ(mem_get_u32(data.data() + 2), 555u);
        }
    EXPECT_TRUE(found);
    // Back in a build with module 5, it is restored from that item.
    ex_register_module(5, probe_handler<5>);
    g_probe[5].value = 0;
    open_piece_tree(tree);
    ASSERT_EQ(ex_open_state(records, 0), 0);
    EXPECT_EQ(g_probe[5].value, 555u);
}

TEST_F(StateTest, ADirectoryOfABuildWithFewerModulesGetsFreshItemsInOrder) {
    ex_register_module(1, probe_handler<1>);
    tk::IconTree tree = piece_tree(true);
    session(tree, 10);
    EXPECT_EQ(tags(), (std::vector<uint16_t>{1, 2, 7, 23, EX_STAMP_TAG}));
    ex_register_module(9, probe_handler<9>);
    g_probe[9].value = 31;
    open_piece_tree(tree);
    ASSERT_EQ(ex_open_state(records, 0), 0) << "the stamp still matches";
    EXPECT_EQ(g_probe[9].ops, (std::vector<int>{EXOP_INIT, EXOP_RESUME}));
    EXPECT_EQ(g_probe[9].fresh, std::vector<int>{1});
    ASSERT_EQ(ex_save_state(1), 0);
    EXPECT_EQ(tags(), (std::vector<uint16_t>{1, 2, 7, 9, 23, EX_STAMP_TAG}));
    ex_close_state();
    close_piece();
    g_probe[9].value = 0;
    open_piece_tree(tree);
    ASSERT_EQ(ex_open_state(records, 0), 0);
    EXPECT_EQ(g_probe[9].value, 31u);
}

TEST_F(StateTest, AFailedRestoreClosesTheModulesBeforeItLastFirst) {
    add_probes();
    tk::IconTree tree = piece_tree(true);
    session(tree, 10);
    g_probe[9].fail_on = EXOP_RESTORE;
    g_order.clear();
    open_piece_tree(tree);
    // A saved state a module refuses is a damaged file, whatever the module said.
    EXPECT_EQ(ex_open_state(records, 0), RM_ERR_DAMAGED);
    EXPECT_EQ(ex_state_is_open(), 0);
    EXPECT_EQ(exrec_slot(), 0);
    std::vector<std::pair<int, int>> expected{{1, EXOP_RESTORE}, {5, EXOP_RESTORE}, {9, EXOP_RESTORE},
                                              {5, EXOP_CLOSE},   {1, EXOP_CLOSE}};
    EXPECT_EQ(g_order, expected);
}

TEST_F(StateTest, AFailedInitClosesTheModulesBeforeItAndLeavesTheStateClosed) {
    add_probes();
    g_probe[5].fail_on = EXOP_INIT;
    tk::IconTree tree = piece_tree(true);
    open_piece_tree(tree);
    EXPECT_EQ(ex_new_state(records), RM_ERR_FAILED);
    EXPECT_EQ(ex_state_is_open(), 0);
    EXPECT_EQ(exrec_slot(), 0);
    std::vector<std::pair<int, int>> expected{{1, EXOP_INIT}, {5, EXOP_INIT}, {1, EXOP_CLOSE}};
    EXPECT_EQ(g_order, expected);
}

TEST_F(StateTest, SavingKeepsTheSuspensionItFound) {
    add_probes();
    tk::IconTree tree = piece_tree(true);
    open_piece_tree(tree);
    ASSERT_EQ(ex_new_state(records), 0);
    g_probe[1].ops.clear();
    ASSERT_EQ(ex_save_state(0), 0);
    EXPECT_EQ(g_probe[1].ops, (std::vector<int>{EXOP_SUSPEND, EXOP_SAVE, EXOP_RESUME}));
    EXPECT_EQ(ex_is_suspended(), 0);
    ex_set_suspended(0);
    g_probe[1].ops.clear();
    ASSERT_EQ(ex_save_state(0), 0);
    EXPECT_EQ(g_probe[1].ops, std::vector<int>{EXOP_SAVE});
    EXPECT_EQ(ex_is_suspended(), 1);
}

TEST_F(StateTest, NothingIsSavedWithoutTheResumeSettingOrAfterAFatalBox) {
    add_probes();
    tk::IconTree tree = piece_tree(false);
    open_piece_tree(tree);
    ASSERT_EQ(ex_new_state(records), 0);
    g_probe[1].ops.clear();
    EXPECT_EQ(ex_save_state(0), 0);
    EXPECT_TRUE(g_probe[1].ops.empty());
    ex_set_fatal_shown(1);
    EXPECT_EQ(ex_save_state(1), 0);
    EXPECT_TRUE(g_probe[1].ops.empty());
}

TEST_F(StateTest, ASaveErrorWhileSuspendedShowsTheSaveAlert) {
    static std::vector<int> shown;
    shown.clear();
    ExRunServices services;
    services.show_save_error = [](int e) { shown.push_back(e); };
    ex_set_run_services(&services);
    add_probes();
    tk::IconTree tree = piece_tree(true);
    open_piece_tree(tree);
    ASSERT_EQ(ex_new_state(records), 0);
    g_probe[5].fail_on = EXOP_SAVE;
    EXPECT_EQ(ex_save_state(0), RM_ERR_FAILED);
    EXPECT_TRUE(shown.empty()) << "a running run is not interrupted by the alert";
    ex_set_suspended(0);
    EXPECT_EQ(ex_save_state(0), RM_ERR_FAILED);
    EXPECT_EQ(shown, std::vector<int>{RM_ERR_FAILED});
}

// Modules save into copies of their items, so a module that replaces the
// directory record while saving (led there by a damaged state) leaves no
// one writing into freed memory; the save is refused or the next session
// finds the directory unusable and starts afresh.
TEST_F(StateTest, AModuleReplacingTheDirectoryWhileSavingMovesNothingUnderTheOthers) {
    add_probes();
    tk::IconTree tree = piece_tree(true);
    open_piece_tree(tree);
    ASSERT_EQ(ex_new_state(records), 0);
    g_writes_directory = 1;
    int saved = ex_save_state(1);
    ex_close_state();
    close_piece();
    g_writes_directory = 0;
    open_piece_tree(tree);
    if (saved == 0) {
        EXPECT_NE(ex_open_state(records, 1), 0);
    }
}

TEST_F(StateTest, RestartDeletesThenReinitialisesEveryModule) {
    add_probes();
    tk::IconTree tree = piece_tree(true);
    open_piece_tree(tree);
    ASSERT_EQ(ex_new_state(records), 0);
    g_order.clear();
    ex_restart_state();
    std::vector<std::pair<int, int>> expected{{1, EXOP_DELETE}, {5, EXOP_DELETE}, {9, EXOP_DELETE},
                                              {1, EXOP_INIT},   {5, EXOP_INIT},   {9, EXOP_INIT}};
    EXPECT_EQ(g_order, expected);
    EXPECT_EQ(g_probe[1].fresh, (std::vector<int>{1, 0}));
}

}  // namespace
}  // namespace l6test
