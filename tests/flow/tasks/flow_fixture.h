// A running testkit piece (resuming) with a user record file whose state
// directory holds the runtime tasks (module 3) and the navigation history
// (module 21), and an empty periodic-task list.
#pragma once
#include <cstring>
#include <utility>
#include <vector>

#include "../../store/records/records_fixture.h"
#include "flow/exhist.h"
#include "script/evname.h"
#include "script/extask.h"
#include "shell/task.h"

namespace l6test {

// A tagged-record list: {u16 tag, u16 length, data padded to even}, then a
// zero tag.
inline std::vector<uint8_t> taglist(const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& items) {
    std::vector<uint8_t> out;
    for (const auto& [tag, data] : items) {
        for (uint16_t v : {tag, static_cast<uint16_t>(data.size())}) {
            out.push_back(static_cast<uint8_t>(v));
            out.push_back(static_cast<uint8_t>(v >> 8));
        }
        out.insert(out.end(), data.begin(), data.end());
        if (data.size() % 2) out.push_back(0);
    }
    out.insert(out.end(), {0, 0});
    return out;
}

class FlowStateTest : public RecordsTest {
protected:
    FileSpec* records = nullptr;

    void SetUp() override {
        RecordsTest::SetUp();
        ASSERT_EQ(task_init(), 1);
        ASSERT_EQ(extask_register(), 0);
        ASSERT_EQ(exhist_register(), 0);
        tk::IconTree tree = piece_tree(true);
        open_piece_tree(tree);
        records = spec("C:\\USER.REC");
        ASSERT_EQ(ex_new_state(records), 0);
    }

    void TearDown() override {
        ex_close_state();
        fsp_release(records);
        for (int k = 0; k < EXTASK_KIND_COUNT; ++k) extask_set_handler(k, nullptr);
        extask_set_poster(nullptr);
        ev_set_window_probe(nullptr);
        task_free_all();
        RecordsTest::TearDown();
    }

    // Saves and closes the run state, then opens it again (a later session).
    void save_and_reopen() {
        ASSERT_EQ(ex_save_state(1), 0);
        ex_close_state();
        ASSERT_EQ(ex_open_state(records, 0), 0);
    }

    // The state block a module last saved in the directory on disk.
    std::vector<uint8_t> saved_state(uint16_t module) {
        for (auto& [tag, data] : directory_of("USER.REC"))
            if (tag == module) return data;
        return {};
    }

    // The bytes of record `number` of the record file on disk.
    std::vector<uint8_t> saved_record(uint16_t number) {
        tk::ParsedStore parsed;
        EXPECT_EQ(tk::tk_store_parse(read_file("USER.REC"), &parsed), "");
        for (const auto& e : parsed.entries)
            if (e.number == number) return e.data;
        return {};
    }

    // Stores `bytes` as a new record of the open record file; its number.
    static uint16_t put_record(const std::vector<uint8_t>& bytes) {
        uint16_t number = exrec_new_record();
        EXPECT_NE(number, 0);
        MemHandle block = mem_alloc(static_cast<int32_t>(bytes.size() + 2), MEM_ZEROINIT);
        auto* p = static_cast<uint8_t*>(mem_lock(block));
        if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
        mem_unlock(block);
        EXPECT_EQ(exrec_store_record(number, block, static_cast<int32_t>(bytes.size())), 0);
        exrec_release_record(number);
        return number;
    }

    // Sends operation 2 with a state block to a module's handler.
    static int restore_with(ModuleStateHandler handler, std::vector<uint8_t> state) {
        ModuleStateMessage m;
        m.operation = EXOP_RESTORE;
        m.state_size = static_cast<int16_t>(state.size());
        m.state = state.data();
        return handler(&m);
    }

    static int send(ModuleStateHandler handler, int op) {
        ModuleStateMessage m;
        m.operation = op;
        return handler(&m);
    }
};

}  // namespace l6test
