// The registry's test world: a testkit piece run by the flow kernel with
// the sequence numbers, the runtime records and the registry; a test kind
// that logs what it is sent and hit-tests its bounds.
#pragma once
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "../kernel/kernfix.h"
#include "flow/exkint.h"
#include "flow/exobj.h"
#include "flow/exseq.h"
#include "present/scr.h"
#include "script/exbr.h"
#include "script/exstate.h"
#include "script/svid.h"
#include "script/svset.h"

namespace kerntest {

inline constexpr uint32_t kKind = 50;
inline constexpr int kRecordSize = 60;

// What the test kind was sent: (icon number, code).
inline std::vector<std::pair<int, int>>& sent() {
    static std::vector<std::pair<int, int>> log;
    return log;
}

// What objects read back from their attached data (message 67), by icon.
inline std::map<int, std::string>& read_back() {
    static std::map<int, std::string> texts;
    return texts;
}

// The attached-data callback of messages 66 and 67.
using TestIo = MemHandle (*)(MemHandle block, int sub_key, void* argument, uint32_t id);

// Saves "data <icon>" as its attached data under sub-key 1, and reads it
// back on restore.
inline void attached_data(uint8_t* r, int code, DisplayMessage* m) {
    auto io = reinterpret_cast<TestIo>(m ? m->io : nullptr);
    if (!io) return;
    const int icon = static_cast<int>(exobj_icon_of(r) & 0xFFFF);
    if (code == 66) {
        const std::string text = "data " + std::to_string(icon);
        MemHandle h = mem_alloc_copy(text.data(), static_cast<int32_t>(text.size()));
        io(h, 1, m->argument, dml_rec_id(r));
        mem_free(h);
        return;
    }
    MemHandle h = io(0, 1, m->argument, dml_rec_id(r));
    if (!h) return;
    auto* p = static_cast<const char*>(mem_lock(h));
    read_back()[icon] = std::string(p, static_cast<size_t>(mem_get_size(h)));
    mem_unlock(h);
    mem_free(h);
}

// The blocks of the input-method messages (78) the test kind was sent.
struct InputMethodBlock {
    int icon;
    int16_t word;
    int32_t x;
    uint32_t key;
    bool has_dc;
};
inline std::vector<InputMethodBlock>& input_method_blocks() {
    static std::vector<InputMethodBlock> blocks;
    return blocks;
}

// Hit-tests its bounds (message 1), takes the focus (62) unless it is
// icon 5's, keeps attached data (66, 67), notes input-method blocks (78)
// and logs every message; the rest is the default handler's.
inline int32_t test_kind(uint8_t* r, int code, DisplayMessage* m) {
    const int icon = static_cast<int>(exobj_icon_of(r) & 0xFFFF);
    sent().emplace_back(icon, code);
    if (code == 78 && m) input_method_blocks().push_back({icon, m->word, m->x, m->key, m->dc != 0});
    if (code == 1) {
        Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
        return m && m->x >= b.left && m->x < b.right && m->y >= b.top && m->y < b.bottom ? 1 : 0;
    }
    if (code == 62) return icon != 5 ? 1 : 0;
    if (code == 66 || code == 67) attached_data(r, code, m);
    return dobj_default_proc(r, code, m);
}

inline std::vector<std::pair<int, int>>& dropped() {
    static std::vector<std::pair<int, int>> keys;
    return keys;
}
inline void drop_focus(NodeId icon, uint16_t sub) { dropped().emplace_back(static_cast<int>(icon & 0xFFFF), sub); }

class Registry : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        ASSERT_EQ(exbr_register(), 0);
        ASSERT_EQ(exseq_register(), 0);
        // The kernel's numbering hooks, which the kernel's fixture clears,
        // then the registry's range erase over them.
        exk_register();
        ASSERT_EQ(exobj_register(), 0);
        dobj_set_handler(kKind, test_kind);
        sent().clear();
        read_back().clear();
        dropped().clear();
    }

    void TearDown() override {
        EXPECT_EQ(list()->lock, 0);
        exobj_unregister();
        exobj_set_kind(1, 0);
        dobj_set_handler(kKind, nullptr);
        dml_free(list());
        scr_presentation()->word2 = 0;
        KernelTest::TearDown();
    }

    static DisplayList* list() { return exobj_display_list(); }

    // Root Map 1 with Displays 2-6, a Calculation 7, an Interaction 8.
    void build() {
        tk::IconTree t = tree();
        for (uint16_t n = 2; n <= 6; ++n) t.add(n, kDisplay, 1, 2, "Show " + std::to_string(n));
        calc(t, 7, 1, "n := 1");
        t.add(8, kInteraction, 1, 2, "Ask");
        start(t);
    }

    static uint32_t make(uint16_t icon, int32_t layer, uint16_t mode = 0, uint16_t flags = 0,
                         Rect bounds = {0, 0, 10, 10}, uint16_t sub = 0, uint32_t kind = kKind) {
        uint8_t r[kRecordSize];
        std::fill(r, r + kRecordSize, 0);
        dobj_init_record(r, kRecordSize, 0, flags, bounds);
        return exobj_create(r, kind, id(icon), sub, mode, layer);
    }

    // Sets a live object's number and auto-erase flag.
    static void number(uint16_t icon, int16_t n, int auto_erase = 1) {
        uint8_t* r = exobj_find(id(icon), 0);
        ASSERT_NE(r, nullptr);
        exobj_set_seq(r, n);
        exobj_set_auto_erase(r, auto_erase);
        dml_unlock(list());
    }

    // Live registry objects from the bottom up: icon numbers, or layers.
    static std::vector<int> stack(bool layers = false) {
        std::vector<int> out;
        auto each = [](uint8_t* r, void* data, void* layers_wanted) {
            auto* v = static_cast<std::vector<int>*>(data);
            v->push_back(layers_wanted ? exobj_get_layer_of(r) : static_cast<int>(exobj_icon_of(r) & 0xFFFF));
            return 1;
        };
        exobj_for_each_upward(each, &out, layers ? &out : nullptr, nullptr);
        return out;
    }

    static uint16_t mode_of(uint16_t icon, uint16_t sub = 0) {
        uint8_t* r = exobj_find(id(icon), sub);
        if (!r) return 0;
        uint16_t m = dobj_flags(r) & (DOBJ_LEVEL2 | DOBJ_LEVEL4 | DOBJ_LEVEL8);
        dml_unlock(list());
        return m;
    }

    static int32_t get_int(int variable, NodeId at = 0) {
        ScriptValue v;
        sysvar_get_value(0x10001, variable, at, &v);
        int32_t r = ev_get_int(&v);
        ev_value_free(&v);
        return r;
    }

    static std::string get_text(int variable) {
        ScriptValue v;
        sysvar_get_value(0x10001, variable, 0, &v);
        std::string s = exvar_lock_text(&v);
        exvar_unlock_text(&v);
        ev_value_free(&v);
        return s;
    }
};

}  // namespace kerntest
