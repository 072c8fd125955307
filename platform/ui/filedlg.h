// The Open dialog.  There is no system file dialog under us, so this is our
// own, in the old common-dialog layout: a name field, the files of the
// current folder that match the selected type, the folder list (parent,
// sub-folders, drives), the list of types and the OK and Cancel buttons.
// It runs modally through the dialog manager, so the headless modal hook
// answers it like any dialog.
//
// A hook procedure sees every message of the dialog first, as the old
// common dialogs did: WM_INITDIALOG with lParam the OPENFILENAME, then the
// commands of the items.  A hook that answers non-zero keeps the dialog
// from handling the message itself.  The dialog changes the current folder
// as the user moves between folders.
#pragma once
#include <cstdint>

#include "platform/win/win.h"

namespace pf {

using LPOFNHOOKPROC = uintptr_t (*)(HWND, UINT, WPARAM, LPARAM);

constexpr DWORD OFN_READONLY = 0x1, OFN_HIDEREADONLY = 0x4, OFN_NOCHANGEDIR = 0x8;
constexpr DWORD OFN_ENABLEHOOK = 0x20, OFN_ENABLETEMPLATE = 0x40, OFN_PATHMUSTEXIST = 0x800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x1000, OFN_EXPLORER = 0x80000;

// Item ids of the dialog.
constexpr int FILEDLG_FOLDER_TEXT = 1088;   // the current folder
constexpr int FILEDLG_FILES = 1120;         // files of the folder matching the type
constexpr int FILEDLG_FOLDERS = 1121;       // "[..]", "[sub]", "[-c-]"
constexpr int FILEDLG_TYPES = 1136;         // the filter's descriptions
constexpr int FILEDLG_NAME = 1152;          // the name field
constexpr int FILEDLG_PROMPT = 1092;        // the caller's prompt line, when given

// CommDlgExtendedError's answers.
constexpr DWORD CDERR_DIALOGFAILURE = 0xFFFF, CDERR_INITIALIZATION = 0x2;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

struct OPENFILENAME {
    HWND hwndOwner = 0;
    // Pairs of description and pattern, each NUL-ended, the list ended by
    // an empty text.  A pattern may hold several, separated by ';'.
    const char* lpstrFilter = nullptr;
    DWORD nFilterIndex = 0;         // 1-based; the selected type on return
    char* lpstrFile = nullptr;      // the initial name in, the full path out
    DWORD nMaxFile = 0;
    const char* lpstrInitialDir = nullptr;
    const char* lpstrTitle = nullptr;   // null for "Open"
    DWORD Flags = 0;
    uint16_t nFileOffset = 0;       // where the name starts in lpstrFile
    uint16_t nFileExtension = 0;    // where its extension starts (0 none)
    // Appended (after '.') to a name typed without an extension; at most
    // three characters are used.
    const char* lpstrDefExt = nullptr;
    LPARAM lCustData = 0;
    LPOFNHOOKPROC lpfnHook = nullptr;   // used with OFN_ENABLEHOOK
    int templateId = 0;                 // the caller's template number, kept for its hook
    const char* lpstrPrompt = nullptr;  // a line of text above the buttons, or null
};

// TRUE when a file was chosen (its path in lpstrFile).  FALSE when the user
// cancelled (CommDlgExtendedError 0) or on failure.
BOOL GetOpenFileName(OPENFILENAME* ofn);
DWORD CommDlgExtendedError();

// The request of the dialog (for hooks): the OPENFILENAME it runs, or null.
OPENFILENAME* filedlg_request(HWND dlg);

}  // namespace pf
