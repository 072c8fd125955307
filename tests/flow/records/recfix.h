// A running testkit piece with a user record file, the per-icon flag
// block, the runtime records and the sequence numbers in the module-state
// table.
#pragma once
#include <vector>

#include "../../store/records/records_fixture.h"
#include "flow/exseq.h"
#include "script/exbr.h"

namespace l6test {

// Icons of the piece.
enum : uint16_t {
    kRoot = 1, kShowA = 3, kQuiz = 4, kRight = 5, kWrong = 6, kPick = 7, kPathA = 8, kPathB = 9,
    kBook = 10, kPathC = 11, kPage1 = 12, kPage2 = 13, kShowB = 14, kShowC = 15, kShowD = 16,
};

inline NodeId icon(uint16_t number) { return nd_make_id(OPEN_PIECE_SLOT, number); }

class RunTest : public RecordsTest {
protected:
    FileSpec* records = nullptr;

    void SetUp() override {
        RecordsTest::SetUp();
        ASSERT_EQ(exbr_register(), 0);
        ASSERT_EQ(exseq_register(), 0);
        tk::IconTree tree = run_tree();
        open_piece_tree(tree);
        records = spec("C:\\USER.REC");
        ASSERT_EQ(ex_new_state(records), 0);
    }

    void TearDown() override {
        ex_close_state();
        exseq_set_registry(nullptr);
        fsp_release(records);
        RecordsTest::TearDown();
    }

    // Root Map 1: Display 3, Interaction 4 (responses 5, 6), Decision 7
    // (paths 8, 9, 11), Framework 10 (pages 12, 13), Displays 14, 15, 16.
    static tk::IconTree run_tree() {
        tk::IconTree t;
        t.add(kRoot, ICON_MAP).type_part = {0x08};
        t.add(kShowA, ICON_DISPLAY, kRoot, 2, "Show A");
        t.add(kQuiz, ICON_INTERACTION, kRoot, 2, "Quiz");
        t.add(kRight, ICON_CALC, kQuiz, 2, "Right").response = 1;
        t.add(kWrong, ICON_CALC, kQuiz, 2, "Wrong").response = 1;
        t.add(kPick, ICON_DECISION, kRoot, 2, "Pick");
        t.add(kPathA, ICON_MAP, kPick, 2, "Path A");
        t.add(kPathB, ICON_MAP, kPick, 2, "Path B");
        t.add(kBook, ICON_FRAMEWORK, kRoot, 2, "Book");
        t.add(kPathC, ICON_MAP, kPick, 2, "Path C");
        t.add(kPage1, ICON_MAP, kBook, 2, "Page 1");
        t.add(kPage2, ICON_MAP, kBook, 2, "Page 2");
        t.add(kShowB, ICON_DISPLAY, kRoot, 2, "Show B");
        t.add(kShowC, ICON_DISPLAY, kRoot, 2, "Show C");
        t.add(kShowD, ICON_DISPLAY, kRoot, 2, "Show D");
        return t;
    }

    // Saves and closes the run state, then opens it again (a later session).
    void save_and_reopen() {
        ASSERT_EQ(ex_save_state(1), 0);
        ex_close_state();
        ASSERT_EQ(ex_open_state(records, 1), 0);
    }

    static KeySet key_set(const std::vector<uint16_t>& keys) {
        KeySet s = set_create();
        for (size_t i = 0; i < keys.size(); ++i) set_insert_at(s, static_cast<int32_t>(i + 1), keys[i]);
        return s;
    }

    static std::vector<uint16_t> keys_of(KeySet s) {
        std::vector<uint16_t> out;
        for (int32_t k = 1; k <= set_get_count(s); ++k) out.push_back(set_get(s, k));
        return out;
    }

    // Sends one module-state message to a handler with a state block.
    static int send(ModuleStateHandler handler, int operation, std::vector<uint8_t>* state) {
        ModuleStateMessage m;
        m.operation = operation;
        m.state_size = static_cast<int16_t>(state ? state->size() : 0);
        m.state = state ? state->data() : nullptr;
        return handler(&m);
    }
};

}  // namespace l6test
