// The functions' test world: a testkit piece run by the flow kernel with
// the registry, the Display executor, the window state and a presentation
// window on the headless backend, every handler of the general, graphics,
// palette and OLE functions installed, and recording doubles for the hooks
// of modules built elsewhere.
#pragma once
#include <string>
#include <vector>

#include "../display/dispfix.h"
#include "app/winedit.h"
#include "flow/exwind.h"
#include "flow/sfdraw.h"
#include "flow/sfgen.h"
#include "hostlink/inet.h"
#include "platform/gdi/gdi.h"
#include "platform/win/win.h"
#include "present/color.h"
#include "present/kinds.h"
#include "present/scr.h"
#include "script/evrun.h"
#include "script/sfsvc.h"

namespace kerntest {

// What the doubles saw.
struct HookLog {
    // Notes stand in call order, and the service doubles and presentation_proc write to the same
    // list, so a test can check how sounds, movies and window messages interleave.
    std::vector<std::string> calls;
    bool menu_shown = false, menu_overlay = false;
    pf::POINT click{0, 0};
    bool have_click = false;
    void (*move)(int, int, void*) = nullptr;
    void (*release)(int, int, void*) = nullptr;
    void* data = nullptr;
};
// The doubles capture nothing, so they reach the log through this one static. SetUp assigns it a
// fresh HookLog, which keeps one test's notes and callbacks from reaching the next.
inline HookLog& hooks() {
    static HookLog log;
    return log;
}
inline void note(const std::string& s) { hooks().calls.push_back(s); }

inline SfServices hook_doubles() {
    SfServices s;
    s.exmenu_bar_shown = [] { return hooks().menu_shown ? 1 : 0; };
    s.exmenu_bar_overlay = [] { return hooks().menu_overlay ? 1 : 0; };
    // The tick is not a time here: it is 1 when the test set have_click and 0 when it did not. The
    // point is written in both cases.
    s.exclick_get_last_click = [](pf::POINT* p, uint32_t* tick) {
        *p = hooks().click;
        *tick = hooks().have_click ? 1 : 0;
        return 0;
    };
    // Nothing is tracked here. The two callbacks and their data are kept so that a test can call
    // move and release itself and play the mouse.
    s.exclick_start_custom = [](void (*move)(int, int, void*), void (*release)(int, int, void*), void* data) {
        hooks().move = move;
        hooks().release = release;
        hooks().data = data;
        return 1;
    };
    s.exsound_play_icon = [](NodeId icon, int wait) {
        // Only the low 16 bits of the icon are noted, so expectations can use the number given to
        // the tree: icon 0x10007 with wait 1 gives "sound play 7 1".
        note("sound play " + std::to_string(icon & 0xFFFF) + " " + std::to_string(wait));
        return 1;
    };
    s.exsound_pause = [](int pause) {
        note("sound pause " + std::to_string(pause));
        return 1;
    };
    s.exsound_seek = [](int32_t samples) {
        note("sound seek " + std::to_string(samples));
        return 1;
    };
    s.exsound_ms_to_samples = [](NodeId, int32_t ms, int32_t* samples) {
        *samples = ms * 22;   // 22050 samples a second, near enough
        return 1;
    };
    s.exmovie_restart = [](NodeId icon) {
        note("movie restart " + std::to_string(icon & 0xFFFF));
        return 1;
    };
    s.exmovie_freeze = [](NodeId icon, int freeze) {
        note("movie freeze " + std::to_string(icon & 0xFFFF) + " " + std::to_string(freeze));
        return 1;
    };
    s.exmovie_seek = [](NodeId icon, int32_t frame) {
        note("movie seek " + std::to_string(icon & 0xFFFF) + " " + std::to_string(frame));
        return 1;
    };
    // The value is made from the icon so that a test can tell whose instance was asked for: icon 5
    // gives 0x4005.
    s.xmo_instance_value = [](NodeId icon) { return static_cast<int32_t>(0x4000 + (icon & 0xFFFF)); };
    s.vdo_play_icon = [](NodeId icon, int) {
        note("video play " + std::to_string(icon & 0xFFFF));
        return 1;
    };
    s.vdo_stop = [] { note("video stop"); };
    s.vdo_search_frame = [](int32_t frame) {
        note("video seek " + std::to_string(frame));
        return 1;
    };
    s.vdo_open_control_window = [](NodeId icon) { note("video palette " + std::to_string(icon & 0xFFFF)); };
    return s;
}

// The presentation window's procedure: notes the private messages it gets.
inline pf::LRESULT presentation_proc(pf::HWND hwnd, pf::UINT msg, pf::WPARAM wp, pf::LPARAM lp) {
    // The range is 0x6000 to 0x6FFF and the note holds the decimal number, so 0x6000 reads
    // "message 24576". A noted message still goes on to DefWindowProc.
    if (msg >= 0x6000 && msg < 0x7000) note("message " + std::to_string(msg));
    return pf::DefWindowProc(hwnd, msg, wp, lp);
}

// A fixture built on this one calls this SetUp before its own steps and this TearDown after them,
// since its steps use the window, the services and the registry that are set up here.
class SfWorld : public DisplayWorld {
protected:
    pf::HWND window = 0;

