/*
 * Turns window messages of two dialog classes into DialogMessage records and hands them, through
 * dlg_send, to one callback per dialog kind. Modeless dialogs live between dlg_open, which
 * creates, registers and sets up the window, and dlg_close; modal ones run inside dlg_run_modal
 * and end through dlg_end_modal. Each window's state is a memory block whose handle sits in its
 * extra bytes, while callbacks, main window and active dialog are shared globals. The classes must
 * be registered and a kind's callback set before it is opened: without a callback every message
 * answers 0, which set_up takes as failure.
 */
#include "shell/dlg.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/backend/vkeys.h"
#include "platform/gdi/text.h"
#include "platform/ui/dlg.h"
#include "shell/mainwnd.h"
#include "shell/msg.h"
#include "shell/str.h"
#include "shell/tagl.h"
#include "shell/util.h"
#include "shell/wdd.h"
#include "shell/wnd.h"

namespace {

// The window record of a framework dialog; its user area follows it in the
// same block.  The block's handle sits in the window's extra bytes after
// the 30 bytes of a standard dialog.
struct DlgRecord {
    // The block's own handle, so that release can unlock it when given only the pointer.
    MemHandle self;
    uint32_t user_size;
    int16_t kind;
    uint32_t context;
    uint32_t flag;
    // Created in set_up. Whoever frees it must zero it too, because on_nc_destroy frees whatever
    // is still here.
    MemHandle items;
    pf::HWND last_focus;
    // Non-zero while a move or size message is with the callback; see guarded.
    uint32_t guard;
    // Supplied by the callback in answer to DLGM_DATA and owned by this record from then on:
    // on_nc_destroy gives it to mem_free_ptr.
    void* data;
};
constexpr int kRecordOffset = 30;
// The standard 30 bytes plus 4 for the block's handle.
constexpr int kExtraBytes = 34;

constexpr const char* kModalClass = "LMModalDialog";
constexpr const char* kWoidClass = "LMWoidDialog";
constexpr const char* kFontProp = "L6DlgFont";

// The font a dialog was given by the font rule goes with the dialog.
void release_dbcs_font(pf::HWND d) {
    // RemoveProp hands back the font and forgets it in one step, so a second call for the same
    // dialog finds nothing to delete.
    if (auto font = static_cast<pf::HFONT>(pf::RemoveProp(d, kFontProp))) pf::DeleteObject(font);
}

DlgCallback g_callbacks[DLG_KIND_LAST - DLG_KIND_FIRST + 1] = {};
pf::HWND g_main = 0;
pf::HWND g_active = 0;
// WM_CREATE arrives while CreateDialogParam is still running, before the window is registered, so
// on_create learns the kind from here.
int g_creating_kind = 0;
// Read by dlg_registry_hook, which registers a modal dialog under its template number.
int g_modal_template = 0;

// The main window: the one set for the framework, else the program's.
pf::HWND main_window() { return g_main ? g_main : main_get_window(); }

// Returns the record locked, so each non-null result needs a matching release. The class is tested
// first because the bytes at offset 30 hold a block handle only in the two framework classes.
DlgRecord* record_of(pf::HWND d) {
    if (!pf::IsWindow(d)) return nullptr;
    char cls[32] = {};
    pf::GetClassName(d, cls, sizeof cls);
    if (strcasecmp(cls, kModalClass) != 0 && strcasecmp(cls, kWoidClass) != 0) return nullptr;
    MemHandle h = static_cast<MemHandle>(pf::GetWindowLong(d, kRecordOffset));
    return h ? static_cast<DlgRecord*>(mem_lock(h)) : nullptr;
}

void release(DlgRecord* r) {
    if (r) mem_unlock(r->self);
}

bool has_record(pf::HWND d) {
    DlgRecord* r = record_of(d);
    release(r);
    return r != nullptr;
}

// A framework dialog's kind and context come from its record, another registered window's from the
// registry. The record is released before the caller sends anything, so no extra lock is held
// during a callback.
DialogMessage message_for(pf::HWND d) {
    DialogMessage m{};
    m.dialog = d;
    if (DlgRecord* r = record_of(d)) {
        m.kind = r->kind;
        m.context = r->context;
        release(r);
    } else if (int kind = wnd_get_kind(d)) {
        m.kind = static_cast<int16_t>(kind);
        m.context = wnd_get_data(d);
    }
    return m;
}

// Overwrites only kind, dialog and context. The caller's other fields go through, and what the
// callback writes into them can be read back from m.
int send_to(pf::HWND d, int code, DialogMessage& m) {
    DialogMessage base = message_for(d);
    m.kind = base.kind;
    m.dialog = d;
    m.context = base.context;
    return dlg_send(code, &m);
}

// The message is local, so the return value is the only answer that reaches the caller.
int send_simple(pf::HWND d, int code, int first = 0, int second = 0, int value = 0, void* pointer = nullptr) {
    DialogMessage m = message_for(d);
    m.first = first;
    m.second = second;
    m.value = value;
    m.pointer = pointer;
    return dlg_send(code, &m);
}

bool is_framework_kind(int kind) { return kind >= DLG_KIND_FIRST && kind <= DLG_KIND_LAST; }

bool ours(pf::HWND w) {
    pf::DWORD pid = 0;
    pf::GetWindowThreadProcessId(w, &pid);
    return pid == pf::GetCurrentProcessId();
}

// Every top-level window of this program after the dialog in z-order.
// Windows of other programs are never touched.
std::vector<pf::HWND> windows_after(pf::HWND d) {
    std::vector<pf::HWND> out;
    for (pf::HWND w = pf::GetWindow(d, pf::GW_HWNDNEXT); w; w = pf::GetWindow(w, pf::GW_HWNDNEXT))
        if (ours(w)) out.push_back(w);
    return out;
}

// When disabling, a framework window whose callback answers 2 to DLGM_KEEP_OTHERS is spared;
// enabling makes no exception. Only windows below the dialog in z-order are reached, so the dialog
// has to be on top first.
void set_others_enabled(pf::HWND d, bool enable) {
    for (pf::HWND w : windows_after(d)) {
        if (!enable && is_framework_kind(wnd_get_kind(w)) && send_simple(w, DLGM_KEEP_OTHERS) == 2) continue;
        pf::EnableWindow(w, enable);
    }
}

// ---- Windows messages to dialog messages ------------------------------------

bool class_is(pf::HWND w, const char* cls) {
    char name[32] = {};
    pf::GetClassName(w, name, sizeof name);
    return strcasecmp(name, cls) == 0;
}

// The notification kind of a control's command, by its class.
int notify_kind(pf::HWND ctl, int code) {
    if (class_is(ctl, "button") || class_is(ctl, "BmpButt")) return DLGN_CLICK;
    if (class_is(ctl, "edit") || class_is(ctl, "calcedit") || class_is(ctl, "sedit")) {
        if (code == pf::EN_CHANGE) return DLGN_CHANGE;
        if (code == pf::EN_SETFOCUS) return DLGN_FOCUS;
        if (code == pf::EN_KILLFOCUS) return DLGN_UNFOCUS;
        return (code == 97 && class_is(ctl, "sedit")) ? DLGN_CLICK : DLGN_OTHER;
    }
    if (class_is(ctl, "combobox")) {
        if (code == pf::CBN_SELCHANGE) return DLGN_CHANGE;
        return code == pf::CBN_DBLCLK ? DLGN_DOUBLE : DLGN_OTHER;
    }
    if (class_is(ctl, "listbox") || class_is(ctl, "buttonlistbox")) {
        switch (code) {
        case pf::LBN_SELCHANGE: return DLGN_CHANGE;
        case pf::LBN_DBLCLK: return DLGN_DOUBLE;
        case pf::LBN_SETFOCUS: return DLGN_FOCUS;
        case pf::LBN_KILLFOCUS: return DLGN_UNFOCUS;
        default: return DLGN_OTHER;
        }
    }
    if (class_is(ctl, "cusbit") || class_is(ctl, "o_cusbit"))
        return code == 1 ? DLGN_CHANGE : code == 3 ? DLGN_DOUBLE : code == 2 ? DLGN_CLICK : DLGN_OTHER;
    if (class_is(ctl, "custbutt")) {
        // Indexed by the notification code. Entry 0 is only filler, since the range test below
        // starts at 1.
        static const int kinds[] = {DLGN_OTHER, DLGN_CLICK, DLGN_CUSTOM_2, DLGN_CUSTOM_3, DLGN_CUSTOM_4};
        return code >= 1 && code <= 4 ? kinds[code] : DLGN_OTHER;
    }
    return DLGN_OTHER;
}

void on_command(pf::HWND d, pf::WPARAM wp, pf::LPARAM lp) {
    int id = pf::LOWORD(wp), code = pf::HIWORD(wp);
    auto ctl = static_cast<pf::HWND>(lp);
    DialogMessage m{};
    if (!ctl) {
        // Enter comes as id 1 without a control: the default button stands for it.
        if (id != 1) return;
        // Without a default button the command is reported for item 1.
        int def = dlg_find_default_button(d);
        m.item = def ? def : 1;
        m.notify = DLGN_CLICK;
        // A 0 from DLGM_CONFIRM stops the command. The same message is used for both sends here,
        // so changes the callback makes while confirming are still there in DLGM_COMMAND.
        if (!send_to(d, DLGM_CONFIRM, m)) return;
        send_to(d, DLGM_COMMAND, m);
        return;
    }
    m.item = id == 99 ? 1 : id;
    m.notify = notify_kind(ctl, code);
    // Remembers the control behind the latest focus change, or behind code 256, whatever the
    // control's class.
    if (m.notify == DLGN_FOCUS || m.notify == DLGN_UNFOCUS || code == 256) {
        if (DlgRecord* r = record_of(d)) {
            r->last_focus = ctl;
            release(r);
        }
    }
    // The low style bits mean a button type only for class "button", hence the class test below.
    // Plain and default push buttons need confirmation; check boxes, radio buttons and the custom
    // button classes go straight to DLGM_COMMAND.
    pf::DWORD style = static_cast<pf::DWORD>(pf::GetWindowLong(ctl, pf::GWL_STYLE)) & pf::BS_TYPEMASK;
    if (class_is(ctl, "button") && style <= pf::BS_DEFPUSHBUTTON) {
        // Confirmation gets a copy, so changes made to it do not reach the command.
        DialogMessage confirm = m;
        if (!send_to(d, DLGM_CONFIRM, confirm)) return;
    }
    send_to(d, DLGM_COMMAND, m);
}

void on_draw_item(pf::HWND d, const pf::DRAWITEMSTRUCT* di) {
    if (!di) return;
    bool list = di->CtlType == pf::ODT_LISTBOX || di->CtlType == pf::ODT_COMBOBOX;
    // One buffer serves every draw, so the text handed to the callback holds only until the next
    // item is drawn.
    static char text[256];
    DlgItemDraw block{};
    // List items count from 1 and 0 means no item. An empty list draws with itemID 0xFFFFFFFF,
    // which is -1 as a signed number and so becomes 0.
    block.item = list ? static_cast<int32_t>(di->itemID) + 1 : 0;
    block.whole = (di->itemAction & pf::ODA_DRAWENTIRE) ? 1 : 0;
    block.selected = (di->itemState & pf::ODS_SELECTED) ? 1 : 0;
    block.dc = di->hDC;
    block.rect[0] = di->rcItem.left;
    block.rect[1] = di->rcItem.top;
    block.rect[2] = di->rcItem.right;
    block.rect[3] = di->rcItem.bottom;
    block.data = di->itemData;
    block.text = text;
    text[0] = 0;
    if (list) {
        pf::UINT len_msg = di->CtlType == pf::ODT_LISTBOX ? pf::LB_GETTEXTLEN : pf::CB_GETLBTEXTLEN;
        pf::UINT get_msg = di->CtlType == pf::ODT_LISTBOX ? pf::LB_GETTEXT : pf::CB_GETLBTEXT;
        pf::LRESULT n = pf::SendMessage(di->hwndItem, len_msg, di->itemID, 0);
        // The length is asked for first because the get message takes no buffer size. 255
        // characters still fit with their terminator; a longer text, or an error answer of -1,
        // leaves the text empty and the length 0.
        if (n >= 0 && n < 256) {
            pf::SendMessage(di->hwndItem, get_msg, di->itemID, reinterpret_cast<pf::LPARAM>(text));
            block.length = static_cast<int32_t>(n);
        }
    }
    // A change of focus alone does not redraw the item; it is dealt with below.
    if (di->itemAction & (pf::ODA_DRAWENTIRE | pf::ODA_SELECT)) {
        DialogMessage m{};
        m.item = static_cast<int32_t>(di->CtlID);
        m.notify = DLGN_DRAW;
        m.pointer = &block;
        send_to(d, DLGM_COMMAND, m);
    }
    // Combo boxes and buttons leave the focus mark to the callback, which finds the device context
    // in the pointer field. For list boxes the frame is drawn here.
    if (di->CtlType != pf::ODT_LISTBOX) {
        DialogMessage m{};
        m.item = static_cast<int32_t>(di->CtlID);
        m.notify = (di->itemState & pf::ODS_FOCUS) ? DLGN_FOCUS : DLGN_UNFOCUS;
        m.pointer = reinterpret_cast<void*>(static_cast<uintptr_t>(di->hDC));
        send_to(d, DLGM_COMMAND, m);
    } else if (di->itemState & pf::ODS_FOCUS) {
        pf::FrameRect(di->hDC, &di->rcItem, pf::GetSysColorBrush(pf::COLOR_WINDOWTEXT));
    }
}

// Sends a message unless another guarded one for this dialog is still running. A callback that
// moves or resizes its own window causes a new WM_MOVE or WM_SIZE at once, which would otherwise
// recurse. Both messages share the one guard, so a resize made while handling a move is not
// reported.
int guarded(pf::HWND d, int code, DialogMessage& m) {
    DlgRecord* r = record_of(d);
    if (!r || r->guard) {
        release(r);
        return 0;
    }
    r->guard = 1;
    release(r);
    int answer = send_to(d, code, m);
    // Looked up again because the callback may have destroyed the dialog, and the old pointer with
    // it.
    if ((r = record_of(d))) {
        r->guard = 0;
        release(r);
    }
    return answer;
}

// WM_CREATE: the data block and the user area are set up before the
// dialog exists for anyone else.
bool on_create(pf::HWND d) {
    // There is no record yet, so these messages are filled in by hand and sent with dlg_send
    // instead of send_to.
    DialogMessage m{};
    m.kind = static_cast<int16_t>(g_creating_kind);
    m.dialog = d;
    // A non-zero answer promises data, so a null pointer then fails the creation. An answer of 0
    // allows a dialog without data.
    if (dlg_send(DLGM_DATA, &m) != 0 && !m.pointer) return false;
    void* data = m.pointer;
    DialogMessage size{};
    size.kind = static_cast<int16_t>(g_creating_kind);
    size.dialog = d;
    int user = std::max(dlg_send(DLGM_USER_SIZE, &size), 0);
    // Record and user area are one zeroed block, so context, items, guard and the user area all
    // start at 0.
    MemHandle h = mem_alloc(static_cast<int32_t>(sizeof(DlgRecord)) + user, MEM_MOVEABLE | MEM_ZEROINIT);
    if (!h) {
        // No record exists to take ownership, so the data is freed here.
        if (data) mem_free_ptr(data);
        return false;
    }
    auto* r = static_cast<DlgRecord*>(mem_lock(h));
    r->self = h;
    r->user_size = static_cast<uint32_t>(user);
    r->kind = static_cast<int16_t>(g_creating_kind);
    r->data = data;
    pf::SetWindowLong(d, kRecordOffset, static_cast<pf::LONG>(h));
    return true;   // stays locked for the window's lifetime
}

void on_nc_destroy(pf::HWND d) {
    MemHandle h = static_cast<MemHandle>(pf::GetWindowLong(d, kRecordOffset));
    // Zero when on_create failed or the block is already gone.
    if (!h) return;
    auto* r = static_cast<DlgRecord*>(mem_lock(h));
    if (r->data) mem_free_ptr(r->data);
    // Usually freed by closing_messages already; this catches windows destroyed without it.
    if (r->items) tagl_free(r->items);
    // Two unlocks: one for the lock just taken, one for the lock held since on_create.
    mem_unlock(h);
    mem_unlock(h);
    mem_free(h);
    // Lets record_of answer null for any message still to come.
    pf::SetWindowLong(d, kRecordOffset, 0);
}

// Framework handling shared by both classes; true when the message is done.
bool framework_message(pf::HWND d, pf::UINT msg, pf::WPARAM wp, pf::LPARAM lp, pf::LRESULT* out) {
    *out = 0;
    switch (msg) {
    case pf::WM_CREATE:
        // An answer of -1 to WM_CREATE makes the window's creation fail.
        if (!on_create(d)) *out = -1;
        return true;
    case pf::WM_MOVE: {
        // Moves before dlg_open has registered the window are not reported. Later ones are given
        // in the main window's client coordinates, and default handling still follows.
        if (!wnd_get_kind(d)) return false;
        pf::RECT w{};
        pf::GetWindowRect(d, &w);
        pf::POINT p{w.left, w.top};
        if (pf::HWND main = main_window()) pf::ScreenToClient(main, &p);
        DialogMessage m{};
        m.first = p.x;
        m.second = p.y;
        guarded(d, DLGM_MOVE, m);
        return false;
    }
    case pf::WM_SIZE: {
        DialogMessage m{};
        m.first = pf::LOWORD(static_cast<uintptr_t>(lp));
        m.second = pf::HIWORD(static_cast<uintptr_t>(lp));
        m.value = wp == pf::SIZE_MAXIMIZED ? 1 : 0;
        guarded(d, DLGM_SIZE, m);
        return false;
    }
    case pf::WM_GETMINMAXINFO: {
        auto* mm = reinterpret_cast<pf::MINMAXINFO*>(lp);
        if (!mm) return false;
        // The callback edits these copies in place through the pointer. If it leaves them alone,
        // the system's proposed sizes go back unchanged.
        int32_t max_size[2] = {mm->ptMaxSize.x, mm->ptMaxSize.y};
        int32_t min_track[2] = {mm->ptMinTrackSize.x, mm->ptMinTrackSize.y};
        DialogMessage m{};
        m.pointer = max_size;
        send_to(d, DLGM_MAX_SIZE, m);
        DialogMessage n{};
        n.pointer = min_track;
        send_to(d, DLGM_MIN_TRACK, n);
        mm->ptMaxSize = pf::POINT{max_size[0], max_size[1]};
        mm->ptMinTrackSize = pf::POINT{min_track[0], min_track[1]};
        return true;
    }
    case pf::WM_CLOSE: {
        DialogMessage m{};
        // Closing is left to the callback: the message counts as done, so the default procedure
        // never sees it.
        send_to(d, DLGM_CLOSE, m);
        return true;
    }
    case pf::WM_DRAWITEM:
        on_draw_item(d, reinterpret_cast<const pf::DRAWITEMSTRUCT*>(lp));
        *out = 1;
        return true;
    case pf::WM_MEASUREITEM: {
        auto* mi = reinterpret_cast<pf::MEASUREITEMSTRUCT*>(lp);
        if (!mi) return false;
        DialogMessage m{};
        m.item = static_cast<int32_t>(mi->CtlID);
        m.notify = DLGN_MEASURE;
        int h = send_to(d, DLGM_COMMAND, m);
        // An answer of 0 or less keeps the height already in the structure.
        if (h > 0) mi->itemHeight = static_cast<pf::UINT>(h);
        *out = 1;
        return true;
    }
    case pf::WM_LBUTTONDOWN:
    case pf::WM_LBUTTONUP:
    case pf::WM_MOUSEMOVE: {
        DialogMessage m{};
        m.first = pf::GET_X_LPARAM(lp);
        m.second = pf::GET_Y_LPARAM(lp);
        // Keeps only the left, right and middle button bits. A left press with Shift, 0x05, is
        // passed on as 1.
        m.value = static_cast<int32_t>(wp & 0x13);
        send_to(d, msg == pf::WM_LBUTTONDOWN ? DLGM_BUTTON_DOWN : msg == pf::WM_LBUTTONUP ? DLGM_BUTTON_UP : DLGM_MOUSE_MOVE, m);
        return true;
    }
    case pf::WM_INITDIALOG:
        dlg_apply_dbcs_font(d);
        return false;
    case pf::WM_NCDESTROY:
        on_nc_destroy(d);
        release_dbcs_font(d);
        return false;
    case pf::WM_COMMAND:
        on_command(d, wp, lp);
        return true;
    default:
        return false;
    }
}

pf::LRESULT modal_proc(pf::HWND d, pf::UINT msg, pf::WPARAM wp, pf::LPARAM lp) {
    pf::LRESULT r = 0;
    if (framework_message(d, msg, wp, lp, &r)) return r;
    return pf::DefDlgProc(d, msg, wp, lp);
}

pf::LRESULT woid_proc(pf::HWND d, pf::UINT msg, pf::WPARAM wp, pf::LPARAM lp) {
    pf::LRESULT frame = 0;
    // A message the frame code claims stops here, before the activation tracking below.
    if (wdd_handle_frame(d, msg, wp, lp, &frame)) return frame;
    if (msg == pf::WM_ACTIVATE) {
        bool on = pf::LOWORD(wp) != 0;
        // g_active is cleared only if it still names this dialog, so a late deactivation cannot
        // wipe out another dialog's entry.
        if (on) g_active = d;
        else if (g_active == d) g_active = 0;
        send_simple(d, DLGM_ACTIVATE, 0, 0, on ? 1 : 0);
    }
    pf::LRESULT r = 0;
    if (framework_message(d, msg, wp, lp, &r)) return r;
    switch (msg) {
    case pf::WM_NCACTIVATE:
        if (wp == 0 && util_is_nt()) return 1;   // the caption keeps its active look
        break;
    case pf::WM_ACTIVATEAPP:
        // Coming back to the program shows the dialog without activating it. Only off NT is it
        // hidden when the program loses activation.
        if (wp) pf::ShowWindow(d, pf::SW_SHOWNA);
        else if (!util_is_nt()) pf::ShowWindow(d, pf::SW_HIDE);
        break;
    case pf::WM_NCCREATE:
        pf::SetProp(d, "Windoid", 1);
        break;
    case pf::WM_DESTROY:
        if (g_active == d) g_active = 0;
        if (!util_is_nt()) pf::ShowWindow(d, pf::SW_HIDE);
        break;
    case pf::WM_NCDESTROY:
        pf::RemoveProp(d, "Windoid");
        break;
    default:
        break;
    }
    return pf::DefDlgProc(d, msg, wp, lp);
}

// Answering true to WM_INITDIALOG lets the system set the first focus. Everything else is handled
// in the class procedures.
intptr_t framework_dialog_proc(pf::HWND, pf::UINT msg, pf::WPARAM, pf::LPARAM) { return msg == pf::WM_INITDIALOG; }

// Set-up after creation; false when it failed.
bool set_up(pf::HWND d, int kind, uint32_t context, const pf::POINT* position, uint32_t flag) {
    // Sends placing, DLGM_CREATE, DLGM_TABS, DLGM_INIT and DLGM_READY in that order and stops at
    // the first refusal of the middle three. A refused DLGM_CREATE sends nothing more, while a
    // refused DLGM_TABS or DLGM_INIT is followed by DLGM_FAILED.
    DlgRecord* r = record_of(d);
    if (!r) return false;
    r->context = context;
    r->flag = flag;
    r->items = tagl_create();
    bool have_items = r->items != 0;
    release(r);
    if (!have_items) return false;
    if (position) send_simple(d, DLGM_PLACE, position->x, position->y);
    else send_simple(d, DLGM_PLACE_DEFAULT);
    bool ok = send_simple(d, DLGM_CREATE) != 0;
    if (ok) {
        DialogMessage m = message_for(d);
        m.item = 0;
        m.value = kind;
        ok = dlg_send(DLGM_TABS, &m) != 0 && send_simple(d, DLGM_INIT) != 0;
        if (ok) send_simple(d, DLGM_READY);
        else send_simple(d, DLGM_FAILED);
    }
    // The record is fetched again since a callback may have closed the dialog meanwhile. The list
    // is zeroed after freeing so that on_nc_destroy does not free it twice.
    if (!ok && (r = record_of(d))) {
        tagl_free(r->items);
        r->items = 0;
        release(r);
    }
    return ok;
}

// Destroying: others enabled again, then out of the registry and gone (the
// focus of the main window's children moves on if it was here).
void destroy(pf::HWND d) {
    // Must come before the window goes: both the question to the callback and the walk through the
    // z-order need a live dialog.
    if (send_simple(d, DLGM_KEEP_OTHERS) == 0) set_others_enabled(d, true);
    wnd_destroy_registered(d);
}

MainModeless modeless() {
    pf::HWND d = dlg_active();
    // The second value is 1 only when a dialog is active and its callback answers 0 to
    // DLGM_KEEP_TAB.
    return MainModeless{d, d && send_simple(d, DLGM_KEEP_TAB) == 0 ? 1 : 0};
}

}  // namespace

