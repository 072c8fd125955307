// Beep, GoTo, Restart, MoveWindow, ResizeWindow, WaitMouseUp, Initialize,
// Application, the hosted-window functions, Overlapping, SaveRecords,
// SetKeyboardFocus and the functions that only answer.
#include "flow/sfgen.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "flow/exk.h"
#include "flow/exobj.h"
#include "flow/exwind.h"
#include "hostlink/inet.h"
#include "platform/backend/vkeys.h"
#include "platform/ui/beep.h"
#include "platform/ui/msgbox.h"
#include "platform/win/messages.h"
#include "platform/win/win.h"
#include "present/dobj.h"
#include "present/scr.h"
#include "present/ssb.h"
#include "script/evrun.h"
#include "script/evsf.h"
#include "script/evshow.h"
#include "script/extask.h"
#include "script/exvars.h"
#include "script/sffileint.h"
#include "script/sfstrint.h"
#include "script/sfsvc.h"
#include "shell/hook.h"
#include "shell/mainwnd.h"
#include "shell/util.h"
#include "shell/wndpt.h"

namespace {

constexpr int kRefusedSaveRecords = 15;
constexpr int kOldStyleScrollBars = 31194;
constexpr uint16_t kExpressionAttr = 1001;
constexpr int64_t kLongestPeriod = 0x7FFFFFFF;

SfGenHost g_host;

int pump_one() { return g_host.pump_one ? g_host.pump_one() : main_pump_one_message(); }
void wait_for_message() {
    if (g_host.wait) g_host.wait();
    else pf::MsgWaitForMultipleObjects(0, nullptr, 0, pf::INFINITE, pf::QS_ALLINPUT);
}
int host_alive() { return g_host.host_alive ? g_host.host_alive() : inet_host_alive(); }

// An icon the icon functions act on: one the node database knows, past
// the file's reserved numbers.
bool valid_icon(NodeId icon) { return icon && nd_is_valid(icon) && (icon & 0xFFFF) > 6; }

// ---- Beep -----------------------------------------------------------------------------------

uint32_t beep_type(int32_t kind) {
    switch (kind) {
    case 1: return pf::MB_ICONASTERISK;
    case 2: return pf::MB_ICONEXCLAMATION;
    case 3: return pf::MB_ICONHAND;
    case 4: return pf::MB_ICONQUESTION;
    case 5: return pf::MB_OK;
    default: return 0xFFFFFFFFu;
    }
}

int32_t sf_beep(int argc, ScriptValue* argv) {
    if (argc >= 2) {
        util_stop_sound();
        const int32_t f = sfstr_int_arg(argc, argv, 0, 0), ms = sfstr_int_arg(argc, argv, 1, 0);
        if (f < 0 || ms < 0 || !pf::Beep(static_cast<pf::DWORD>(f), static_cast<pf::DWORD>(ms))) util_beep();
        return 0;
    }
    util_beep_type(argc == 1 ? beep_type(sfstr_int_arg(argc, argv, 0, 0)) : 0xFFFFFFFFu);
    return 0;
}

// ---- GoTo and Restart -------------------------------------------------------------------------

// Posts the request and ends the running expression: the kernel acts on
// it at the end of its step.
void post_and_end(int32_t type, NodeId icon) {
    KernelRequest r;
    r.type = type;
    r.icon = static_cast<int32_t>(icon);
    exk_post_request(&r);
    ev_set_error(EVR_ERR_ABANDONED);
}

int32_t sf_goto(int argc, ScriptValue* argv) {
    const NodeId icon = static_cast<NodeId>(sfstr_int_arg(argc, argv, 0, 0));
    if (valid_icon(icon) && icon != exk_get_current_icon()) post_and_end(EXK_REQ_GOTO, icon);
    return 0;
}

int32_t sf_restart(int, ScriptValue*) {
    post_and_end(EXK_REQ_RESTART, 0);
    return 0;
}

// ---- the window -------------------------------------------------------------------------------

// The frame around the client area: its left and top parts, and the whole
// width and height that the frame adds.
struct Frame {
    int left = 0, top = 0, cx = 0, cy = 0;
};

Frame frame_of(pf::HWND hwnd) {
    pf::RECT w{}, c{};
    pf::GetWindowRect(hwnd, &w);
    pf::GetClientRect(hwnd, &c);
    pf::POINT origin{0, 0};
    pf::ClientToScreen(hwnd, &origin);
    return Frame{origin.x - w.left, origin.y - w.top, (w.right - w.left) - (c.right - c.left),
                 (w.bottom - w.top) - (c.bottom - c.top)};
}

bool menu_bar_shown() {
    const SfServices& s = evsf_services();
    return s.exmenu_bar_shown && s.exmenu_bar_shown();
}

// MoveWindow(top, left): the client area's corner goes to (left, top).
int32_t sf_move_window(int argc, ScriptValue* argv) {
    pf::HWND hwnd = scr_get_window();
    if (!hwnd) return 0;
    const Frame f = frame_of(hwnd);
    const int top = sfstr_int_arg(argc, argv, 0, 0), left = sfstr_int_arg(argc, argv, 1, 0);
    pf::SetWindowPos(hwnd, 0, left - f.left, top - f.top, 0, 0, pf::SWP_NOSIZE | pf::SWP_NOZORDER);
    return 0;
}

// ResizeWindow(width, height): the frame plus the size.  A menu bar is part
// of the top margin; an overlay menu lies over the client area, so the
// window keeps only the frame's height.
int32_t sf_resize_window(int argc, ScriptValue* argv) {
    pf::HWND hwnd = scr_get_window();
    if (!hwnd) return 0;
    const Frame f = frame_of(hwnd);
    int cy = f.cy;
    int height = sfstr_int_arg(argc, argv, 1, 0);
    if (menu_bar_shown()) {
        const int menu = wndpt_get_menu_height();
        cy -= menu;
        const SfServices& s = evsf_services();
        if (!(s.exmenu_bar_overlay && s.exmenu_bar_overlay())) height += menu;
    }
    const int width = sfstr_int_arg(argc, argv, 0, 0);
    pf::SetWindowPos(hwnd, 0, 0, 0, f.cx + width, cy + height, pf::SWP_NOMOVE | pf::SWP_NOZORDER);
    return 0;
}

// WaitMouseUp: the button's state changes only as its messages are
// dispatched, so each pass serves the queue (waiting for input when it is
// empty) until the release has been dispatched.  A close command, the quit
// flag or a dead host ends the wait as well.
int32_t sf_wait_mouse_up(int, ScriptValue*) {
    exwind_flush_display();
    while (pf::GetAsyncKeyState(pf::VK_LBUTTON) < 0) {
        if (main_get_quit_flag() || !host_alive() || util_close_pending(0)) break;
        const int pumped = pump_one();
        if (pumped == 2) break;
        if (pumped == 0) wait_for_message();
    }
    main_pump_release_held();
    return 0;
}

// ---- variables --------------------------------------------------------------------------------

int32_t sf_initialize(int argc, ScriptValue* argv) {
    const NodeId caller = evsf_calling_icon();
    if (argc == 0) {
        if (exvar_initialize_all() != 0) ev_set_error(EV_ERR_OUT_OF_MEMORY);
        return 0;
    }
    for (int i = 0; i < argc; ++i) {
        const ScriptValue& v = argv[i];
        if (ev_type(&v) != EV_REF) continue;
        const uint16_t id = mem_get_u16(v.bytes + 2), flag = mem_get_u16(v.bytes + 4), index = mem_get_u16(v.bytes + 6);
        const NodeId at = flag == 0 && index ? nd_make_id(nd_file_of(caller), index) : 0;
        exvar_reset_to_initial(caller, id, at);
    }
    return 0;
}

MemHandle sf_application(int, ScriptValue*) { return sfstr_block("LUM "); }

// ---- hosted windows ---------------------------------------------------------------------------

struct Asked {
    int code;
    SfWindowRequest* request;
};

int32_t ask_object(uint8_t* record, void* data) {
    auto* a = static_cast<Asked*>(data);
    DisplayMessage m;
    m.argument = a->request;
    return dobj_send(record, a->code, &m) != 0 ? 1 : 0;
}

// Sends the request to the display objects until one answers.
void ask_windows(int code, SfWindowRequest* request) {
    Asked a{code, request};
    dobj_find_by_callback(nullptr, ask_object, &a);
}

MemHandle sf_get_property(int argc, ScriptValue* argv) {
    const std::string window = sfstr_arg(argc, argv, 0), property = sfstr_arg(argc, argv, 1);
    SfWindowRequest r;
    r.window = window.c_str();
    r.property = property.c_str();
    ask_windows(SFGEN_MSG_GET_PROPERTY, &r);
    return r.answer;
}

int32_t sf_set_property(int argc, ScriptValue* argv) {
    const std::string window = sfstr_arg(argc, argv, 0), property = sfstr_arg(argc, argv, 1),
                      value = sfstr_arg(argc, argv, 2);
    SfWindowRequest r;
    r.window = window.c_str();
    r.property = property.c_str();
    r.value = value.c_str();
    ask_windows(SFGEN_MSG_SET_PROPERTY, &r);
    if (r.answer) mem_free(r.answer);
    return 0;
}

int32_t sf_close_window(int argc, ScriptValue* argv) {
    const std::string window = sfstr_arg(argc, argv, 0);
    SfWindowRequest r;
    r.window = window.c_str();
    ask_windows(SFGEN_MSG_CLOSE_WINDOW, &r);
    if (r.answer) mem_free(r.answer);
    return 0;
}

// ---- Overlapping ------------------------------------------------------------------------------

// The union of the icon's main display and picture bounds; false when it
// has neither.
bool icon_area(NodeId icon, Rect* out) {
    *out = Rect{};
    bool any = false;
    for (uint16_t sub : {EXOBJ_SUB_MAIN, EXOBJ_SUB_PICTURE}) {
        Rect b{};
        if (!exobj_get_bounds(icon, sub, &b)) continue;
        if (any) pf::UnionRect(out, out, &b);
        else *out = b;
        any = true;
    }
    return any;
}

int32_t sf_overlapping(int argc, ScriptValue* argv) {
    const NodeId a = static_cast<NodeId>(sfstr_int_arg(argc, argv, 0, 0));
    const NodeId b = static_cast<NodeId>(sfstr_int_arg(argc, argv, 1, 0));
    if (!valid_icon(a) || !valid_icon(b)) return 0;
    Rect ra, rb, x;
    if (!icon_area(a, &ra) || !icon_area(b, &rb)) return 0;
    return pf::IntersectRect(&x, &ra, &rb) ? 1 : 0;
}

// ---- SaveRecords ------------------------------------------------------------------------------

// The period of a save every `minutes`, in 64 bits so that a long period
// cannot wrap, and kept to the longest a task can wait.
int32_t save_period(int32_t minutes) {
    return static_cast<int32_t>(std::min<int64_t>(int64_t{minutes} * 60000, kLongestPeriod));
}

int32_t sf_save_records(int argc, ScriptValue* argv) {
    if (sffile_untrusted()) {
        sffile_refuse(kRefusedSaveRecords);
        return 0;
    }
    extask_remove(EXTASK_SAVE, 1, 0);
    extask_remove(EXTASK_SAVE, 0, 0);
    const int32_t minutes = sfstr_int_arg(argc, argv, 0, 0);
    if (minutes > 0) extask_add(EXTASK_SAVE, 1, 0, save_period(minutes));
    else extask_add(EXTASK_SAVE, 0, 0, 1);
    return 0;
}

// ---- SetKeyboardFocus -------------------------------------------------------------------------

int32_t sf_set_keyboard_focus(int argc, ScriptValue* argv) {
    if (argc != 1) return 0;
    NodeId icon = static_cast<NodeId>(sfstr_int_arg(argc, argv, 0, 0));
    if (!valid_icon(icon)) return 0;
    const NodeId root = nd_make_id(nd_file_of(icon), 1);
    for (; icon && icon != root; icon = nd_get_parent(icon)) {
        const int type = nd_get_type(icon);
        if (type == ICON_INTERACTION) {
            exwind_set_focus(icon, EXOBJ_SUB_ENTRY);
            break;
        }
        if (type == ICON_MOVIE || type == ICON_SPRITE) {
            exwind_set_focus(icon, EXOBJ_SUB_MAIN);
            break;
        }
    }
    return 0;
}

// DisableCmdSpace answers the empty string.
MemHandle sf_empty_text(int, ScriptValue*) { return 0; }

}  // namespace

