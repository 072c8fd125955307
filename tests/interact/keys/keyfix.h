// The world of the key and menu tests: the click world (buttons, the Wait
// icon, the virtual clock) with the input queue, hot keys and menus
// joined, and a display-object kind that takes the focus and records the
// key messages it is sent.
#pragma once
#include <string>
#include <vector>

#include "platform/ui/menu.h"
#include "../click/clickfix.h"
#include "flow/exidle.h"
#include "flow/extextq.h"
#include "flow/exwind.h"
#include "interact/exhotkey.h"
#include "interact/exkey.h"
#include "interact/exmenu.h"
#include "interact/smenu.h"
#include "shell/mainwnd.h"
#include "store/open.h"

namespace keytest {

using namespace clicktest;
constexpr uint32_t kFocusKind = 51;
constexpr int kRecordSize = 60;

struct Sent {
    NodeId icon;
    int code;
    uint32_t key;
};
inline std::vector<Sent>& sent() {
    static std::vector<Sent> s;
    return s;
}
// What the focus kind answers to key messages (61, 63, 64): consumed or not.
inline int& consumes() {
    static int c = 0;
    return c;
}

// The icon whose objects refuse the focus.
inline NodeId& refuses() {
    static NodeId icon = 0;
    return icon;
}

inline int32_t focus_kind(uint8_t* r, int code, DisplayMessage* m) {
    if (code == 62) return exobj_icon_of(r) != refuses();
    if (code == 61 || code == 63 || code == 64) {
        sent().push_back(Sent{exobj_icon_of(r), code, m->key});
        return consumes();
    }
    return dobj_default_proc(r, code, m);
}

class KeyWorld : public ClickWorld {
protected:
    void SetUp() override {
        ClickWorld::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(exkey_register(), 0);
        ASSERT_EQ(exkey_init(), 1);
        exkey_flush_queue();
        dobj_set_handler(kFocusKind, focus_kind);
        exwind_set_focus(0, 0);
        sent().clear();
        consumes() = 0;
        refuses() = 0;
    }
    void TearDown() override {
        if (IsSkipped()) return;
        exwind_set_focus(0, 0);
        dobj_set_handler(kFocusKind, nullptr);
        ex_close_state();   // the hot-key and menu modules free their sets while still registered
        exkey_unregister();
        exmenu_destroy_bar();
        exkey_shutdown();
        extextq_set_hooks(nullptr);
        main_set_dispatch_hooks(nullptr);
        smenu_reset();
        pf::ui_menu_release_font();
        ClickWorld::TearDown();
    }

    // A registry object of the focus kind for the icon.
    static uint32_t object(uint16_t icon, uint16_t flags, int32_t layer = 0) {
        uint8_t r[kRecordSize] = {};
        dobj_init_record(r, kRecordSize, 0, flags, Rect{0, 0, 10, 10});
        return exobj_create(r, kFocusKind, id(icon), 0, 0, layer);
    }

    static std::vector<InputEvent> queued() {
        std::vector<InputEvent> out;
        InputEvent e;
        for (int i = 0; exkey_peek_at(i, &e); ++i) out.push_back(e);
        return out;
    }
    static void post(int32_t kind, uint32_t key, int32_t character = 0, int32_t repeat = 0) {
        const InputEvent e{kind, static_cast<int32_t>(key), repeat, character};
        exkey_post_event(&e);
    }
    // Handles until the queue is empty or nothing more is handled.
    static int drain() {
        int n = 0;
        while (exkey_pending_count() && exkey_handle_next()) ++n;
        return n;
    }
};

}  // namespace keytest
