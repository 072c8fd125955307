// The Open dialog as the player runs it: filters, titles and default
// extensions by index, the remembered folders, the common and default
// hooks, and the loop that asks again for a path the file layer refuses.
#include "store/stdfil.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/sys/path.h"
#include "platform/ui/dlg.h"
#include "shell/dlg.h"
#include "shell/ini.h"
#include "shell/mainwnd.h"
#include "shell/msg.h"
#include "shell/oserr.h"
#include "shell/str.h"
#include "shell/wnd.h"
#include "store/fsp.h"

using namespace pf;

namespace {

// The dialog's texts by index, as the callers name them.
struct IndexedText {
    // The number callers use, not a position in the table, so gaps are allowed.
    int index;
    const char* text;
};
// Each text is a list of pairs, description then patterns. It must end with the separator, because
// stdfil_build_filter takes the last character as such.
const IndexedText kFilters[] = {
    {1, "Packaged files|*.l6r|All files|*.*|"},
    {3, "Program files|*.exe|All files|*.*|"},
    {4, "All available|*.exe;*.pif;*.com;*.bat|EXE files|*.exe|PIF files|*.pif|COM files|*.com|"
        "Batch files|*.bat|All files|*.*|"},
    {5, "Packaged libraries|*.l6e|All files|*.*|"},
    {27, "DLLs|*.dll|All files|*.*|"},
    {28, "All available|*.bmp;*.dib;*.rle;*.eps;*.pnt;*.pic;*.pct;*.wmf;*.pcx;*.tif|Bitmap|*.bmp;*.dib;*.rle|"
         "EPSF|*.eps|MacPaint|*.pnt|Macintosh PICT|*.pic;*.pct|Metafile|*.wmf|Paintbrush|*.pcx|TIFF|*.tif|"
         "All files|*.*|"},
    {29, "Text files|*.txt|All files|*.*|"},
};
// Format strings for lmpr_vformat; the caller's arguments have to match their placeholders.
const IndexedText kTitles[] = {
    {1, "Select a file:"}, {2, "Where is %s?"}, {3, "Where is the EXE for %s?"},
    {4, "Where is movie %ls?"}, {5, "Find Library"}, {25, "Where is %s?"},
};
const IndexedText kFolderKeys[] = {
    {1, INI_COURSES}, {2, INI_PACKAGES}, {3, INI_LIBRARIES}, {4, INI_MOVIES},
};

// Finds a text by its number. An unknown number gives an empty text and never null, so callers
// test the first character.
template <size_t N>
const char* lookup(const IndexedText (&table)[N], int index) {
    for (const IndexedText& t : table)
        if (t.index == index) return t.text;
    return "";
}

// One running dialog; the outer one is kept while a hook opens another.
struct StdFileState {
    // The OPENFILENAME below points into filter, file and ext, so this object must stay where it
    // is while the dialog runs.
    StdFileRequest* request = nullptr;
    OPENFILENAME ofn;
    std::string filter;
    char file[FSP_PATH_BUFFER] = {};
    // Three characters and the closing NUL. The default hook rewrites it when the user selects
    // another type.
    char ext[4] = {};
    // A spec handed over by a hook. The state owns it until run_once passes it on or releases it.
    FileSpec* supplied = nullptr;
    HWND dialog = 0;
};
// How the hooks reach the running dialog's state. It points to a local of
// stdfil_open_file_dialog_args and is valid only during that call.
StdFileState* g_current = nullptr;

// An empty name stands for an unknown group or key and makes reading and writing a folder return
// 0.
const char* folder_key_name(int group, int key) {
    if (group != STDFIL_FOLDER_GROUP) return "";
    return lookup(kFolderKeys, key);
}

// The extension of a type's first pattern ("*.l6r" gives "l6r"), "" when
// it has none or starts with a wildcard.
void pattern_extension(const char* patterns, char* ext) {
    ext[0] = 0;
    std::string first(patterns);
    // Without a semicolon the whole text is the first pattern: "*.exe;*.pif" is cut to "*.exe",
    // while "*.exe" stays.
    first = first.substr(0, first.find(';'));
    size_t dot = first.rfind('.');
    if (dot == std::string::npos) return;
    // Cut to three characters, so that the result fits the caller's four bytes: "*.html" gives
    // "htm".
    std::string e = first.substr(dot + 1, 3);
    if (e.empty() || e[0] == '*' || e[0] == '?') return;
    std::memcpy(ext, e.c_str(), e.size() + 1);
}

// The patterns of the selected type (0-based), or null; whether it is the
// last type.
const char* type_patterns(const std::string& filter, int type, bool* last) {
    // Walks the pairs of NUL-ended texts. For "A", "*.a", "B", "*.b" and the empty end, type 1
    // finds "*.b" and is the last. The result points into the filter and lives only as long as
    // that string is unchanged.
    size_t at = 0;
    int count = 0;
    const char* found = nullptr;
    while (at < filter.size() && filter[at]) {
        size_t desc_end = filter.find('\0', at);
        // A description with no patterns after it ends the walk.
        if (desc_end == std::string::npos || desc_end + 1 >= filter.size()) break;
        const char* pat = filter.c_str() + desc_end + 1;
        if (count == type) found = pat;
        ++count;
        at = desc_end + 1 + std::strlen(pat) + 1;
    }
    *last = type == count - 1;
    return found;
}

void center_on_screen(HWND d) {
    RECT r;
    GetWindowRect(d, &r);
    int x = (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2;
    // The zero width and height are ignored because of SWP_NOSIZE; only the position changes.
    SetWindowPos(d, 0, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// An over-long name is cut so that folder, name and extension fit in 259
// characters.
void shorten_name(HWND d) {
    char name[FSP_PATH_BUFFER];
    GetDlgItemText(d, FILEDLG_NAME, name, sizeof name);
    char folder[FSP_PATH_BUFFER];
    DWORD folder_length = GetCurrentDirectoryA(sizeof folder, folder);
    // A result as large as the buffer or larger means that the folder did not fit and the buffer
    // cannot be used.
    if (folder_length >= sizeof folder) return;
    std::string base = name, ext;
    size_t dot = base.rfind('.');
    if (dot != std::string::npos) {
        ext = base.substr(dot);
        base.resize(dot);
    }
    size_t total = folder_length + base.size() + ext.size();
    if (total <= 259) return;
    size_t over = total - 259;
    // Only the name loses characters; the extension is kept. A folder of 200, a name of 80 and an
    // extension of 4 are 25 over, so 55 characters of the name remain. A name shorter than the
    // excess becomes empty.
    base.resize(base.size() > over ? base.size() - over : 0);
    SetDlgItemText(d, FILEDLG_NAME, (base + ext).c_str());
}

// A name typed without folder ending or '.' gets the selected type's
// extension, unless the request has a default extension of its own.
void append_type_extension(StdFileState* s, HWND d) {
    // The dialog already has this extension as its default and adds it by itself.
    if (s->ext[0]) return;
    bool last = false;
    int type = static_cast<int>(SendDlgItemMessage(d, FILEDLG_TYPES, CB_GETCURSEL, 0, 0));
    const char* pats = type_patterns(s->filter, type, &last);
    // The last type is taken as the one for all files and adds nothing.
    if (!pats || last) return;
    char ext[4];
    pattern_extension(pats, ext);
    if (!ext[0]) return;
    char name[FSP_PATH_BUFFER];
    int n = static_cast<int>(GetDlgItemText(d, FILEDLG_NAME, name, sizeof name));
    // A dot anywhere in the text, even in a folder, counts as an extension already given.
    if (n == 0 || name[n - 1] == '\\' || name[n - 1] == ':' || std::strchr(name, '.')) return;
    std::string with = std::string(name) + "." + ext;
    if (with.size() < sizeof name) SetDlgItemText(d, FILEDLG_NAME, with.c_str());
}

// Runs around the request's own hook or the default one: the window is registered before the hook
// sees WM_INITDIALOG and unregistered after it has seen WM_DESTROY. The hook's result is passed on
// unchanged.
uintptr_t common_hook(HWND d, UINT m, WPARAM w, LPARAM l) {
    StdFileState* s = g_current;
    if (!s) return 0;
    if (m == WM_INITDIALOG) {
        s->dialog = d;
        dlg_apply_dbcs_font(d);
        wnd_register(d, STDFIL_WINDOW_KIND, 0);
    }
    uintptr_t r = s->request->hook ? s->request->hook(d, m, w, l) : stdfil_default_hook(d, m, w, l);
    if (m == WM_DESTROY) wnd_unregister(d);
    return r;
}

// Relies on the dialog leaving the current directory at the folder the user worked in.
void write_folder_in_use(int key) {
    char folder[FSP_PATH_BUFFER];
    DWORD n = GetCurrentDirectoryA(sizeof folder, folder);
    if (n > 0 && n < sizeof folder) stdfil_write_folder(STDFIL_FOLDER_GROUP, key, folder);
}

// STDFIL_FOLDER_NONE leaves the text empty. Other keys use the remembered folder, and the
// program's folder serves when nothing is stored or when it was asked for directly.
void initial_folder(int key, char* out, int size) {
    out[0] = 0;
    if (key == STDFIL_FOLDER_NONE) return;
    if (key != STDFIL_FOLDER_PROGRAM && stdfil_read_folder(STDFIL_FOLDER_GROUP, key, out, size) > 0) return;
    ini_get_program_folder(out, size, 1);
}

// One round of the dialog: -1 to ask again, else the result.
int run_once(StdFileState* s) {
    StdFileRequest* req = s->request;
    // The previous round has already released its spec, so the old pointer must not be used again.
    s->supplied = nullptr;
    BOOL ok = GetOpenFileName(&s->ofn);
    if (!ok) {
        DWORD err = CommDlgExtendedError();
        // Cancelling gives error 0 and shows no message; CDERR_DIALOGFAILURE is passed over as
        // well.
        if (err != 0 && err != CDERR_DIALOGFAILURE) msg_alert(91, static_cast<int32_t>(err));
        // A hook may supply a spec and close the dialog without OK; that still counts as a choice.
        if (!s->supplied) return 0;
    }
    // The folder is remembered before the path is checked, so the user's last folder is kept even
    // if the file is refused.
    if (req->folder_key != STDFIL_FOLDER_NONE && req->folder_key != STDFIL_FOLDER_PROGRAM)
        write_folder_in_use(req->folder_key);
    FileSpec* spec = s->supplied;
    // A supplied spec takes precedence over the typed path.
    if (!spec && fsp_new_from_path(s->file, &spec) != 0) spec = nullptr;
    if (spec && fsp_check_name(spec)) {
        // Ownership passes to the caller here. With no place to put the spec it is released, and
        // the result is still 1.
        if (req->result) *req->result = spec;
        else fsp_release(spec);
        return 1;
    }
    msg_alert(239, 2, oserr_get_text(1118));
    if (spec) fsp_release(spec);
    // Asks again only if the dialog ended with OK. A refused spec from a hook that closed it
    // otherwise ends with 0.
    return ok ? -1 : 0;
}

}  // namespace

const char* stdfil_filter_text(int index) { return lookup(kFilters, index); }
const char* stdfil_title_text(int index) { return lookup(kTitles, index); }

// "A|*.a|" has '|' as its last character and becomes "A", NUL, "*.a", NUL, followed by the closing
// NUL. The std::string keeps its full length despite the NULs inside.
std::string stdfil_build_filter(const char* text) {
    std::string f = text ? text : "";
    if (f.empty()) return f;
    char sep = f.back();
    for (char& c : f)
        if (c == sep) c = '\0';
    f.push_back('\0');   // the list ends with an empty text
    return f;
}

void stdfil_default_extension(const StdFileRequest* req, const std::string& filter, char* ext) {
    ext[0] = 0;
    if (req->default_ext_flag) {
        char buf[16];
        // A missing or empty string is no error; the first pattern is used instead.
        if (str_load(buf, sizeof buf, STDFIL_EXT_GROUP, req->default_ext_index) > 0) {
            // At most three characters of the extension are kept.
            size_t n = std::min<size_t>(std::strlen(buf), 3);
            std::memcpy(ext, buf, n);
            ext[n] = 0;
            return;
        }
    }
    bool last = false;
    const char* first = type_patterns(filter, 0, &last);
    if (first) pattern_extension(first, ext);
}

int stdfil_read_folder(int group, int key_index, char* buffer, int size) {
    if (!buffer || size < 1) return 0;
    // Emptied first, so the caller has a valid text even when the key is unknown.
    buffer[0] = 0;
    const char* key = folder_key_name(group, key_index);
    if (!*key) return 0;
    return ini_read_string(buffer, size, INI_DIRECTORY, key, "");
}

// A null text is written as an empty one, which the next read reports as length 0.
int stdfil_write_folder(int group, int key_index, const char* text) {
    const char* key = folder_key_name(group, key_index);
    if (!*key) return 0;
    return ini_write_string(INI_DIRECTORY, key, text ? text : "");
}

// The window is ignored; the innermost running dialog answers.
StdFileRequest* stdfil_get_request(HWND) { return g_current ? g_current->request : nullptr; }

// Takes ownership in every case: without a running dialog the spec is released at once, and a
// second spec replaces and releases the first. Supplying the same one twice must not release it.
void stdfil_supply_spec(HWND, FileSpec* spec) {
    if (!g_current) {
        fsp_release(spec);
        return;
    }
    if (g_current->supplied && g_current->supplied != spec) fsp_release(g_current->supplied);
    g_current->supplied = spec;
}

uintptr_t stdfil_default_hook(HWND d, UINT m, WPARAM w, LPARAM) {
    StdFileState* s = g_current;
    if (!s) return 0;
    if (m == WM_INITDIALOG) {
        center_on_screen(d);
        return 0;
    }
    if (m != WM_COMMAND) return 0;
    if (LOWORD(w) == IDOK) {
        // The shortened name goes back into the field first, since append_type_extension reads the
        // field again.
        shorten_name(d);
        append_type_extension(s, d);
    } else if (LOWORD(w) == FILEDLG_TYPES && HIWORD(w) == CBN_SELCHANGE) {
        bool last = false;
        int type = static_cast<int>(SendDlgItemMessage(d, FILEDLG_TYPES, CB_GETCURSEL, 0, 0));
        const char* pats = type_patterns(s->filter, type, &last);
        // Written in place because the dialog holds this address as its default extension. A
        // wildcard type or no selection leaves it empty.
        pattern_extension(pats ? pats : "", s->ext);
    }
    return 0;
}

// Sets up the state for one dialog and repeats run_once until a file is accepted or the user gives
// up. A non-zero index in the request takes precedence over the matching text.
int stdfil_open_file_dialog_args(StdFileRequest* req, const LmprArg* args, int count) {
    if (!req) return 0;
    StdFileState state;
    state.request = req;
    state.filter = stdfil_build_filter(req->filter_index ? stdfil_filter_text(req->filter_index) : req->filter_text);
    // Needs the finished filter, whose first pattern may supply the extension.
    stdfil_default_extension(req, state.filter, state.ext);
    char title[64] = {};
    const char* format = req->title_index ? stdfil_title_text(req->title_index) : req->title_format;
    if (format) lmpr_vformat(title, sizeof title, format, args, count);
    // The "Find Library" form asks for the library by name.
    char prompt[128] = {};
    if (req->template_id == STDFIL_TEMPLATE_FIND_LIBRARY)
        lmpr_vformat(prompt, sizeof prompt, "Where is library %s:", args, count);
    char folder[FSP_PATH_BUFFER];
    initial_folder(req->folder_key, folder, sizeof folder);
    if (req->initial_name) std::snprintf(state.file, sizeof state.file, "%s", req->initial_name);

    OPENFILENAME& ofn = state.ofn;
    ofn.hwndOwner = main_get_window();
    ofn.lpstrFilter = state.filter.empty() ? nullptr : state.filter.c_str();
    // Counts from 1 here, while the list box selection used by the hooks counts from 0.
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = state.file;
    ofn.nMaxFile = sizeof state.file;
    ofn.lpstrInitialDir = folder[0] ? folder : nullptr;
    // A null title leaves the choice of title to the dialog.
    ofn.lpstrTitle = format ? title : nullptr;
    ofn.Flags = OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    ofn.lpstrDefExt = state.ext;
    ofn.lCustData = reinterpret_cast<LPARAM>(req->caller_data);
    ofn.lpfnHook = common_hook;
    ofn.templateId = req->template_id ? req->template_id : STDFIL_TEMPLATE_GENERAL;
    ofn.lpstrPrompt = prompt[0] ? prompt : nullptr;

    // A hook can open another dialog while this one runs; restoring the outer state afterwards
    // lets its hooks go on with their own request.
    StdFileState* outer = g_current;
    g_current = &state;
    int result;
    // The file buffer is not cleared between rounds, so a refused path is still there to be
    // corrected.
    while ((result = run_once(&state)) < 0) {
    }
    g_current = outer;
    return result;
}