void dlg_set_callback(int kind, DlgCallback fn) {
    // Kinds outside the framework's range are ignored; a null function removes the callback.
    if (is_framework_kind(kind)) g_callbacks[kind - DLG_KIND_FIRST] = fn;
}

void dlg_set_main_window(pf::HWND main) { g_main = main; }

int dlg_register_classes() {
    pf::WNDCLASS probe;
    // This class is registered last, so finding it means both are in place.
    if (pf::GetClassInfo(0, kWoidClass, &probe)) return 1;
    pf::ui_register_classes();
    for (const char* name : {kModalClass, kWoidClass}) {
        pf::WNDCLASS wc;
        wc.style = pf::CS_DBLCLKS;
        // Comparing pointers is enough, since the loop runs over these same two constants.
        wc.lpfnWndProc = name == kModalClass ? modal_proc : woid_proc;
        wc.cbWndExtra = kExtraBytes;
        wc.hCursor = 32512;   // the arrow
        wc.hbrBackground = pf::COLOR_WINDOW + 1;
        wc.lpszClassName = name;
        if (!pf::RegisterClass(&wc)) return 0;
    }
    main_set_modeless_fn(modeless);
    return 1;
}

int dlg_send(int code, DialogMessage* m) {
    // A null message, a foreign kind and a kind without a callback all give 0, which a caller
    // cannot tell from a callback's own 0.
    if (!m || !is_framework_kind(m->kind)) return 0;
    DlgCallback fn = g_callbacks[m->kind - DLG_KIND_FIRST];
    return fn ? fn(code, m) : 0;
}

