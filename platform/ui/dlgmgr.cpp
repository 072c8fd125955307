// Dialogs: creation from templates, the modal run, EndDialog and the
// default dialog procedure.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/uiint.h"
#include "resources/res.h"

namespace pf {
namespace {

constexpr const char* kDialogClass = "#32770";
constexpr int kDialogExtra = 30;

std::map<HWND, std::unique_ptr<DlgState>> g_dialogs;
std::vector<HWND> g_modals;   // the modal loops running, outermost first
DlgState* g_creating = nullptr;   // attached at the first message of a new dialog
bool g_registered = false;
void (*g_before_modal)() = nullptr;

// Dialog units to pixels.
int du_x(const DlgState& s, int v) { return v * s.unit_x / 4; }
int du_y(const DlgState& s, int v) { return v * s.unit_y / 8; }

DlgState* attach(HWND dlg) {
    auto it = g_dialogs.find(dlg);
    if (it != g_dialogs.end()) return it->second.get();
    if (!g_creating) return nullptr;
    DlgState* s = g_creating;
    g_creating = nullptr;
    g_dialogs[dlg].reset(s);
    return s;
}

// Messages whose answer is the dialog procedure's own return value.
bool returns_directly(UINT msg) {
    return msg == WM_INITDIALOG || msg == WM_CTLCOLORDLG || (msg >= 0x132 && msg <= 0x138);
}

// A control class name in a template: the standard ones by their names.
std::string item_class(const std::string& cls) { return cls.empty() ? "static" : cls; }

HWND create_items(HWND dlg, const DlgTemplate& t, DlgState& s) {
    HWND first = 0;
    for (const DlgItemTemplate& it : t.items) {
        HWND ctl = CreateWindowEx(it.exstyle, item_class(it.cls).c_str(), it.text.c_str(), it.style,
                                  du_x(s, it.x), du_y(s, it.y), du_x(s, it.cx), du_y(s, it.cy), dlg,
                                  static_cast<HMENU>(it.id), 0, nullptr);
        if (!ctl) return 0;
        if (s.font) SendMessage(ctl, WM_SETFONT, s.font, 0);
        if (!first) first = ctl;
        if ((it.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && strcasecmp(it.cls.c_str(), "button") == 0)
            s.def_id = it.id;
    }
    return first ? first : dlg;
}

HWND create_dialog(const DlgTemplate& t, int template_id, HWND owner, DLGPROC proc, LPARAM param) {
    ui_register_classes();
    auto state = std::make_unique<DlgState>();
    state->proc = proc;
    state->param = param;
    state->template_id = template_id;
    // A template with a font gets it made; sizes are in its units.
    if (t.points > 0) state->font = state->own_font = ui_create_dialog_font(t.face.c_str(), t.points);
    int avg = 0, height = 0;
    ui_font_units(state->font, &avg, &height);
    state->unit_x = avg;
    state->unit_y = height;
    RECT r{0, 0, du_x(*state, t.cx), du_y(*state, t.cy)};
    DWORD style = t.style & ~WS_VISIBLE;
    AdjustWindowRectEx(&r, style, FALSE, t.exstyle);
    POINT at{du_x(*state, t.x), du_y(*state, t.y)};
    if (owner) ClientToScreen(owner, &at);
    HFONT font = state->font;
    DlgState* raw = state.release();
    g_creating = raw;
    HWND dlg = CreateWindowEx(t.exstyle, t.cls.empty() ? kDialogClass : t.cls.c_str(), t.caption.c_str(),
                              style, at.x, at.y, r.right - r.left, r.bottom - r.top, owner, 0, 0, nullptr);
    if (g_creating == raw) {   // the window never reached the dialog procedure
        g_creating = nullptr;
        if (dlg) g_dialogs[dlg].reset(raw);
        else delete raw;
    }
    if (!dlg) {
        if (font) DeleteObject(font);
        return 0;
    }
    DlgState* s = ui_dialog(dlg);
    HWND focus = create_items(dlg, t, *s);
    if (!focus) {
        DestroyWindow(dlg);
        return 0;
    }
    HWND first_tab = GetNextDlgTabItem(dlg, 0, FALSE);
    if (SendMessage(dlg, WM_INITDIALOG, first_tab, param) && first_tab) {
        SetFocus(first_tab);
        if (DlgState* st = ui_dialog(dlg)) st->last_focus = first_tab;
    }
    // The procedure may have put the focus somewhere itself.
    if (DlgState* st = ui_dialog(dlg); st && IsChild(dlg, GetFocus())) st->last_focus = GetFocus();
    if (!IsWindow(dlg)) return 0;
    if (t.style & WS_VISIBLE) ShowWindow(dlg, SW_SHOW);
    return dlg;
}

HWND create_from(const char* name, const uint8_t* bytes, size_t size, HWND owner, DLGPROC proc, LPARAM param) {
    int id = 0;
    if (!bytes) {
        if (!IS_INTRESOURCE(name)) return 0;
        id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
        const RcResource* res = rc_find_resource(RC_TYPE_DIALOG, static_cast<uint16_t>(id));
        if (!res) return 0;
        bytes = res->bytes;
        size = res->size;
    }
    DlgTemplate t;
    if (dlg_parse_template(bytes, size, &t) != 0) return 0;
    return create_dialog(t, id, owner, proc, param);
}

}  // namespace

// What a modal run holds while it runs: the windows it disabled (the
// owner's top-level window, and for a task-modal box every window of the
// program), and the active window and focus it found.  The windows are
// enabled again before the dialog goes off the screen, as a modal dialog
// does, so that activation passes back to the owner and not to no one.
struct ModalRun {
    std::vector<HWND> held;
    HWND was_active = 0;
    HWND had_focus = 0;
    bool ended = false;      // EndDialog's answer, kept here: a dialog
    intptr_t result = -1;    // destroyed in the loop takes its state along
};

namespace {

void hold(ModalRun& run, HWND w) {
    if (w && IsWindowEnabled(w)) {
        EnableWindow(w, FALSE);
        run.held.push_back(w);
    }
}

void release(ModalRun& run) {
    std::vector<HWND> held;
    held.swap(run.held);
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        if (IsWindow(*it)) EnableWindow(*it, TRUE);
}

// The window that was active before the run is active again, with the
// keyboard focus where it was, when they still take input.  A window
// inside another program's (a hosted player's) is never the active one:
// its focus is given back all the same.
void give_back(const ModalRun& run) {
    HWND a = run.was_active;
    if (a && IsWindow(a) && IsWindowEnabled(a) && GetActiveWindow() != a) SetActiveWindow(a);
    HWND f = run.had_focus, now = GetActiveWindow();
    if (!f || f == GetFocus() || !IsWindow(f) || !IsWindowEnabled(f)) return;
    if (!now || f == now || IsChild(now, f)) SetFocus(f);
}

}  // namespace

ModalBefore ui_modal_before() {
    ModalBefore b;
    b.active = GetActiveWindow();
    b.focus = GetFocus();
    return b;
}

intptr_t ui_run_modal(HWND dlg, HWND owner, bool message_box, const ModalBefore& before) {
    if (!dlg) {
        for (HWND w : before.held)
            if (IsWindow(w)) EnableWindow(w, TRUE);
        return -1;
    }
    ModalRun run;
    run.was_active = before.active;
    run.had_focus = before.focus;
    run.held = before.held;
    hold(run, owner ? GetAncestor(owner, GA_ROOT) : 0);
    struct Destroyer {
        HWND dlg;
        ModalRun& run;
        ~Destroyer() {
            g_modals.erase(std::remove(g_modals.begin(), g_modals.end(), dlg), g_modals.end());
            release(run);
            if (DlgState* s = ui_dialog(dlg)) s->run = nullptr;
            if (IsWindow(dlg)) DestroyWindow(dlg);
            give_back(run);
        }
    } destroyer{dlg, run};
    g_modals.push_back(dlg);
    DlgState* s = ui_dialog(dlg);
    if (!s) return -1;
    s->run = &run;
    if (s->ended) {   // ended already as it was made
        run.ended = true;
        run.result = s->result;
    }
    if (!run.ended) {
        ui_before_modal();
        ShowWindow(dlg, SW_SHOW);
        SetActiveWindow(dlg);
        if (!IsChild(dlg, GetFocus())) {
            HWND to = s->last_focus && IsChild(dlg, s->last_focus) ? s->last_focus : GetNextDlgTabItem(dlg, 0, FALSE);
            if (to) SetFocus(to);
        }
    }
    UiShown shown = ui_describe(dlg, s->template_id, message_box);
    // A run that is ending has no one left to answer: the dialog is
    // cancelled as it comes, or as soon as the end is heard.
    if (win_run_ending()) ui_record_shown(shown);
    else ui_answer_modal(dlg, shown);
    while (!run.ended && IsWindow(dlg)) {
        if (win_run_ending()) {
            EndDialog(dlg, IDCANCEL);
            break;
        }
        MSG m;
        if (!GetMessage(&m, 0, 0, 0)) {
            PostQuitMessage(static_cast<int>(m.wParam));   // the outer loop ends too
            run.result = -1;
            break;
        }
        if (!IsDialogMessage(dlg, &m)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
    ui_record_result(run.result);
    return run.result;
}



DlgState* ui_dialog(HWND dlg) {
    auto it = g_dialogs.find(dlg);
    return it == g_dialogs.end() ? nullptr : it->second.get();
}

void ui_register_classes() {
    if (g_registered) return;
    g_registered = true;
    struct {
        const char* name;
        WNDPROC proc;
    } const classes[] = {
        {"button", ui_button_proc},     {"static", ui_static_proc},       {"edit", ui_edit_proc},
        {"listbox", ui_listbox_proc},   {"combobox", ui_combobox_proc},   {"scrollbar", ui_scrollbar_proc},
    };
    for (const auto& c : classes) {
        WNDCLASS wc;
        wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
        wc.lpfnWndProc = c.proc;
        wc.hbrBackground = COLOR_BTNFACE + 1;
        wc.lpszClassName = c.name;
        RegisterClass(&wc);
    }
    WNDCLASS dc;
    dc.style = CS_DBLCLKS | CS_GLOBALCLASS;
    dc.lpfnWndProc = DefDlgProc;
    dc.cbWndExtra = kDialogExtra;
    dc.hbrBackground = COLOR_BTNFACE + 1;
    dc.lpszClassName = kDialogClass;
    RegisterClass(&dc);
}

void ui_reset() {
    g_dialogs.clear();
    g_modals.clear();
    g_creating = nullptr;
    g_registered = false;
}

HWND CreateDialogParam(HINSTANCE, const char* name, HWND owner, DLGPROC proc, LPARAM param) {
    return create_from(name, nullptr, 0, owner, proc, param);
}

HWND CreateDialogIndirectParam(HINSTANCE, const uint8_t* tmpl, size_t size, HWND owner, DLGPROC proc,
                               LPARAM param) {
    return tmpl ? create_from(nullptr, tmpl, size, owner, proc, param) : 0;
}

intptr_t DialogBoxParam(HINSTANCE, const char* name, HWND owner, DLGPROC proc, LPARAM param) {
    ModalBefore before = ui_modal_before();
    return ui_run_modal(create_from(name, nullptr, 0, owner, proc, param), owner, false, before);
}

intptr_t DialogBoxIndirectParam(HINSTANCE, const uint8_t* tmpl, size_t size, HWND owner, DLGPROC proc,
                                LPARAM param) {
    ModalBefore before = ui_modal_before();
    return ui_run_modal(tmpl ? create_from(nullptr, tmpl, size, owner, proc, param) : 0, owner, false, before);
}

void ui_set_before_modal(void (*hook)()) { g_before_modal = hook; }

void ui_before_modal() {
    if (g_before_modal) g_before_modal();
}

void ui_cancel_modals() {
    const std::vector<HWND> running = g_modals;
    for (auto it = running.rbegin(); it != running.rend(); ++it)
        if (DlgState* s = ui_dialog(*it); s && !s->ended) EndDialog(*it, IDCANCEL);
}

BOOL EndDialog(HWND dlg, intptr_t result) {
    DlgState* s = ui_dialog(dlg);
    if (!s) return FALSE;
    s->result = result;
    s->ended = true;
    // The owner takes input again before the dialog hides, so that the
    // activation the dialog gives up goes back to it.
    if (s->run) {
        s->run->ended = true;
        s->run->result = result;
        release(*s->run);
    }
    ShowWindow(dlg, SW_HIDE);
    PostMessage(dlg, WM_NULL, 0, 0);   // wakes the modal loop
    return TRUE;
}

namespace {

// A dialog's background is its face colour, or the brush its procedure
// gives for WM_CTLCOLORDLG; never its class brush.
LRESULT erase_background(HWND dlg, HDC hdc) {
    HDC own = hdc ? 0 : GetDC(dlg);
    HDC dc = hdc ? hdc : own;
    if (!dc) return 0;
    HBRUSH brush = static_cast<HBRUSH>(SendMessage(dlg, WM_CTLCOLORDLG, static_cast<WPARAM>(dc), static_cast<LPARAM>(dlg)));
    RECT r{};
    GetClientRect(dlg, &r);
    FillRect(dc, &r, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
    if (own) ReleaseDC(dlg, own);
    return 1;
}

}  // namespace

LRESULT DefDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    DlgState* s = attach(dlg);
    if (!s) return DefWindowProc(dlg, msg, wp, lp);
    if (s->proc) {
        s->msg_result = 0;
        intptr_t r = s->proc(dlg, msg, wp, lp);
        if (!(s = ui_dialog(dlg))) return r;   // destroyed by its own procedure
        if (r) return returns_directly(msg) ? r : s->msg_result;
    }
    switch (msg) {
    case WM_CLOSE:
        SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), GetDlgItem(dlg, IDCANCEL));
        return 0;
    case DM_GETDEFID:
        return s->def_id ? MAKELPARAM(s->def_id, DC_HASDEFID) : 0;
    case DM_SETDEFID:
        s->def_id = static_cast<int>(wp);
        return TRUE;
    case WM_GETFONT:
        return s->font;
    case WM_PAINT: {
        // Painting takes the update region and, when it asks for it, has
        // the background erased: without that a dialog shows whatever its
        // surface held, such as the frame it had before it was resized.
        PAINTSTRUCT ps;
        if (BeginPaint(dlg, &ps)) EndPaint(dlg, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return erase_background(dlg, static_cast<HDC>(wp));
    case WM_SETFONT:
        s->font = static_cast<HFONT>(wp);
        return 0;

    case WM_ACTIVATE:
        if (LOWORD(wp) == 0 && IsChild(dlg, GetFocus())) s->last_focus = GetFocus();
        return DefWindowProc(dlg, msg, wp, lp);
    case WM_SETFOCUS:
        if (s->last_focus && IsChild(dlg, s->last_focus)) SetFocus(s->last_focus);
        else if (HWND first = GetNextDlgTabItem(dlg, 0, FALSE)) SetFocus(first);
        return 0;
    case WM_NEXTDLGCTL: {
        HWND to = lp ? static_cast<HWND>(wp) : GetNextDlgTabItem(dlg, GetFocus(), wp != 0);
        if (to) SetFocus(to);
        return 0;
    }
    case WM_NCDESTROY: {
        LRESULT r = DefWindowProc(dlg, msg, wp, lp);
        HFONT font = s->own_font;
        g_dialogs.erase(dlg);
        if (font) DeleteObject(font);
        return r;
    }
    default:
        return DefWindowProc(dlg, msg, wp, lp);
    }
}

int dlg_template_id(HWND dlg) {
    DlgState* s = ui_dialog(dlg);
    return s ? s->template_id : 0;
}

void dlg_set_user(HWND dlg, LONG_PTR value) {
    if (DlgState* s = ui_dialog(dlg)) s->user = value;
}

LONG_PTR dlg_get_user(HWND dlg) {
    DlgState* s = ui_dialog(dlg);
    return s ? s->user : 0;
}

void dlg_set_msg_result(HWND dlg, LRESULT value) {
    if (DlgState* s = ui_dialog(dlg)) s->msg_result = value;
}

LONG GetDialogBaseUnits() {
    int avg = 0, height = 0;
    ui_font_units(0, &avg, &height);
    return static_cast<LONG>(MAKELPARAM(avg, height));
}

BOOL MapDialogRect(HWND dlg, RECT* r) {
    DlgState* s = ui_dialog(dlg);
    if (!s || !r) return FALSE;
    *r = RECT{du_x(*s, r->left), du_y(*s, r->top), du_x(*s, r->right), du_y(*s, r->bottom)};
    return TRUE;
}

}  // namespace pf
