// Where keys and menus join the run: the kernel's queue hooks, the
// presentation window's key posting, the entry field's keys and queue,
// the pre-filter's shortcut test and composed characters, the main
// window's menu commands, modules 11 and 14, the Key and KeyNum
// variables and the system functions PressKey, FlushKeys, ShowMenuBar and
// ShowTaskBar.
#include <string>

#include "flow/exinput.h"
#include "flow/exk.h"
#include "flow/exksvc.h"
#include "flow/extextq.h"
#include "interact/exhotkey.h"
#include "interact/exkey.h"
#include "interact/exmenu.h"
#include "present/scr.h"
#include "script/evsf.h"
#include "script/exstate.h"
#include "script/sfstrint.h"
#include "script/sfsvc.h"
#include "script/svid.h"
#include "script/svown.h"
#include "shell/mainwnd.h"
#include "store/open.h"

using namespace pf;

namespace {

constexpr int kSfPressKey = 31055, kSfFlushKeys = 31112, kSfShowMenuBar = 31108, kSfShowTaskBar = 31181;
constexpr int kRespTextEntry = 2;
// Longer PressKey text is cut to this many bytes before it is parsed.
constexpr size_t kPressKeyTextMax = 15;
constexpr uint32_t kAltKey = kKeyVirtual | 0x12;

int queue_empty() { return exkey_pending_count() == 0; }

// ---- the entry field ----

void entry_keys(NodeId interaction, LongList keys) {
    nd_walk(
        interaction, 0,
        [](NodeId child, void* set) {
            if (nd_get_response_type(child) == kRespTextEntry) exhotkey_parse_keys(child, *static_cast<LongList*>(set));
            return 1;
        },
        &keys);
}

// A peek is a take followed by a put-back. The take frees a slot, so a full queue loses nothing,
// and the put-back restores the last key, so KeyNum reads the same afterwards. out must not be
// null, since the put-back reads the event from it.
int peek_event(InputEvent* out) {
    if (!exkey_take_event(out)) return 0;
    exkey_put_back_event(out);
    return 1;
}

// ---- the pre-filter ----

// Keys count only while a piece runs, not suspended, in the presentation
// window.
bool run_takes_keys(HWND hwnd) {
    const RunningFile* run = open_running_file();
    // The test for a nonzero window keeps a message without a window from matching when there is
    // no presentation window either.
    return run && run->slot && run->run_flag && !exk_get_suspended() && hwnd && hwnd == scr_get_window();
}

int run_shortcut(const MSG* msg) {
    if (!run_takes_keys(msg->hwnd)) return 0;
    InputEvent e{};
    if (!key_translate_message(WM_KEYDOWN, msg->wParam, msg->lParam, &e)) return 0;
    // The filter runs first because it rewrites the key word the way queued keys are rewritten; a
    // shifted punctuation key, for example, loses its Shift bit before the comparison.
    return exkey_filter_event(&e) && exkey_is_run_shortcut(static_cast<uint32_t>(e.code));
}

void post_composed_char(const MSG* msg) {
    if (!run_takes_keys(msg->hwnd)) return;
    // A composed character enters as a key-down whose code is the character itself. Bit 30 of
    // lParam, the previous key state, becomes the repeat field, so a held key does not fire the
    // key events again.
    const InputEvent e{EXKEY_DOWN, static_cast<int32_t>(msg->wParam & 0xFFFF),
                       static_cast<int32_t>((static_cast<uint64_t>(msg->lParam) >> 30) & 1), 0};
    exkey_post_event(&e);
}

// ---- the main window ----

int window_message(HWND, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    // Windows uses the low four bits of a WM_SYSCOMMAND wParam internally, so they are masked off.
    // The answer stays 0 so that the menu loop still starts.
    if (msg == WM_SYSCOMMAND && (wp & 0xFFF0) == SC_KEYMENU) {
        // The menu loop takes the Alt key's release: the queue hears of it.
        const InputEvent up{EXKEY_UP, static_cast<int32_t>(kAltKey), 0, 0};
        exkey_post_event(&up);
        return 0;
    }
    if (msg == WM_SYSCOMMAND && wp == EXMENU_ABOUT) {
        exmenu_command(EXMENU_ABOUT);
        *result = 0;
        return 1;
    }
    // Menu commands of the run; the system's own range and notifications
    // from controls (which name their control) go on.
    if (msg == WM_COMMAND && lp == 0 && LOWORD(wp) <= 0x7FF0) {
        exmenu_command(LOWORD(wp));
        *result = 0;
        return 1;
    }
    return 0;
}

// ---- variables and functions ----

int read_variable(int id, NodeId, ScriptValue* out) {
    if (id == SVID_KeyNum) {
        ev_value_set_int(static_cast<int32_t>(exkey_last_key()), out);
        return 1;
    }
    if (id == SVID_Key) {
        char name[64] = {};
        key_get_combo_text(0, exkey_last_key(), name, sizeof name);
        ev_value_set_text(out, name);
        return 1;
    }
    return 0;
}

const SysvarOwner kOwner{read_variable, nullptr, nullptr, nullptr};

int32_t sf_press_key(int argc, ScriptValue* argv) {
    std::string text = sfstr_arg(argc, argv, 0);
    if (text.size() > kPressKeyTextMax) text.resize(kPressKeyTextMax);
    // Text that parses to 0 presses nothing. Otherwise the events are only appended here, and
    // exkey_handle_next handles them later.
    if (const uint32_t key = key_parse_combo(text.c_str())) exkey_press_key(key);
    return 0;
}

int32_t sf_flush_keys(int, ScriptValue*) {
    MSG m;
    // Keys can wait in two places: as Windows messages not yet turned into events, and as events
    // in the queue. Both are emptied, or keys typed earlier would still arrive after the flush.
    while (PeekMessage(&m, 0, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
    exkey_flush_queue();
    return 0;
}

void install_functions() {
    const auto set = [](int id, SfIntFn fn) {
        SfHandler h;
        h.integer = fn;
        evsf_set_handler(id, h);
    };
    set(kSfPressKey, sf_press_key);
    set(kSfFlushKeys, sf_flush_keys);
    set(kSfShowMenuBar, exmenu_sf_show_menu_bar);
    set(kSfShowTaskBar, exmenu_sf_show_task_bar);
}

}  // namespace

// Repeats the tests for menu shortcuts, hot keys and Ctrl+Q from exkey_key_chain without running
// anything. A shortcut added to the chain has to be added here too, or the pre-filter will not
// recognise it.
int exkey_is_run_shortcut(uint32_t key) {
    if (exhotkey_is_hot_key(key)) return 1;
    const SmenuModel* bar = exmenu_bar();
    if (bar && smenu_find_shortcut(bar, key)) return 1;
    const uint32_t c = key & 0xFFFF;
    return (c == 'Q' || c == 'q') && (key & kKeyCtrl) ? 1 : 0;
}

int exkey_register() {
    ExkServices k;
    k.create_input_queue = exkey_init;
    k.input_queue_empty = queue_empty;
    k.input_handle_next = exkey_handle_next;
    k.flush_input_queue = exkey_flush_queue;
    k.input_blocked = exkey_input_blocked;
    k.remove_interaction_menu = exmenu_remove_interaction_menu;
    exk_set_services(&k);
    ExInputHooks in;
    in.post_key_event = exkey_post_event;
    exinput_set_hooks(&in);
    ExtextqHooks field;
    field.get_entry_keys = entry_keys;
    field.peek_event = peek_event;
    field.pop_event = exkey_take_event;
    extextq_set_hooks(&field);
    MainDispatchHooks d;
    d.run_shortcut = run_shortcut;
    d.post_composed_char = post_composed_char;
    d.system_item_width = smenu_system_item_width;
    main_set_dispatch_hooks(&d);
    main_set_window_handler(window_message);
    SfServices s;
    s.exmenu_bar_shown = smenu_bar_shown;
    s.exmenu_bar_overlay = exmenu_bar_overlay;
    evsf_set_services(&s);
    install_functions();
    // A nonzero answer is a failure. The second module is not tried after the first fails, and the
    // variables' owner is added only once both have joined.
    if (ex_register_module(EXMOD_HOT_KEYS, exhotkey_module_state) ||
        ex_register_module(EXMOD_MENUS, exmenu_module_state))
        return 8;
    return sysvar_add_owner(&kOwner) == 0 ? 0 : 8;
}

void exkey_unregister() {
    sysvar_remove_owner(&kOwner);
    main_remove_window_handler(window_message);
    ex_register_module(EXMOD_HOT_KEYS, nullptr);
    ex_register_module(EXMOD_MENUS, nullptr);
}