void dlg_broadcast(int code, DialogMessage* m) {
    for (int kind = DLG_KIND_FIRST; kind <= DLG_KIND_LAST; ++kind) {
        // One window per kind is reached. Kind, dialog and context are rewritten for each, but the
        // other fields are shared, so what one callback changes the next one sees.
        pf::HWND w = wnd_find_by_kind(static_cast<uint16_t>(kind));
        if (!w || !pf::IsWindow(w)) continue;
        m->kind = static_cast<int16_t>(kind);
        m->dialog = w;
        m->context = wnd_get_data(w);
        dlg_send(code, m);
    }
}

pf::HWND dlg_open(int kind, uint32_t context, const pf::POINT* position, uint32_t flag) {
    g_creating_kind = kind;
    // With the Windows 95 look, framework kind k loads template k + 3000. The window is still
    // registered under k.
    int tmpl = (util_use_win95_ui() && is_framework_kind(kind)) ? kind + 3000 : kind;
    pf::HWND d = pf::CreateDialogParam(0, pf::MAKEINTRESOURCE(tmpl), main_window(), framework_dialog_proc, 0);
    g_creating_kind = 0;
    // A window without a record cannot be driven by the framework, so it is removed again and
    // counts as a failed open.
    if (!d || !has_record(d)) {
        if (d) pf::DestroyWindow(d);
        msg_alert(9, 1);
        return 0;
    }
    // Has to precede the broadcast and set_up, so that the new dialog can be found by its kind.
    wnd_register(d, static_cast<uint16_t>(kind), context);
    // With no SWP_NOZORDER, the 0 means the top of the z-order. set_others_enabled relies on this,
    // as it only walks the windows below.
    pf::SetWindowPos(d, 0, 0, 0, 0, 0, pf::SWP_NOMOVE | pf::SWP_NOSIZE | pf::SWP_NOACTIVATE);
    pf::EnableWindow(d, pf::TRUE);
    if (send_simple(d, DLGM_KEEP_OTHERS) == 0) set_others_enabled(d, false);
    DialogMessage opened{};
    // 1 announces an opening and 0 a closing. The new dialog is registered by now, so it receives
    // this too, ahead of its own set-up messages.
    opened.value = 1;
    dlg_broadcast(DLGM_OTHER_OPENED, &opened);
    if (!set_up(d, kind, context, position, flag)) {
        destroy(d);
        // Balances the opening already announced to the other dialogs.
        DialogMessage closed{};
        dlg_broadcast(DLGM_OTHER_OPENED, &closed);
        msg_alert(9, 2);
        return 0;
    }
    pf::ShowWindow(d, pf::SW_SHOW);
    send_simple(d, DLGM_SHOWN);
    return d;
}

