// Shared state of the dialog manager and its controls (not for the engine).
#pragma once
#include <string>
#include <vector>

#include "platform/ui/dlg.h"
#include "platform/ui/uihook.h"

namespace pf {

struct ModalRun;   // a modal run in progress (the dialog manager's)

struct DlgState {
    DLGPROC proc = nullptr;
    LPARAM param = 0;
    intptr_t result = 0;
    bool ended = false;
    int template_id = 0;
    LONG_PTR user = 0;
    LRESULT msg_result = 0;
    HFONT font = 0;
    HFONT own_font = 0;            // made from the template, deleted with the dialog
    int unit_x = 6, unit_y = 13;   // pixels per 4 horizontal / 8 vertical dialog units
    HWND last_focus = 0;
    int def_id = IDOK;
    ModalRun* run = nullptr;   // the modal run showing it, while it runs
};

// The state of a dialog window, or null for other windows.
DlgState* ui_dialog(HWND dlg);

// Per-control state kept beside the window, dropped at WM_NCDESTROY.
struct CtlItem {
    std::string text;
    ULONG_PTR data = 0;
    bool selected = false;
};
struct CtlState {
    UINT check = 0;          // buttons: BST_ bits
    bool pushed = false;
    HICON icon = 0;          // statics
    HFONT font = 0;
    int sel_start = 0, sel_end = 0;    // edits
    int limit = 0x7FFE;
    std::vector<CtlItem> items;        // list and combo boxes
    int cur = -1;
    int item_height = 0;               // owner-drawn rows: the parent's WM_MEASUREITEM answer
    int pos = 0, min = 0, max = 100;   // scroll bars
};
CtlState& ui_ctl(HWND ctl);
void ui_ctl_forget(HWND ctl);

// Notifies the parent with WM_COMMAND (id, code) from ctl.
void ui_notify(HWND ctl, UINT code);
// Class name compared without case.
bool ui_is_class(HWND hwnd, const char* cls);
// Dialog base units of a font (the system font for 0): the average letter
// width and the cell height, in pixels.
void ui_font_units(HFONT font, int* avg_width, int* height);
// A dialog font of a template: face and point size at the screen's dpi.
HFONT ui_create_dialog_font(const char* face, int points);
// The font a control draws with (its WM_SETFONT font, else the system font).
HFONT ui_font_of(HWND ctl);
// Draws a control's text in its font, transparent, in the colour given.
int ui_draw_text(HWND ctl, HDC dc, const char* text, RECT* r, UINT format, COLORREF colour);
std::string ui_text_of(HWND w);

// Control window procedures (one module each).
LRESULT ui_button_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT ui_static_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT ui_edit_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT ui_listbox_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT ui_combobox_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT ui_scrollbar_proc(HWND, UINT, WPARAM, LPARAM);

// The record of a modal run, made as it starts.
UiShown ui_describe(HWND dlg, int template_id, bool message_box);
// Records the run among those shown, without an answer.
void ui_record_shown(const UiShown& shown);
// Records the run and calls the hook (or, headless and without one, ends the dialog).
void ui_answer_modal(HWND dlg, UiShown& shown);
void ui_record_result(intptr_t result);
// What a modal run finds before its dialog is made (making it moves the
// focus into it): the active window and the focus to give back, and the
// windows the caller has already disabled for it (a task-modal box's),
// which the run enables again as it ends.
struct ModalBefore {
    HWND active = 0;
    HWND focus = 0;
    std::vector<HWND> held;
};
ModalBefore ui_modal_before();
// The modal loop of a created dialog: disables the owner, shows the
// dialog, runs until EndDialog, destroys it and gives the activation and
// the focus back where they were; the result.
intptr_t ui_run_modal(HWND dlg, HWND owner, bool message_box, const ModalBefore& before);

}  // namespace pf
