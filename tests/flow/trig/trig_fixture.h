// A running testkit piece with user variables and a user record file whose
// state directory holds the trigger list (module 4), the runtime tasks
// (module 3) and the variable store (module 9).  Expressions and trigger
// attributes are put on the icons once the piece is open; kind handlers
// record what they were told.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "../../script/vars/vars_fixture.h"
#include "script/evp.h"
#include "script/exeval.h"
#include "script/extask.h"
#include "script/extrig.h"
#include "script/extrigint.h"
#include "shell/task.h"
#include "store/swap.h"

namespace l6test {

constexpr NodeId kRoot = 0x10001, kIntro = 0x10007, kQuiz = 0x10008, kRight = 0x10009, kFilm = 0x1000A;

// An event entry of a trigger attribute: code, first word, second word.
struct TrigEntry {
    uint16_t code;
    uint32_t first;
    uint32_t second;
};

// The stored attribute: {unused, period, mask, entries}.
inline std::vector<uint8_t> trig_attr(const std::vector<TrigEntry>& entries, uint32_t period = 0) {
    TkBytes d;
    uint32_t mask = 0;
    for (const TrigEntry& e : entries) mask |= 1u << (e.code & 31);
    d.u32(0).u32(period).u32(mask);
    for (const TrigEntry& e : entries) d.u16(e.code).u32(e.first).u32(e.second);
    return d.bytes();
}

// One call of a kind handler.
struct HandlerCall {
    NodeId icon;
    int property;
    std::string value;
    int32_t data;
};

class TrigTest : public VarsTest {
protected:
    static inline std::vector<HandlerCall> calls;
    // Run inside the display handler after it recorded its call.
    static inline std::function<void(const HandlerCall&)> on_call;

    void SetUp() override {
        RecordsTest::SetUp();
        ASSERT_EQ(task_init(), 1);
        ASSERT_EQ(extask_register(), 0);
        ASSERT_EQ(extrig_register(), 0);
        ASSERT_EQ(sysvar_init_table(), 1);
        ASSERT_EQ(evsf_init_table(), 1);
        ASSERT_EQ(symd_create_global(), 0);
        ASSERT_EQ(list_store_init(), 1);
        ASSERT_EQ(exvar_register(), 0);
        tk::IconTree tree = var_tree();
        adjust_tree(tree);
        open_piece_tree(tree);
        ASSERT_EQ(var_load_name_index(1), 0);
        records = spec("C:\\USER.REC");
        ASSERT_EQ(ex_new_state(records), 0);
        calls.clear();
        on_call = nullptr;
        for (int k = EXTRIG_KIND_RESPONSE; k < EXTRIG_KIND_COUNT; ++k) extrig_set_handler(k, record_call);
    }

    void TearDown() override {
        on_call = nullptr;
        VarsTest::TearDown();
        for (int k = EXTRIG_KIND_RESPONSE; k < EXTRIG_KIND_COUNT; ++k) extrig_set_handler(k, nullptr);
        for (int k = 0; k < EXTASK_KIND_COUNT; ++k) extask_set_handler(k, nullptr);
        exeval_set_trigger_pass(nullptr);
        swap_set_external(SWAP_EXT_TRIGGER, nullptr);
        task_free_all();
        EXPECT_EQ(trig_list().block, 0u) << "closing the run state frees the list";
        EXPECT_EQ(extrig_get_mask(), 0u);
    }

    // Attributes a test adds to the piece before it opens.
    virtual void adjust_tree(tk::IconTree&) {}

    static void record_call(NodeId icon, int property, const ScriptValue* value, int32_t data) {
        calls.push_back({icon, property, describe(*value), data});
        if (on_call) on_call(calls.back());
    }

    // Compiles the expression into the icon's property attribute.
    static void set_expr(NodeId icon, int property, const std::string& text) {
        MemHandle block = 0;
        int32_t size = 0;
        int pos = 0, len = 0;
        ASSERT_EQ(evp_compile(icon, text.c_str(), &block, &size, 0, '.', ',', &pos, &len), 0) << text;
        const void* p = mem_lock(block);
        ASSERT_EQ(nd_set_attr(icon, static_cast<uint16_t>(property), p, static_cast<uint32_t>(size)), 0);
        mem_unlock(block);
        mem_free(block);
    }

    static void set_trigger(NodeId icon, int property, const std::vector<TrigEntry>& entries, uint32_t period = 0) {
        std::vector<uint8_t> a = trig_attr(entries, period);
        ASSERT_EQ(nd_set_attr(icon, static_cast<uint16_t>(property + EXTRIG_ATTR_OFFSET), a.data(),
                              static_cast<uint32_t>(a.size())),
                  0);
    }

    // An expression and its trigger attribute in one go.
    static void live(NodeId icon, int property, const std::string& text, const std::vector<TrigEntry>& entries,
                     uint32_t period = 0) {
        set_expr(icon, property, text);
        set_trigger(icon, property, entries, period);
    }

    static bool watched(NodeId icon) { return (exdata_get_word2(icon) & EXTRIG_WATCHED_BIT) != 0; }

    static std::vector<std::string> values() {
        std::vector<std::string> v;
        for (const HandlerCall& c : calls) v.push_back(c.value);
        return v;
    }
};

}  // namespace l6test