namespace {

// Messages 3, 9 and 4 of a closing dialog, and its item list freed.
void closing_messages(pf::HWND d, int item, int cancel) {
    // Taking the focus away from an edit field makes it send its DLGN_UNFOCUS now, so the callback
    // gets it before the closing messages.
    if (pf::HWND ctl = pf::GetDlgItem(d, item)) pf::SetFocus(ctl);
    DialogMessage m = message_for(d);
    m.item = item;
    // Sent only when cancelling through item 2. The answer is not looked at, so a callback cannot
    // stop the closing here.
    if (cancel && item == 2) dlg_send(DLGM_CANCEL, &m);
    dlg_send(DLGM_CLOSING, &m);
    // Sent at every close, not only after a failed set-up, so a callback's handler for it must
    // suit both cases.
    dlg_send(DLGM_FAILED, &m);
    if (DlgRecord* r = record_of(d)) {
        if (r->items) tagl_free(r->items);
        r->items = 0;
        release(r);
    }
}

}  // namespace

void dlg_close(pf::HWND d, int item, int cancel) {
    // Closing a dialog that is already gone does nothing and announces nothing.
    if (!has_record(d)) return;
    closing_messages(d, item, cancel);
    destroy(d);
    DialogMessage closed{};
    dlg_broadcast(DLGM_OTHER_OPENED, &closed);
}