void sfgen_set_host(const SfGenHost* host) {
    if (!host) {
        g_host = SfGenHost{};
        return;
    }
    hook_take(g_host.pump_one, host->pump_one);
    hook_take(g_host.wait, host->wait);
    hook_take(g_host.host_alive, host->host_alive);
}

MemHandle sfgen_get_icon_expression_text(NodeId icon) {
    uint16_t length = 0;
    uint8_t* block = icon ? nd_lock_attr(icon, kExpressionAttr, &length) : nullptr;
    if (!block) return 0;
    MemHandle text = ev_block_to_text(icon, block, length);
    nd_unlock_attr(icon, kExpressionAttr, 0, block);
    if (!text) return 0;
    // CR LF becomes CR, in place.
    auto* p = static_cast<char*>(mem_lock(text));
    char* out = p;
    for (const char* in = p; *in; ++in) {
        if (in[0] == '\r' && in[1] == '\n') ++in;
        *out++ = *in;
    }
    *out = '\0';
    mem_unlock(text);
    return text;
}

// OldStyleScrollBars: scroll bars made from now on take the old look,
// until the run restarts.
static int32_t sf_old_style_scroll_bars(int, ScriptValue*) {
    ssb_set_old_style(1);
    return 1;
}

void sfgen_install_window() {
    evsf_set_handler(31051, {.integer = sf_beep});
    evsf_set_handler(31090, {.integer = sf_goto});
    evsf_set_handler(31056, {.integer = sf_restart});
    evsf_set_handler(31091, {.integer = sf_move_window});
    evsf_set_handler(31092, {.integer = sf_resize_window});
    evsf_set_handler(31017, {.integer = sf_wait_mouse_up});
    evsf_set_handler(31069, {.integer = sf_initialize});
    evsf_set_handler(31071, {.text = sf_application});
    evsf_set_handler(31123, {.text = sf_get_property});
    evsf_set_handler(31122, {.integer = sf_set_property});
    evsf_set_handler(31124, {.integer = sf_close_window});
    evsf_set_handler(31075, {.integer = sf_overlapping});
    evsf_set_handler(31098, {.integer = sf_save_records});
    evsf_set_handler(31240, {.integer = sf_set_keyboard_focus});
    // ShowWindow, ShowTitleBar, Trace and SetDispText only answer 0.
    for (int id : {31260, 31111, 31178, 31329}) evsf_set_handler(id, {.integer = sf_stub_return_zero});
    evsf_set_handler(31130, {.text = sf_empty_text});
    evsf_set_handler(kOldStyleScrollBars, {.integer = sf_old_style_scroll_bars});
}

void sfgen_install() {
    sfgen_install_window();
    sfgen_install_media();
    sfgen_install_contents();
    sfdraw_install();
    sfdrawi_install();
    sfpal_install();
    sfole_install();
}
