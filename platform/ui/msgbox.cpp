// The message box, built as a dialog template at run time and run like any
// modal dialog.
#include "platform/ui/msgbox.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/ui/uiint.h"

namespace pf {
namespace {

struct Choice {
    int id;
    const char* label;
};

std::vector<Choice> choices(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO: return {{IDYES, "&Yes"}, {IDNO, "&No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
    default: return {{IDOK, "OK"}};
    }
}

int icon_id(UINT type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return IDI_HAND;
    case MB_ICONQUESTION: return IDI_QUESTION;
    case MB_ICONEXCLAMATION: return IDI_EXCLAMATION;
    case MB_ICONASTERISK: return IDI_ASTERISK;
    default: return 0;
    }
}

constexpr int kIconItem = 20, kTextItem = 0xFFFF;

DlgTemplate make_template(const char* text, const char* caption, UINT type) {
    DlgTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.caption = caption ? caption : "Error";
    t.points = 8;
    t.face = "MS Sans Serif";
    // Text width in dialog units: wide enough for the longest line, within
    // reason; the height follows from the wrapped line count.
    std::string body = text ? text : "";
    int longest = 0, lines = 1, run = 0;
    for (char c : body) {
        if (c == '\n') {
            ++lines;
            run = 0;
        } else {
            longest = std::max(longest, ++run);
        }
    }
    int text_w = std::clamp(longest * 4, 60, 240);
    lines += longest * 4 / std::max(text_w, 1);
    bool icon = icon_id(type) != 0;
    int left = icon ? 40 : 10;
    int text_h = std::max(lines * 8, icon ? 20 : 8);
    std::vector<Choice> buttons = choices(type);
    int row_w = static_cast<int>(buttons.size()) * 50 - 8;
    t.cx = std::max(left + text_w + 10, row_w + 20);
    t.cy = 10 + text_h + 10 + 14 + 8;
    if (icon) t.items.push_back({WS_CHILD | WS_VISIBLE | SS_ICON, 0, 10, 10, 18, 20, kIconItem, "static", ""});
    t.items.push_back({WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, left, 10, text_w, text_h, kTextItem, "static", body});
    int def = (type & MB_DEFBUTTON3) ? 2 : (type & MB_DEFBUTTON2) ? 1 : 0;
    int x = (t.cx - row_w) / 2;
    for (size_t i = 0; i < buttons.size(); ++i) {
        DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (static_cast<int>(i) == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        if (i == 0) style |= WS_GROUP;
        t.items.push_back({style, 0, x, 20 + text_h, 42, 14, buttons[i].id, "button", buttons[i].label});
        x += 50;
    }
    return t;
}

intptr_t box_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        if (HWND icon = GetDlgItem(dlg, kIconItem)) SendMessage(icon, STM_SETICON, static_cast<WPARAM>(lp), 0);
        LRESULT def = SendMessage(dlg, DM_GETDEFID, 0, 0);
        if (HWND b = GetDlgItem(dlg, LOWORD(def))) SetFocus(b);
        return FALSE;
    }
    if (msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED) {
        int id = LOWORD(wp);
        // Esc (IDCANCEL) ends the box only when it offers a way out.
        if (id == IDCANCEL && !GetDlgItem(dlg, IDCANCEL)) {
            if (!GetDlgItem(dlg, IDOK) || GetDlgItem(dlg, IDYES)) return TRUE;
            id = IDOK;
        }
        EndDialog(dlg, id);
        return TRUE;
    }
    return FALSE;
}

struct EnableList {
    std::vector<HWND> windows;
};

BOOL collect_enabled(HWND w, LPARAM lp) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == GetCurrentProcessId() && IsWindowEnabled(w)) reinterpret_cast<EnableList*>(lp)->windows.push_back(w);
    return TRUE;
}

}  // namespace

HICON LoadIcon(HINSTANCE, int id) {
    return (id == IDI_HAND || id == IDI_QUESTION || id == IDI_EXCLAMATION || id == IDI_ASTERISK)
               ? static_cast<HICON>(id)
               : 0;
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    DlgTemplate t = make_template(text, caption, type);
    std::vector<uint8_t> bytes = dlg_build_template(t);
    // A task-modal box without an owner holds off every window of this
    // program (and no other program's) while it runs.
    ModalBefore before = ui_modal_before();
    if (!owner && (type & MB_TASKMODAL)) {
        EnableList disabled;
        EnumWindows(collect_enabled, reinterpret_cast<LPARAM>(&disabled));
        for (HWND w : disabled.windows) EnableWindow(w, FALSE);
        before.held = disabled.windows;
    }
    HWND dlg = CreateDialogIndirectParam(0, bytes.data(), bytes.size(), owner, box_proc,
                                         static_cast<LPARAM>(LoadIcon(0, icon_id(type))));
    // The run is the dialog manager's modal loop, described as a box; the
    // windows held off are its to enable again as it ends.
    if (DlgState* s = dlg ? ui_dialog(dlg) : nullptr) s->template_id = 0;
    intptr_t result = ui_run_modal(dlg, owner, true, before);
    return static_cast<int>(result == -1 ? 0 : result);
}

}  // namespace pf
