// Shared pieces of the controls: per-control state, notifications, fonts,
// and the record of modal runs for the headless hook.
#include <strings.h>

#include <cstring>
#include <map>

#include "platform/backend/backend.h"
#include "platform/backend/inscript.h"
#include "platform/gdi/text.h"
#include "platform/ui/uiint.h"

namespace pf {
namespace {

// State by control handle. An entry appears at the first ui_ctl call and stays until
// ui_ctl_forget.
std::map<HWND, CtlState> g_ctls;
UiModalHook g_hook = nullptr;
void* g_hook_data = nullptr;
std::vector<UiShown> g_shown;

}  // namespace

// Creates a default state for a handle not seen before. The reference stays valid while other
// controls are added, but not past ui_ctl_forget for this one.
CtlState& ui_ctl(HWND ctl) { return g_ctls[ctl]; }

void ui_ctl_forget(HWND ctl) { g_ctls.erase(ctl); }

// Sent rather than posted, so the parent has handled the notification before this returns. The
// control's id is in the low word of wParam, the code in the high word. A control without a parent
// notifies nobody.
void ui_notify(HWND ctl, UINT code) {
    HWND parent = GetParent(ctl);
    if (parent) SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(ctl), static_cast<int>(code)), ctl);
}

bool ui_is_class(HWND hwnd, const char* cls) {
    char name[64] = {};
    GetClassName(hwnd, name, sizeof name);
    return strcasecmp(name, cls) == 0;
}

// The platform's rule for dialog base units: the average width of the 52
// letters, rounded, and the font's cell height.
void ui_font_units(HFONT font, int* avg_width, int* height) {
    HDC dc = CreateCompatibleDC(0);
    HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT));
    TEXTMETRICA tm;
    SIZE letters{};
    const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // A failed measurement falls back to 8 by 16. Otherwise the width over 26 is twice the
    // average, and adding 1 before halving rounds it: 390 pixels give 15, then 8.
    bool ok = GetTextMetrics(dc, &tm) && GetTextExtentPoint32(dc, abc, 52, &letters);
    SelectObject(dc, old);
    DeleteDC(dc);
    *avg_width = ok ? (letters.cx / 26 + 1) / 2 : 8;
    *height = ok ? tm.tmHeight : 16;
    if (*avg_width <= 0) *avg_width = 1;
    if (*height <= 0) *height = 1;
}

HFONT ui_create_dialog_font(const char* face, int points) {
    LOGFONTA lf;
    HDC dc = CreateCompatibleDC(0);
    int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    DeleteDC(dc);
    // Points to pixels, rounded by the added 36 (half of 72): 8 points at 96 dpi are 804 / 72 =
    // 11. The minus sign asks for a character height instead of a cell height.
    lf.lfHeight = -((points * (dpi > 0 ? dpi : 96) + 36) / 72);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::strncpy(lf.lfFaceName, face ? face : "", sizeof lf.lfFaceName - 1);
    return CreateFontIndirect(&lf);
}

HFONT ui_font_of(HWND ctl) {
    HFONT f = static_cast<HFONT>(SendMessage(ctl, WM_GETFONT, 0, 0));
    return f ? f : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

// The font is put back afterwards, but the transparent background mode and the text colour stay
// set on dc. The result is DrawText's.
int ui_draw_text(HWND ctl, HDC dc, const char* text, RECT* r, UINT format, COLORREF colour) {
    HGDIOBJ old = SelectObject(dc, ui_font_of(ctl));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    int h = DrawText(dc, text, -1, r, format);
    SelectObject(dc, old);
    return h;
}

std::string ui_text_of(HWND w) {
    int n = GetWindowTextLength(w);
    std::string s(static_cast<size_t>(n) + 1, '\0');
    GetWindowText(w, s.data(), n + 1);
    // Cuts the string at its first NUL, since the text fetched may be shorter than the length
    // reported.
    s.resize(std::strlen(s.c_str()));
    return s;
}

// The first item with the id wins; an unknown id and an item without text both give an empty
// string.
std::string UiShown::item_text(int id) const {
    for (const UiShownItem& it : items)
        if (it.id == id) return it.text;
    return {};
}

void ui_set_modal_hook(UiModalHook hook, void* data) {
    g_hook = hook;
    g_hook_data = data;
}

const std::vector<UiShown>& ui_shown() { return g_shown; }

void ui_clear_shown() { g_shown.clear(); }

// Takes a snapshot of the caption and the direct children in sibling order. Later changes to the
// dialog do not reach it, and texts are cut to the buffer, 1023 bytes.
UiShown ui_describe(HWND dlg, int template_id, bool message_box) {
    UiShown s;
    s.template_id = template_id;
    s.message_box = message_box;
    char buf[1024] = {};
    GetWindowText(dlg, buf, sizeof buf);
    s.caption = buf;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        UiShownItem it;
        it.id = GetDlgCtrlID(c);
        char cls[64] = {};
        GetClassName(c, cls, sizeof cls);
        it.cls = cls;
        // Cleared so that a control whose text cannot be read does not show the previous one's.
        buf[0] = 0;
        GetWindowText(c, buf, sizeof buf);
        it.text = buf;
        it.visible = IsWindowVisible(c);
        s.items.push_back(it);
    }
    return s;
}

void ui_record_shown(const UiShown& shown) { g_shown.push_back(shown); }

void ui_answer_modal(HWND dlg, UiShown& shown) {
    // Recorded before the hook runs, so the entry already exists when an answer comes.
    ui_record_shown(shown);
    if (g_hook) g_hook(dlg, shown, g_hook_data);
    // Headless, nobody could answer: cancelled at once, unless an input
    // script still has lines to play, which answer it as a user would.
    else if (backend_headless() && inscript_wait_ms() < 0) EndDialog(dlg, IDCANCEL);
}

// Fills in the newest record; after ui_clear_shown there is none and the result is dropped.
void ui_record_result(intptr_t result) {
    if (!g_shown.empty()) g_shown.back().result = result;
}

}  // namespace pf