void dlg_end_modal(pf::HWND d, int item, intptr_t result, int cancel) {
    closing_messages(d, item, cancel);
    // The result becomes the return value of dlg_run_modal.
    pf::EndDialog(d, result);
}

int dlg_default_proc(int code, DialogMessage* m) {
    // Expects a non-null message with its dialog filled in; unlike dlg_send, nothing is checked
    // here.
    pf::HWND d = m->dialog;
    switch (code) {
    case DLGM_PLACE: {
        pf::HWND main = main_window();
        if (!main) return 0;
        pf::RECT area{}, w{};
        pf::GetClientRect(main, &area);
        pf::GetWindowRect(d, &w);
        int width = w.right - w.left, height = w.bottom - w.top;
        // The least move that keeps it inside; its left and top win when it is larger.
        int x = std::max(std::min(m->first, area.right - width), area.left);
        // With a client height of 480 and a dialog 100 high, a wanted 450 becomes 380. A dialog
        // 600 high gives -120, which the outer max raises to 0.
        int y = std::max(std::min(m->second, area.bottom - height), area.top);
        pf::POINT p{x, y};
        pf::ClientToScreen(main, &p);
        pf::SetWindowPos(d, 0, p.x, p.y, 0, 0, pf::SWP_NOSIZE | pf::SWP_NOZORDER | pf::SWP_NOACTIVATE);
        return 0;
    }
    case DLGM_PLACE_DEFAULT: {
        pf::HWND main = main_window();
        if (!main) return 0;
        pf::RECT area{}, w{};
        pf::GetClientRect(main, &area);
        pf::GetWindowRect(d, &w);
        // The top right corner with a margin of 4: in a client area 640 wide, a dialog 200 wide
        // goes to 436, 4. It is sent on as DLGM_PLACE so that the kind's own callback can still
        // adjust it.
        m->first = area.right - 4 - (w.right - w.left);
        m->second = area.top + 4;
        dlg_send(DLGM_PLACE, m);
        return 0;
    }
    case DLGM_CREATE:
    case DLGM_CANCEL:
    case DLGM_CONFIRM:
    case DLGM_INIT2:
        return 1;
    case DLGM_INIT: {
        // DLGM_INIT2 works on a copy, and its answer decides whether DLGM_INIT succeeds.
        DialogMessage n = *m;
        return dlg_send(DLGM_INIT2, &n);
    }
    case DLGM_TABS:
        // A dialog with control 500 gets 0, which set_up treats as a refusal, so its callback has
        // to answer DLGM_TABS itself.
        return pf::GetDlgItem(d, 500) ? 0 : 1;
    case DLGM_COMMAND: {
        // Only items 1 and 2 end a dialog; a modal one returns the item number as its result.
        if (m->item != 1 && m->item != 2) return 0;
        char cls[32] = {};
        pf::GetClassName(d, cls, sizeof cls);
        if (strcasecmp(cls, kModalClass) == 0) dlg_end_modal(d, m->item, m->item, m->item == 2);
        else dlg_close(d, m->item, m->item == 2);
        return 0;
    }
    case DLGM_CLOSE: {
        DialogMessage n = *m;
        n.notify = DLGN_CLICK;
        // Closing the window acts as a click on item 1 while that is enabled, and confirmation may
        // refuse it. Otherwise it acts as item 2, with no confirmation.
        if (dlg_is_item_enabled(d, 1)) {
            n.item = 1;
            if (!dlg_send(DLGM_CONFIRM, &n)) return 0;
        } else {
            n.item = 2;
        }
        dlg_send(DLGM_COMMAND, &n);
        return 0;
    }
    default:
        return 0;
    }
}

