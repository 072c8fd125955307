// The Open dialog: its layout, its lists and what OK does with a name.
#include "platform/ui/filedlg.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "platform/sys/file.h"
#include "platform/sys/path.h"
#include "platform/ui/dlg.h"
#include "platform/ui/msgbox.h"

namespace pf {
namespace {

// Runs a modal Open dialog and turns the user's choice into a full path in the caller's
// OPENFILENAME. GetOpenFileName keeps a FileDlg on its stack, lists it in g_open and starts the
// dialog from a template built in memory; filedlg_proc finds that state by window, lets the
// caller's hook see commands first and passes the rest to on_command. The process's current folder
// is shared state: the lists are filled from it, and moving between folders changes it. on_ok
// checks the name, and finish writes the result and ends the dialog.
struct FileDlg {
    OPENFILENAME* ofn = nullptr;
    std::vector<std::pair<std::string, std::string>> types;   // description, patterns
    std::string typed_pattern;   // a pattern typed in the name field overrides the type's
    HWND dlg = 0;
    bool ended = false;   // commands that arrive after the end are ignored
};

// Open dialogs from the outermost to the innermost (a hook may open another).
std::vector<FileDlg*> g_open;
// Cleared at the start of each GetOpenFileName, so that a plain cancel leaves 0.
DWORD g_error = 0;

// A dialog is found only once WM_INITDIALOG has stored its window in dlg; messages that come
// earlier get null.
FileDlg* find(HWND dlg) {
    for (FileDlg* s : g_open)
        if (s->dlg == dlg) return s;
    return nullptr;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string current_folder() {
    char buf[MAX_PATH + 1];
    DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
    // On success n is the length without the NUL; for a buffer too small it is the size needed, so
    // n must stay below the buffer size to be usable.
    return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string();
}

std::string join_path(const std::string& folder, const std::string& name) {
    // A drive root such as "C:\" already ends in a backslash and must not get a second one.
    if (folder.empty() || folder.back() == '\\') return folder + name;
    return folder + "\\" + name;
}

// The pairs of a filter list, which ends at an empty text.  A pair cut
// short (a description without a pattern) is dropped.
std::vector<std::pair<std::string, std::string>> parse_filter(const char* f) {
    std::vector<std::pair<std::string, std::string>> out;
    while (f && *f) {
        std::string desc = f;
        // Steps over the text and its NUL to the next one: "Text\0*.txt\0\0" gives a single pair
        // and then stops at the empty text.
        f += desc.size() + 1;
        if (!*f) break;
        std::string pat = f;
        f += pat.size() + 1;
        out.emplace_back(desc, pat);
    }
    return out;
}

// Cuts at ';' and drops leading blanks and empty pieces: "*.txt; *.doc;" gives "*.txt" and
// "*.doc".
std::vector<std::string> split_patterns(const std::string& p) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at <= p.size()) {
        size_t end = p.find(';', at);
        if (end == std::string::npos) end = p.size();
        std::string one = p.substr(at, end - at);
        while (!one.empty() && one.front() == ' ') one.erase(0, 1);
        if (!one.empty()) out.push_back(one);
        at = end + 1;
    }
    return out;
}

std::vector<WIN32_FIND_DATAA> list(const std::string& pattern) {
    std::vector<WIN32_FIND_DATAA> out;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return out;
    // FindFirstFileA has already filled fd with the first match, so it is stored before the next
    // one is asked for.
    do out.push_back(fd);
    while (FindNextFileA(h, &fd));
    FindClose(h);
    return out;
}

void fill_files(FileDlg* s) {
    HWND d = s->dlg;
    SendDlgItemMessage(d, FILEDLG_FILES, LB_RESETCONTENT, 0, 0);
    // A typed pattern comes first, then the selected type, then "*.*". With no type selected the
    // index is negative and the bounds test skips the lookup.
    std::string patterns = s->typed_pattern;
    int type = static_cast<int>(SendDlgItemMessage(d, FILEDLG_TYPES, CB_GETCURSEL, 0, 0));
    if (patterns.empty() && type >= 0 && type < static_cast<int>(s->types.size())) patterns = s->types[type].second;
    if (patterns.empty()) patterns = "*.*";
    std::vector<std::string> names;
    std::string folder = current_folder();
    for (const std::string& p : split_patterns(patterns))
        for (const WIN32_FIND_DATAA& fd : list(join_path(folder, p)))
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(fd.cFileName);
    // Several patterns may match one file: sorted without case, listed once.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
    // unique removes only neighbours that are equal, so it relies on the sort before it.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const std::string& n : names)
        SendDlgItemMessage(d, FILEDLG_FILES, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
}

void fill_folders(FileDlg* s) {
    HWND d = s->dlg;
    std::string folder = current_folder();
    SetDlgItemText(d, FILEDLG_FOLDER_TEXT, folder.c_str());
    SendDlgItemMessage(d, FILEDLG_FOLDERS, LB_RESETCONTENT, 0, 0);
    auto add = [d](const std::string& t) {
        SendDlgItemMessage(d, FILEDLG_FOLDERS, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
    };
    for (const WIN32_FIND_DATAA& fd : list(join_path(folder, "*.*"))) {
        std::string n = fd.cFileName;
        // "." would lead nowhere, but ".." stays in the list as the way to the parent.
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || n == ".") continue;
        add("[" + n + "]");
    }
    // Bit 0 is drive a, bit 1 drive b and so on: a mask of 0x4 adds "[-c-]".
    DWORD drives = GetLogicalDrives();
    for (int i = 0; i < 26; ++i)
        if (drives & (1u << i)) add(std::string("[-") + static_cast<char>('a' + i) + "-]");
}

// Call this after the current folder has changed, because both lists are read from it.
void refill(FileDlg* s) {
    fill_folders(s);
    fill_files(s);
}

std::string item_text(HWND d, int id) {
    char buf[MAX_PATH + 1];
    GetDlgItemText(d, id, buf, sizeof buf);
    return buf;
}

std::string list_text(HWND d, int id) {
    LRESULT sel = SendDlgItemMessage(d, id, LB_GETCURSEL, 0, 0);
    if (sel < 0) return "";
    LRESULT len = SendDlgItemMessage(d, id, LB_GETTEXTLEN, static_cast<WPARAM>(sel), 0);
    if (len < 0 || len > MAX_PATH) return "";
    // The extra byte takes the NUL that LB_GETTEXT writes; the resize below removes it again, so
    // the string's size matches its text.
    std::string t(static_cast<size_t>(len) + 1, '\0');
    SendDlgItemMessage(d, id, LB_GETTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(t.data()));
    t.resize(static_cast<size_t>(len));
    return t;
}

// "[..]", "[name]" or "[-x-]" from the folder list.
void open_folder_entry(FileDlg* s, const std::string& entry) {
    if (entry.size() < 3 || entry.front() != '[' || entry.back() != ']') return;
    std::string inner = entry.substr(1, entry.size() - 2);
    // "[-c-]" leaves "-c-" and becomes "c:", while "[sub]" leaves "sub", which is taken relative
    // to the current folder.
    bool drive = inner.size() == 3 && inner[0] == '-' && inner[2] == '-';
    std::string target = drive ? std::string(1, inner[1]) + ":" : inner;
    // If the change fails, the lists keep showing the folder that is still current.
    if (SetCurrentDirectoryA(target.c_str())) refill(s);
}

bool has_wildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// Index of the first character after the last separator: 8 for "C:\docs\a.txt", 2 for "c:a.txt",
// and 0 when there is no separator.
size_t name_start(const std::string& path) {
    size_t at = path.find_last_of("\\/:");
    return at == std::string::npos ? 0 : at + 1;
}

void warn(HWND d, const std::string& text) {
    char caption[128];
    GetWindowText(d, caption, sizeof caption);
    MessageBox(d, text.c_str(), caption, MB_OK | MB_ICONEXCLAMATION);
}

void finish(FileDlg* s, const std::string& path) {
    OPENFILENAME* ofn = s->ofn;
    // The NUL counts too. A path of 259 characters needs 260 bytes, 0x104, which is reported as 04
    // followed by 01; a one-byte buffer gets no size at all.
    if (path.size() + 1 > ofn->nMaxFile) {
        // The size needed goes in the first two bytes, as callers expect.
        if (ofn->nMaxFile >= 2) {
            ofn->lpstrFile[0] = static_cast<char>((path.size() + 1) & 0xFF);
            ofn->lpstrFile[1] = static_cast<char>(((path.size() + 1) >> 8) & 0xFF);
        }
        g_error = FNERR_BUFFERTOOSMALL;
        s->ended = true;
        EndDialog(s->dlg, 0);
        return;
    }
    std::copy(path.begin(), path.end(), ofn->lpstrFile);
    ofn->lpstrFile[path.size()] = 0;
    size_t name = name_start(path);
    size_t dot = path.rfind('.');
    ofn->nFileOffset = static_cast<uint16_t>(name);
    // A dot in a folder name must not count. "C:\docs\a.txt" gives name 8 and extension 10, but in
    // "C:\v1.2\readme" the last dot is at 5, before the name at 8, so the extension is 0.
    ofn->nFileExtension = static_cast<uint16_t>(dot != std::string::npos && dot >= name ? dot + 1 : 0);
    // The selection has to be read before EndDialog, while the list of types still exists. It
    // counts from 0, but nFilterIndex counts from 1.
    LRESULT type = SendDlgItemMessage(s->dlg, FILEDLG_TYPES, CB_GETCURSEL, 0, 0);
    if (type >= 0) ofn->nFilterIndex = static_cast<DWORD>(type + 1);
    if (!(ofn->Flags & OFN_NOCHANGEDIR)) SetCurrentDirectoryA(path.substr(0, name).c_str());
    s->ended = true;
    EndDialog(s->dlg, 1);
}

// Takes the name through a fixed order of cases: a pattern refilters the list, a folder is
// entered, and anything else gets its default extension before the existence checks. Each case
// that returns early leaves the dialog open.
void on_ok(FileDlg* s) {
    HWND d = s->dlg;
    std::string name = item_text(d, FILEDLG_NAME);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!name.empty() && name.front() == ' ') name.erase(0, 1);
    if (name.empty()) return;
    if (has_wildcard(name)) {   // a pattern lists the files it matches
        s->typed_pattern = name;
        fill_files(s);
        return;
    }
    char full[MAX_PATH + 1];
    // Resolves the name against the current folder without asking whether it exists. A result of
    // sizeof full or more is the size needed, not a length, so full holds no usable path then.
    DWORD n = GetFullPathNameA(name.c_str(), sizeof full, full, nullptr);
    if (n == 0 || n >= sizeof full) {
        warn(d, name + "\nThis file name is not valid.");
        return;
    }
    std::string path(full, n);
    DWORD attrs = GetFileAttributesA(path.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        if (SetCurrentDirectoryA(path.c_str())) {
            // The folder's name is cleared from the field, since it was used up by the move.
            SetDlgItemText(d, FILEDLG_NAME, "");
            refill(s);
        }
        return;
    }
    const char* ext = s->ofn->lpstrDefExt;
    size_t start = name_start(path);
    // Only the part after the last separator is searched, so a dot in a folder name does not stop
    // the extension. "report" with the default "text" becomes "report.tex"; attrs is read again
    // because the path now names another file.
    if (ext && *ext && path.find('.', start) == std::string::npos) {
        path += "." + std::string(ext).substr(0, 3);
        attrs = GetFileAttributesA(path.c_str());
    }
    std::string folder = path.substr(0, start);
    DWORD folder_attrs = GetFileAttributesA(folder.c_str());
    // OFN_FILEMUSTEXIST asks for the folder as well, so a wrong path gets its own message before
    // the file is looked at.
    if ((s->ofn->Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) &&
        (folder_attrs == INVALID_FILE_ATTRIBUTES || !(folder_attrs & FILE_ATTRIBUTE_DIRECTORY))) {
        warn(d, path.substr(start) + "\nPath does not exist.\nPlease verify the correct path was given.");
        return;
    }
    // Folders were dealt with above, but the path with its added extension may name one, and that
    // does not count as a file.
    bool missing = attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY);
    if ((s->ofn->Flags & OFN_FILEMUSTEXIST) && missing) {
        warn(d, path.substr(start) + "\nFile not found.\nPlease verify the correct file name was given.");
        return;
    }
    // Without the must-exist flags a name that does not exist yet is accepted here.
    finish(s, path);
}

