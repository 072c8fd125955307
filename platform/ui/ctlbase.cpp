// Shared pieces of the controls: per-control state, notifications, fonts,
// and the record of modal runs for the headless hook.
#include <strings.h>

#include <cstring>
#include <map>

#include "platform/backend/backend.h"
#include "platform/ui/uiint.h"

namespace pf {
namespace {

std::map<HWND, CtlState> g_ctls;
UiModalHook g_hook = nullptr;
void* g_hook_data = nullptr;
std::vector<UiShown> g_shown;

}  // namespace

CtlState& ui_ctl(HWND ctl) { return g_ctls[ctl]; }

void ui_ctl_forget(HWND ctl) { g_ctls.erase(ctl); }

void ui_notify(HWND ctl, UINT code) {
    HWND parent = GetParent(ctl);
    if (parent) SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(ctl), static_cast<int>(code)), ctl);
}

bool ui_is_class(HWND hwnd, const char* cls) {
    char name[64] = {};
    GetClassName(hwnd, name, sizeof name);
    return strcasecmp(name, cls) == 0;
}

// The dialog font of 8 points: 6 pixels average width, 13 high.  Fonts
// given with WM_SETFONT are measured the same way until the text layer
// reports real metrics.
void ui_font_units(HFONT, int* avg_width, int* height) {
    *avg_width = 6;
    *height = 13;
}

int dlg_text_width(HWND ctl, const char* text) {
    if (!text) return 0;
    int avg = 0, height = 0;
    ui_font_units(ctl ? ui_ctl(ctl).font : 0, &avg, &height);
    int chars = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == '&' && p[1] != '&') continue;
        if (*p == '&') ++p;
        ++chars;
    }
    return chars * avg;
}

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
        buf[0] = 0;
        GetWindowText(c, buf, sizeof buf);
        it.text = buf;
        it.visible = IsWindowVisible(c);
        s.items.push_back(it);
    }
    return s;
}

void ui_answer_modal(HWND dlg, UiShown& shown) {
    g_shown.push_back(shown);
    if (g_hook) g_hook(dlg, shown, g_hook_data);
    else if (backend_headless()) EndDialog(dlg, IDCANCEL);
}

void ui_record_result(intptr_t result) {
    if (!g_shown.empty()) g_shown.back().result = result;
}

}  // namespace pf
