// The dialog manager: dialogs built from templates (resources/res.h), the
// modal and modeless runs, keyboard navigation, and item access.
//
// Sizes in templates are dialog units: a horizontal unit is a quarter of the
// dialog font's average character width, a vertical one an eighth of its
// height.  A dialog's state (its procedure, data, result) is kept by the
// manager, keyed by the window; DefDlgProc serves dialogs of private classes
// whose window procedure hands their messages on to it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/win.h"

namespace pf {

using DLGPROC = intptr_t (*)(HWND, UINT, WPARAM, LPARAM);

// Standard command ids.
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

// Messages of dialogs and controls.
constexpr UINT WM_SETFONT = 0x0030, WM_GETFONT = 0x0031, WM_DRAWITEM = 0x002B, WM_MEASUREITEM = 0x002C;
constexpr UINT WM_NEXTDLGCTL = 0x0028, WM_GETDLGCODE = 0x0087, WM_CTLCOLORDLG = 0x0136;
constexpr UINT DM_GETDEFID = WM_USER + 0, DM_SETDEFID = WM_USER + 1;
constexpr UINT DC_HASDEFID = 0x534B;

// Dialog styles.
constexpr DWORD DS_SETFONT = 0x40, DS_MODALFRAME = 0x80, DS_CENTER = 0x800;

// WM_GETDLGCODE answers.
constexpr UINT DLGC_WANTARROWS = 0x1, DLGC_WANTTAB = 0x2, DLGC_WANTALLKEYS = 0x4, DLGC_HASSETSEL = 0x8;
constexpr UINT DLGC_DEFPUSHBUTTON = 0x10, DLGC_UNDEFPUSHBUTTON = 0x20, DLGC_RADIOBUTTON = 0x40;
constexpr UINT DLGC_WANTCHARS = 0x80, DLGC_STATIC = 0x100, DLGC_BUTTON = 0x2000;

// Buttons.
constexpr DWORD BS_PUSHBUTTON = 0, BS_DEFPUSHBUTTON = 1, BS_CHECKBOX = 2, BS_AUTOCHECKBOX = 3;
constexpr DWORD BS_RADIOBUTTON = 4, BS_3STATE = 5, BS_AUTO3STATE = 6, BS_GROUPBOX = 7;
constexpr DWORD BS_AUTORADIOBUTTON = 9, BS_OWNERDRAW = 0xB, BS_TYPEMASK = 0xF;
constexpr UINT BM_GETCHECK = 0xF0, BM_SETCHECK = 0xF1, BM_GETSTATE = 0xF2, BM_SETSTATE = 0xF3;
constexpr UINT BM_SETSTYLE = 0xF4, BM_CLICK = 0xF5;
constexpr UINT BST_UNCHECKED = 0, BST_CHECKED = 1, BST_PUSHED = 4, BST_FOCUS = 8;
constexpr UINT BN_CLICKED = 0, BN_DOUBLECLICKED = 5;

// Statics.
constexpr DWORD SS_LEFT = 0, SS_CENTER = 1, SS_RIGHT = 2, SS_ICON = 3, SS_TYPEMASK = 0x1F, SS_NOPREFIX = 0x80;
constexpr UINT STM_SETICON = 0x170, STM_GETICON = 0x171;

// Edits.
constexpr DWORD ES_MULTILINE = 0x4, ES_AUTOVSCROLL = 0x40, ES_AUTOHSCROLL = 0x80, ES_READONLY = 0x800;
constexpr DWORD ES_WANTRETURN = 0x1000;
constexpr UINT EM_GETSEL = 0xB0, EM_SETSEL = 0xB1, EM_SCROLLCARET = 0xB7, EM_GETLINECOUNT = 0xBA;
constexpr UINT EM_LINEINDEX = 0xBB, EM_LINELENGTH = 0xC1, EM_REPLACESEL = 0xC2, EM_GETLINE = 0xC4;
constexpr UINT EM_LIMITTEXT = 0xC5, EM_SETREADONLY = 0xCF, EM_GETLIMITTEXT = 0xD5;
constexpr UINT EN_SETFOCUS = 0x100, EN_KILLFOCUS = 0x200, EN_CHANGE = 0x300, EN_MAXTEXT = 0x501;

// List boxes.
constexpr DWORD LBS_NOTIFY = 0x1, LBS_SORT = 0x2, LBS_MULTIPLESEL = 0x8, LBS_OWNERDRAWFIXED = 0x10;
constexpr DWORD LBS_HASSTRINGS = 0x40, LBS_EXTENDEDSEL = 0x800;
constexpr UINT LB_ADDSTRING = 0x180, LB_INSERTSTRING = 0x181, LB_DELETESTRING = 0x182;
constexpr UINT LB_RESETCONTENT = 0x184, LB_SETSEL = 0x185, LB_SETCURSEL = 0x186, LB_GETSEL = 0x187;
constexpr UINT LB_GETCURSEL = 0x188, LB_GETTEXT = 0x189, LB_GETTEXTLEN = 0x18A, LB_GETCOUNT = 0x18B;
constexpr UINT LB_FINDSTRING = 0x18F, LB_GETSELCOUNT = 0x190, LB_GETSELITEMS = 0x191;
constexpr UINT LB_GETITEMDATA = 0x199, LB_SETITEMDATA = 0x19A, LB_FINDSTRINGEXACT = 0x1A2;
constexpr LRESULT LB_ERR = -1;
constexpr UINT LBN_SELCHANGE = 1, LBN_DBLCLK = 2, LBN_SETFOCUS = 4, LBN_KILLFOCUS = 5;

// Combo boxes (the list is shown in place; no drop-down window).
constexpr DWORD CBS_SIMPLE = 1, CBS_DROPDOWN = 2, CBS_DROPDOWNLIST = 3, CBS_OWNERDRAWFIXED = 0x10;
constexpr UINT CB_ADDSTRING = 0x143, CB_DELETESTRING = 0x144, CB_GETCOUNT = 0x146, CB_GETCURSEL = 0x147;
constexpr UINT CB_GETLBTEXT = 0x148, CB_GETLBTEXTLEN = 0x149, CB_INSERTSTRING = 0x14A;
constexpr UINT CB_RESETCONTENT = 0x14B, CB_FINDSTRING = 0x14C, CB_SETCURSEL = 0x14E;
constexpr UINT CB_GETITEMDATA = 0x150, CB_SETITEMDATA = 0x151;
constexpr LRESULT CB_ERR = -1;
constexpr UINT CBN_SELCHANGE = 1, CBN_DBLCLK = 2;

// Scroll bars.
constexpr DWORD SBS_HORZ = 0, SBS_VERT = 1;
constexpr UINT SBM_SETPOS = 0xE0, SBM_GETPOS = 0xE1, SBM_SETRANGE = 0xE2, SBM_GETRANGE = 0xE3;
constexpr int SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3, SB_THUMBPOSITION = 4;
constexpr int SB_TOP = 6, SB_BOTTOM = 7, SB_ENDSCROLL = 8;

// Owner-draw records.
constexpr UINT ODT_LISTBOX = 2, ODT_COMBOBOX = 3, ODT_BUTTON = 4;
constexpr UINT ODA_DRAWENTIRE = 1, ODA_SELECT = 2, ODA_FOCUS = 4;
constexpr UINT ODS_SELECTED = 1, ODS_DISABLED = 4, ODS_FOCUS = 0x10;
struct DRAWITEMSTRUCT {
    UINT CtlType = 0, CtlID = 0, itemID = 0, itemAction = 0, itemState = 0;
    HWND hwndItem = 0;
    HDC hDC = 0;
    RECT rcItem{};
    ULONG_PTR itemData = 0;
};
struct MEASUREITEMSTRUCT {
    UINT CtlType = 0, CtlID = 0, itemID = 0, itemWidth = 0, itemHeight = 0;
    ULONG_PTR itemData = 0;
};

// ---- templates ------------------------------------------------------------

struct DlgItemTemplate {
    DWORD style = 0, exstyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    int id = 0;
    std::string cls, text;
};
struct DlgTemplate {
    DWORD style = 0, exstyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    int points = 0;
    std::string caption, cls, face;
    std::vector<DlgItemTemplate> items;
};
// Reads a template (layout in resources/res.h); 0, or 5000 when damaged.
int dlg_parse_template(const uint8_t* bytes, size_t size, DlgTemplate* out);
// Writes one (for dialogs built at run time, such as the message box).
std::vector<uint8_t> dlg_build_template(const DlgTemplate& t);

// ---- dialogs --------------------------------------------------------------

// Templates are named by number (MAKEINTRESOURCE) and found among the
// compiled resources; the instance is ignored.
inline const char* MAKEINTRESOURCE(int id) { return reinterpret_cast<const char*>(static_cast<uintptr_t>(id)); }
HWND CreateDialogParam(HINSTANCE inst, const char* name, HWND owner, DLGPROC proc, LPARAM param);
HWND CreateDialogIndirectParam(HINSTANCE inst, const uint8_t* tmpl, size_t size, HWND owner, DLGPROC proc,
                               LPARAM param);
// Runs the dialog modally: the owner (and its owners) are disabled meanwhile;
// returns EndDialog's result, or -1 when the dialog could not be made.
intptr_t DialogBoxParam(HINSTANCE inst, const char* name, HWND owner, DLGPROC proc, LPARAM param);
intptr_t DialogBoxIndirectParam(HINSTANCE inst, const uint8_t* tmpl, size_t size, HWND owner, DLGPROC proc,
                                LPARAM param);
BOOL EndDialog(HWND dlg, intptr_t result);
// Ends every modal dialog and message box still running, innermost first,
// as if each were cancelled (IDCANCEL): for a run that must end while it
// waits for an answer nobody is left to give.
void ui_cancel_modals();
// Called as each modal loop (a modal dialog, a message box, a menu) is
// about to start, before anything of it shows: the program brings its
// screen up to date there, since the loop may hold it a long while.
// Installing another replaces it; null: none.
void ui_set_before_modal(void (*hook)());
void ui_before_modal();
LRESULT DefDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
BOOL IsDialogMessage(HWND dlg, MSG* msg);

BOOL SetDlgItemText(HWND dlg, int id, const char* text);
UINT GetDlgItemText(HWND dlg, int id, char* buf, int size);
BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL is_signed);
UINT GetDlgItemInt(HWND dlg, int id, BOOL* ok, BOOL is_signed);
LRESULT SendDlgItemMessage(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp);
BOOL CheckDlgButton(HWND dlg, int id, UINT check);
UINT IsDlgButtonChecked(HWND dlg, int id);
BOOL CheckRadioButton(HWND dlg, int first, int last, int check);
HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous);
HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous);
// Base units of the system font (low word horizontal, high word vertical).
LONG GetDialogBaseUnits();
// Dialog units to pixels with the dialog's own font.
BOOL MapDialogRect(HWND dlg, RECT* r);

// The dialog's template number (0 for one built from bytes) and its data
// for the dialog procedure (DWL_USER), kept beside the window.
int dlg_template_id(HWND dlg);
void dlg_set_user(HWND dlg, LONG_PTR value);
LONG_PTR dlg_get_user(HWND dlg);
// The result a dialog procedure leaves for a message it handled.
void dlg_set_msg_result(HWND dlg, LRESULT value);

// Registers the control classes ("button", "static", "edit", "listbox",
// "combobox", "scrollbar") and the standard dialog class; done by the first
// dialog, callable earlier.
void ui_register_classes();
// Forgets the classes and every dialog's state (tests, with win_reset).
void ui_reset();

}  // namespace pf