void on_command(FileDlg* s, int id, int code) {
    HWND d = s->dlg;
    if (s->ended) return;
    switch (id) {
    case IDOK: on_ok(s); break;
    case IDCANCEL:
        s->ended = true;
        EndDialog(d, 0);
        break;
    case FILEDLG_FILES:
        if (code == static_cast<int>(LBN_SELCHANGE) || code == static_cast<int>(LBN_DBLCLK)) {
            std::string t = list_text(d, FILEDLG_FILES);
            if (!t.empty()) SetDlgItemText(d, FILEDLG_NAME, t.c_str());
            // on_ok reads the name field, so the chosen file must have been put there first. A
            // single click stops after filling in the name.
            if (code == static_cast<int>(LBN_DBLCLK) && !t.empty()) on_ok(s);
        }
        break;
    case FILEDLG_FOLDERS:
        if (code == static_cast<int>(LBN_DBLCLK)) open_folder_entry(s, list_text(d, FILEDLG_FOLDERS));
        break;
    case FILEDLG_TYPES:
        if (code == static_cast<int>(CBN_SELCHANGE)) {
            // Left in place, the typed pattern would override the type just chosen.
            s->typed_pattern.clear();
            fill_files(s);
        }
        break;
    default: break;
    }
}

void init(FileDlg* s) {
    HWND d = s->dlg;
    OPENFILENAME* ofn = s->ofn;
    // The folder must be set before refill lists it, and the type selected before fill_files asks
    // for it.
    if (ofn->lpstrInitialDir && *ofn->lpstrInitialDir) SetCurrentDirectoryA(ofn->lpstrInitialDir);
    for (const auto& t : s->types)
        SendDlgItemMessage(d, FILEDLG_TYPES, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.first.c_str()));
    // An index of 0 or past the end falls back to the first type: 3 with two types selects entry
    // 0.
    bool listed = ofn->nFilterIndex >= 1 && ofn->nFilterIndex <= s->types.size();
    int type = listed ? static_cast<int>(ofn->nFilterIndex) - 1 : 0;
    if (!s->types.empty()) SendDlgItemMessage(d, FILEDLG_TYPES, CB_SETCURSEL, static_cast<WPARAM>(type), 0);
    SetDlgItemText(d, FILEDLG_NAME, ofn->lpstrFile);
    refill(s);
}