// The window test keeps a stale handle from being returned.
pf::HWND dlg_active() { return pf::IsWindow(g_active) ? g_active : 0; }

intptr_t dlg_run_modal(int template_id, pf::HWND owner, pf::DLGPROC proc, uint32_t data) {
    // Set first because DialogBoxParam returns only when the dialog has ended, and the hook needs
    // the number during WM_INITDIALOG.
    g_modal_template = template_id;
    return pf::DialogBoxParam(0, pf::MAKEINTRESOURCE(template_id), owner ? owner : main_window(), proc,
                              static_cast<pf::LPARAM>(data));
}

void dlg_registry_hook(pf::HWND d, pf::UINT msg, pf::WPARAM, pf::LPARAM lp) {
    // lp is the data given to dlg_run_modal; it becomes the window's context in the registry.
    if (msg == pf::WM_INITDIALOG) wnd_register(d, static_cast<uint16_t>(g_modal_template), static_cast<uint32_t>(lp));
    else if (msg == pf::WM_DESTROY) {
        wnd_unregister(d);
        release_dbcs_font(d);
    }
}

void dlg_apply_dbcs_font(pf::HWND d) {
    // Only double-byte code pages get a font of their own, and language 'J' keeps the template's.
    if (!str_is_dbcs_code_page() || str_language == 'J') return;
    pf::LOGFONTA lf;
    pf::GetObject(pf::GetStockObject(pf::ANSI_VAR_FONT), sizeof lf, &lf);
    // A negative height asks for a character height of 12 instead of a cell height. The empty face
    // name leaves the choice of face to the character set and the other attributes.
    lf.lfHeight = -12;
    lf.lfWidth = 0;
    lf.lfFaceName[0] = 0;
    if (lf.lfCharSet == 0) lf.lfCharSet = static_cast<pf::BYTE>(str_system_font_charset());
    pf::HFONT font = pf::CreateFontIndirect(&lf);
    if (!font) return;
    // The property holds a single font, so an earlier one must be deleted before it is replaced or
    // it would leak.
    release_dbcs_font(d);
    pf::SetProp(d, kFontProp, font);
    pf::SendMessage(d, pf::WM_SETFONT, font, 0);
    for (pf::HWND c = pf::GetWindow(d, pf::GW_CHILD); c; c = pf::GetWindow(c, pf::GW_HWNDNEXT))
        pf::SendMessage(c, pf::WM_SETFONT, font, 0);
}

void* dlg_get_user_area(pf::HWND d) {
    DlgRecord* r = record_of(d);
    if (!r) return nullptr;
    // The user area starts right behind the record; a dialog that asked for none gets null.
    void* area = r->user_size ? static_cast<void*>(r + 1) : nullptr;
    release(r);   // the block stays locked for the window's lifetime
    return area;
}

uint32_t dlg_get_context(pf::HWND d) {
    DlgRecord* r = record_of(d);
    // 0 stands both for a window without a record and for a context that is 0.
    uint32_t c = r ? r->context : 0;
    release(r);
    return c;
}

void dlg_reset() {
    // Forgets the callbacks and handles only; open dialogs and the registered classes stay as they
    // are.
    for (auto& fn : g_callbacks) fn = nullptr;
    g_main = 0;
    g_active = 0;
    g_creating_kind = 0;
    g_modal_template = 0;
}