    void SetUp() override {
        DisplayWorld::SetUp();
        ASSERT_TRUE(alerts_up());
        inet_test_set_trust_mode(0);
        pf::gdi_reset();
        ASSERT_EQ(color_init(), 1);
        pf::WNDCLASS wc;
        wc.lpfnWndProc = presentation_proc;
        wc.lpszClassName = "SfPresentation";
        pf::RegisterClass(&wc);
        window = pf::CreateWindowEx(0, "SfPresentation", "p", pf::WS_POPUP | pf::WS_VISIBLE, 0, 0, 320, 240, 0, 0, 0,
                                    nullptr);
        ASSERT_NE(window, 0u);
        scr_set_window(window);
        scr_update_area(window);
        // Any modal dialog is ended at once with result 1, so a function that opens one returns
        // instead of waiting for a user.
        pf::ui_set_modal_hook([](pf::HWND dlg, const pf::UiShown&, void*) { pf::EndDialog(dlg, 1); }, nullptr);
        ASSERT_EQ(exwind_register(), 0);
        dobj_kinds_init();
        winedit_install();
        sfgen_install();
        // The log is emptied after the window is made and the handlers are installed, so whatever
        // set-up itself noted is dropped.
        hooks() = HookLog{};
        SfServices s = hook_doubles();
        evsf_set_services(&s);
    }

    void TearDown() override {
        sfdraw_end_interactive();
        // The objects free what they hold (a picture its members) before
        // the registry's list goes.
        dobj_broadcast(list(), 0, 12, nullptr);
        // The services and the host are withdrawn while DisplayWorld still stands. The screen, the
        // brush and the colours go after it.
        evsf_set_services(nullptr);
        sfgen_set_host(nullptr);
        winedit_remove();
        exwind_unregister();
        inet_test_set_trust_mode(0);
        // An error left by a failing script call is cleared here, so that the next test starts
        // without one.
        ev_set_error(0);
        DisplayWorld::TearDown();
        scr_shutdown();
        dobj_free_background_brush();
        color_shutdown();
        alerts_down();
        pf::gdi_reset();
    }

    static ScriptValue int_value(int32_t v) {
        ScriptValue r;
        ev_value_set_int(v, &r);
        return r;
    }
    static ScriptValue text_value(const std::string& s) {
        ScriptValue r;
        ev_value_set_text(&r, s.c_str());
        return r;
    }

    // Calls a function for the icon with the values (which it frees).
    static ScriptValue call(int id, std::vector<ScriptValue> args, NodeId icon = 0) {
        ScriptValue r;
        // The result is cleared first, so a function that writes nothing leaves an empty value
        // that can still be inspected and freed.
        ev_value_clear(&r);
        evsf_call(icon, id, static_cast<int>(args.size()), args.data(), &r);
        // The vector is a copy, but the values in it are the caller's, and they end here. A caller
        // must not free them again; call_int leaves its own vector alone for this reason.
        for (ScriptValue& v : args) ev_value_free(&v);
        return r;
    }
    static int32_t call_int(int id, std::vector<int32_t> args, NodeId icon = 0) {
        std::vector<ScriptValue> v;
        for (int32_t a : args) v.push_back(int_value(a));
        ScriptValue r = call(id, v, icon);
        const int32_t out = ev_get_int(&r);
        ev_value_free(&r);
        return out;
    }
    static std::string text_of(ScriptValue r) {
        // The text is copied into s while it is locked. The value is then freed, so the caller's
        // ScriptValue is used up by this call.
        std::string s = exvar_lock_text(&r);
        exvar_unlock_text(&r);
        ev_value_free(&r);
        return s;
    }

    // The members of the icon's picture object (sub-index 10), as copies.
    static std::vector<std::vector<uint8_t>> picture_members(uint16_t icon) {
        std::vector<std::vector<uint8_t>> out;
        uint8_t* r = exobj_find(id(icon), EXOBJ_SUB_PICTURE);
        // The unlock of list() at the end belongs to a find that succeeded, so this early return
        // leaves it out.
        if (!r) return out;
        DisplayList members = grpobj_members(r);
        if (dml_lock(&members)) {
            // The bytes are copied because the record pointers are only good while the list is
            // locked.
            for (uint8_t* m = dml_first(&members); m; m = dml_next(m)) out.emplace_back(m, m + dml_rec_length(m));
            dml_unlock(&members);
        }
        dml_unlock(list());
        return out;
    }

    // A pixel of the presentation window's surface once pending changes
    // are painted, as the idle pass paints them.
    uint32_t pixel(int x, int y) {
        exwind_flush_display();
        pf::HDC dc = pf::GetDC(window);
        const uint32_t c = pf::GetPixel(dc, x, y);
        pf::ReleaseDC(window, dc);
        return c;
    }
};

}  // namespace kerntest