intptr_t filedlg_proc(HWND d, UINT m, WPARAM w, LPARAM l) {
    FileDlg* s = find(d);
    if (m == WM_INITDIALOG) {
        // The window is not stored yet, so find cannot know it; the state comes through lParam,
        // and from here on find works for this dialog.
        s = reinterpret_cast<FileDlg*>(l);
        s->dlg = d;
        init(s);
        // The hook runs after init, so it meets filled lists, and it gets the caller's
        // OPENFILENAME in place of the inner state.
        l = reinterpret_cast<LPARAM>(s->ofn);
    }
    if (!s) return 0;
    OPENFILENAME* ofn = s->ofn;
    if ((ofn->Flags & OFN_ENABLEHOOK) && ofn->lpfnHook) {
        uintptr_t r = ofn->lpfnHook(d, m, w, l);
        // The hook's answer to WM_INITDIALOG is not used; for other messages a non-zero answer
        // ends the handling here.
        if (r && m != WM_INITDIALOG) return static_cast<intptr_t>(r);
    }
    if (m == WM_INITDIALOG) return 1;
    if (m == WM_COMMAND) {
        on_command(s, LOWORD(w), HIWORD(w));
        return 1;
    }
    return 0;
}

std::vector<uint8_t> build_template(const char* title, const char* prompt) {
    DlgTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.cx = 280;
    t.cy = 134;
    t.points = 8;
    t.face = "Helv";
    t.caption = title ? title : "Open";
    const DWORD child = WS_CHILD | WS_VISIBLE;
    const DWORD list = child | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY;
    // The order matters to the keyboard: a label's mnemonic goes to the next usable control that
    // is not static. "File &name:" leads to the edit, and "&Folders:" passes over the folder text
    // to the list. SS_NOPREFIX shows an '&' in a folder name as it is.
    t.items = {
        {child | SS_LEFT, 0, 6, 6, 90, 9, -1, "static", "File &name:"},
        {child | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 6, 16, 90, 12, FILEDLG_NAME, "edit", ""},
        {list, 0, 6, 32, 90, 68, FILEDLG_FILES, "listbox", ""},
        {child | SS_LEFT, 0, 110, 6, 110, 9, -1, "static", "&Folders:"},
        {child | SS_LEFT | SS_NOPREFIX, 0, 110, 16, 110, 9, FILEDLG_FOLDER_TEXT, "static", ""},
        {list, 0, 110, 32, 110, 68, FILEDLG_FOLDERS, "listbox", ""},
        {child | SS_LEFT, 0, 6, 104, 90, 9, -1, "static", "List files of &type:"},
        {child | WS_TABSTOP | CBS_DROPDOWNLIST, 0, 6, 114, 90, 40, FILEDLG_TYPES, "combobox", ""},
        {child | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 230, 6, 44, 14, IDOK, "button", "OK"},
        {child | WS_TABSTOP | BS_PUSHBUTTON, 0, 230, 24, 44, 14, IDCANCEL, "button", "Cancel"},
    };
    if (prompt)
        t.items.push_back({child | SS_LEFT | SS_NOPREFIX, 0, 110, 104, 164, 24, FILEDLG_PROMPT, "static", prompt});
    return dlg_build_template(t);
}

}  // namespace

