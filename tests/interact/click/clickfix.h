// The world of the button and click tests: a display world with text
// (fonts, styles, an owner window of the presentation), the built-in
// button set, the button kind, the click tracker's hooks, the Wait
// icon's executor and the kernel's wait-button hooks, on the virtual
// clock that the 150 ms holds move on.
#pragma once
#include <string>

#include "../../flow/display/textworld.h"
#include "flow/exinput.h"
#include "interact/btn.h"
#include "interact/exbtn.h"
#include "interact/exclick.h"
#include "interact/exnodesw.h"
#include "interact/exques.h"
#include "interact/exstart.h"
#include "platform/sys/clock.h"
#include "present/font.h"
#include "shell/util.h"

namespace clicktest {

using namespace kerntest;
constexpr uint32_t kClock = 100000;
constexpr uint8_t kPushButton = 7;

class ClickWorld : public TextWorld {
protected:
    void SetUp() override {
        TextWorld::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        pf::clock_use_virtual(kClock);
        util_set_win95_ui_for_test(1);
        ASSERT_EQ(btn_init(), 1);
        ASSERT_EQ(font_slots_create(), 1);
        ASSERT_EQ(exstart_buttons_and_waits(), 1);
    }
    void TearDown() override {
        if (IsSkipped()) return;
        exclick_unregister();
        exinput_set_hooks(nullptr);
        exbtn_unregister();
        font_slots_free();
        btn_shutdown();
        util_set_win95_ui_for_test(-1);
        TextWorld::TearDown();
        pf::clock_use_real();
    }

    // Opens the tree with the standard button set filled.
    void open(tk::IconTree& t) {
        start(t);
        btn_fill_standard_set(OPEN_PIECE_SLOT, 1);
    }

    // A push-button response under an interaction, with its definition.
    static tk::TreeIcon& push_button(tk::IconTree& t, uint16_t number, uint16_t interaction,
                                     const std::string& title, uint16_t definition = 6) {
        tk::TreeIcon& r = t.add(number, kMap, interaction, 2, title);
        r.response = kPushButton;
        r.response_part.assign(32, 0);
        r.response_part[0x0c] = static_cast<uint8_t>(definition);
        return r;
    }

    struct Seen {
        bool exists = false;
        int look = -1;
        uint16_t flags = 0;
        Rect bounds{};
    };
    static Seen button(uint16_t icon, uint16_t sub) {
        Seen s;
        uint8_t* r = exobj_find(id(icon), sub);
        if (!r) return s;
        s.exists = true;
        s.look = mem_get_u16(r + EXBTN_OFF_LOOK);
        s.flags = mem_get_u16(r + EXBTN_OFF_FLAGS);
        s.bounds = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
        dml_unlock(list());
        return s;
    }
    static pf::POINT centre(const Rect& b) { return pf::POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2}; }

    // A system variable read for an icon (Checked, Movable).
    int32_t var_at(int variable, uint16_t icon) {
        ScriptValue v;
        exvar_get_value(1u << 16, variable, id(icon), &v);
        const int32_t r = ev_get_int(&v);
        ev_value_free(&v);
        return r;
    }
    static std::string text_var(int variable) {
        ScriptValue v;
        exvar_get_value(nd_get_root(OPEN_PIECE_SLOT), variable, 0, &v);
        const char* t = exvar_lock_text(&v);
        std::string s = t ? t : "";
        exvar_unlock_text(&v);
        return s;
    }

    static void click(int x, int y) {
        exclick_press(x, y, 0);
        exclick_release(x, y);
    }
};

}  // namespace clicktest