BOOL GetOpenFileName(OPENFILENAME* ofn) {
    g_error = 0;
    if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) {
        g_error = CDERR_INITIALIZATION;
        return FALSE;
    }
    // The dialog holds a pointer to this local, which works because the call below returns only
    // after the dialog has ended.
    FileDlg state;
    state.ofn = ofn;
    state.types = parse_filter(ofn->lpstrFilter);
    // Saved before init can move to lpstrInitialDir, so the folder put back later is the one the
    // caller had.
    std::string start_folder = current_folder();
    // The name field takes the initial name; one longer than the buffer's
    // end is read only up to it.
    ofn->lpstrFile[ofn->nMaxFile - 1] = 0;
    g_open.push_back(&state);
    std::vector<uint8_t> bytes = build_template(ofn->lpstrTitle, ofn->lpstrPrompt);
    intptr_t r = DialogBoxIndirectParam(0, bytes.data(), bytes.size(), ofn->hwndOwner, filedlg_proc,
                                        reinterpret_cast<LPARAM>(&state));
    g_open.erase(std::find(g_open.begin(), g_open.end(), &state));
    // -1 means the dialog could not be run. A 0 leaves g_error alone, so a cancel reports 0 and a
    // short buffer keeps the code set in finish.
    if (r == -1) g_error = CDERR_DIALOGFAILURE;
    // Anything but a chosen file undoes the user's moves between folders; a chosen file does so
    // only with OFN_NOCHANGEDIR.
    if (r != 1 || (ofn->Flags & OFN_NOCHANGEDIR)) SetCurrentDirectoryA(start_folder.c_str());
    return r == 1 ? TRUE : FALSE;
}

DWORD CommDlgExtendedError() { return g_error; }

// Gives null for a window that is not a running Open dialog; the pointer is the caller's own
// structure, so what a hook changes there is seen by the dialog.
OPENFILENAME* filedlg_request(HWND dlg) {
    FileDlg* s = find(dlg);
    return s ? s->ofn : nullptr;
}

}  // namespace pf
