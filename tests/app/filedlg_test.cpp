// The Open dialog driven headless through the modal hook: filters and
// default extensions, cancelling, a chosen file, the remembered folder in
// the settings file, folder moves, refused names and nested hooks.
#include <cstring>
#include <fstream>
#include <functional>

#include "appfix.h"
#include "platform/sys/file.h"
#include "platform/ui/filedlg.h"
#include "shell/wnd.h"
#include "store/fsp.h"
#include "store/stdfil.h"

namespace at {
namespace {

// Answers each file dialog with the next script (then Cancel when the
// script left it open) and every other dialog with its first button.
struct Driver {
    // The scripts are used in order, one for each file dialog that opens. With none left, a dialog
    // is simply cancelled.
    std::vector<std::function<void(HWND)>> scripts;
    size_t next = 0;
    std::vector<std::string> others;   // texts of the message boxes and alerts shown

    // The window system calls this for each modal dialog, including an alert that opens while a
    // script is still working in a file dialog. The alert is recorded and closed at once, so the
    // script's send can return.
    static void hook(HWND dlg, const UiShown& shown, void* data) {
        auto* d = static_cast<Driver*>(data);
        bool file_dialog = false;
        // A file dialog is known by its list of types. A dialog without that item counts as a
        // message box.
        for (const UiShownItem& i : shown.items) file_dialog |= i.id == FILEDLG_TYPES;
        if (!file_dialog) {
            std::string t = shown.caption;
            for (const UiShownItem& i : shown.items) t += "|" + i.text;
            d->others.push_back(t);
            EndDialog(dlg, IDOK);
            return;
        }
        // The index moves on before the script runs, so a file dialog opened from within a script
        // would take the next script and not repeat this one.
        if (d->next < d->scripts.size()) d->scripts[d->next++](dlg);
        // A script that chose a file has already closed the dialog. One that only looked around,
        // or whose name was refused, leaves it open and is ended with Cancel, so the modal call
        // returns.
        if (IsWindow(dlg)) SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
    }
};

std::string text_of(HWND dlg, int id) {
    char buf[300];
    GetDlgItemText(dlg, id, buf, sizeof buf);
    return buf;
}

std::vector<std::string> list_items(HWND dlg, int id, bool combo) {
    std::vector<std::string> out;
    // Combo boxes and list boxes use different messages for the same questions. If the count fails
    // it is -1, the loop does not run and the list is empty.
    UINT count_msg = combo ? CB_GETCOUNT : LB_GETCOUNT, text_msg = combo ? CB_GETLBTEXT : LB_GETTEXT;
    LRESULT n = SendDlgItemMessage(dlg, id, count_msg, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        char buf[300] = {};
        SendDlgItemMessage(dlg, id, text_msg, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
        out.push_back(buf);
    }
    return out;
}

// OK does not have to close the dialog: a missing file, a folder name or a pattern leaves it open,
// and the script can go on with it.
void type_and_ok(HWND dlg, const char* name) {
    SetDlgItemText(dlg, FILEDLG_NAME, name);
    SendMessage(dlg, WM_COMMAND, IDOK, 0);
}

void pick_type(HWND dlg, int index) {
    SendDlgItemMessage(dlg, FILEDLG_TYPES, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // Setting the selection by message sends no notification, so the one a user's choice would
    // cause is sent by hand. Without it the file list would not follow the new type.
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(FILEDLG_TYPES, CBN_SELCHANGE),
                static_cast<LPARAM>(GetDlgItem(dlg, FILEDLG_TYPES)));
}

void open_folder(HWND dlg, const std::string& entry) {
    // Starting at -1 searches the whole list. Entries are written as the list shows them: "[-d-]"
    // for drive D and "[course]" for a folder.
    LRESULT i = SendDlgItemMessage(dlg, FILEDLG_FOLDERS, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                   reinterpret_cast<LPARAM>(entry.c_str()));
    // A failure here leaves this helper only, and the script that called it goes on.
    ASSERT_GE(i, 0) << entry;
    SendDlgItemMessage(dlg, FILEDLG_FOLDERS, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
    // Selecting alone does not open the folder. The double-click notification does that.
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(FILEDLG_FOLDERS, LBN_DBLCLK),
                static_cast<LPARAM>(GetDlgItem(dlg, FILEDLG_FOLDERS)));
}

std::string lower(std::string s) {
    // The cast keeps bytes from 0x80 up from reaching tolower as negative numbers, for which its
    // behaviour is undefined.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

class FileDialogTest : public AppTest {
protected:
    Driver driver;
    // A marker address that is compared but not dereferenced. It tells a result the dialog did not
    // write from one it set to null.
    FileSpec* const untouched = reinterpret_cast<FileSpec*>(0x5A5A);
    FileSpec* result = untouched;

    void SetUp() override {
        AppTest::SetUp();
        std::filesystem::create_directories(dir + "/d/course/sub");
        for (const char* f : {"course/intro.l6r", "course/setup.exe", "course/run.bat", "course/notes.txt",
                              "course/sub/deep.l6r"})
            std::ofstream(dir + "/d/" + f) << "x";
        // The tests' D:\course is the host folder dir/d/course with the files made above.
        sys_map_drive('D', dir + "/d");
        ASSERT_EQ(fsp_registry_create(), 1);
        ASSERT_EQ(wnd_registry_init(), 1);
        // Installed after the base SetUp, which clears the hook. The base TearDown removes it
        // again before the driver it points to is destroyed.
        ui_set_modal_hook(&Driver::hook, &driver);
    }
    void TearDown() override {
        // The last result is released here while the file registry still exists. A test that runs
        // several dialogs has to deal with the earlier results itself.
        if (result != untouched && result) fsp_release(result);
        fsp_registry_free();
        wnd_registry_free();
        AppTest::TearDown();
    }
    StdFileRequest request(int filter, int key) {
        StdFileRequest r;
        r.filter_index = filter;
        r.folder_key = key;
        // The dialog writes its answer straight into the fixture's member, so two requests in one
        // test share it.
        r.result = &result;
        return r;
    }
    std::string result_path() {
        char buf[300] = {};
        fsp_get_path(result, buf, sizeof buf);
        return buf;
    }
    std::string program_folder() {
        char buf[300];
        ini_get_program_folder(buf, sizeof buf, 1);
        return buf;
    }
    std::string setting(const char* key) {
        char buf[300];
        ini_read_string(buf, sizeof buf, "Directory", key, "<none>");
        return buf;
    }
};

TEST(FileFilterTest, FiltersAndDefaultExtensions) {
    // This test has no fixture, so it loads the strings that stdfil_filter_text() needs by itself.
    str_init(0, 7);
    struct Case {
        int filter;
        const char* text;
        int flag, ext_index;
        const char* ext;
    } cases[] = {
        {1, nullptr, 0, 0, "l6r"},    {3, nullptr, 0, 0, "exe"},   {4, nullptr, 0, 0, "exe"},
        {5, nullptr, 0, 0, "l6e"},    {28, nullptr, 0, 0, "bmp"},  {29, nullptr, 0, 0, "txt"},
        {0, "Any|*.*|", 0, 0, ""},    {0, "Odd|*.?x|", 0, 0, ""},   {0, "Long#*.abcdef#", 0, 0, "abc"},
        {1, nullptr, 1, 0, "l6p"},    {29, nullptr, 1, 1, "l6r"},  {29, nullptr, 1, 999, "txt"},
        {0, nullptr, 0, 0, ""},
    };
    // Filter 0 takes the row's own text. "Long#*.abcdef#" ends with "#", which makes "#" its
    // separator, and its extension is cut to "abc". A wildcard in the extension gives none. With
    // the flag set, index 1 gives "l6r" for filter 29, while index 999 falls back to the filter's
    // own "txt".
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.filter) + " " + (c.text ? c.text : "-"));
        StdFileRequest r;
        r.filter_index = c.filter;
        r.default_ext_flag = c.flag;
        r.default_ext_index = c.ext_index;
        std::string f = stdfil_build_filter(c.filter ? stdfil_filter_text(c.filter) : c.text);
        // Room for three characters and the closing NUL.
        char ext[4];
        stdfil_default_extension(&r, f, ext);
        EXPECT_STREQ(ext, c.ext);
    }
    // The expected string states its length because it holds NULs: 2 + 4 + 2 + 4 for the four
    // texts with their ends, and 1 for the empty text, makes 13.
    std::string f = stdfil_build_filter("A|*.a|B|*.b|");
    EXPECT_EQ(f, std::string("A\0*.a\0B\0*.b\0\0", 13)) << "separators become NULs, an empty text ends the list";
}

TEST_F(FileDialogTest, TypesListTheirFilesAndSwitchTheExtension) {
    std::vector<std::string> types, first, all;
    driver.scripts.push_back([&](HWND dlg) {
        types = list_items(dlg, FILEDLG_TYPES, true);
        first = list_items(dlg, FILEDLG_FILES, false);
        // Types count from 0: "All available", then EXE, PIF, COM and batch files, and "All files"
        // at 5.
        pick_type(dlg, 5);   // "All files"
        all = list_items(dlg, FILEDLG_FILES, false);
        pick_type(dlg, 4);   // "Batch files": a typed name gets ".bat"
        type_and_ok(dlg, "run");
    });
    StdFileRequest r = request(4, STDFIL_FOLDER_PACKAGES);
    // The folder is stored before the dialog opens, so that its lists show D:\course without any
    // move.
    ASSERT_EQ(stdfil_write_folder(STDFIL_FOLDER_GROUP, STDFIL_FOLDER_PACKAGES, "D:\\course"), 1);
    ASSERT_EQ(stdfil_open_file_dialog(&r), 1);
    EXPECT_EQ(join(types), "All available EXE files PIF files COM files Batch files All files");
    EXPECT_EQ(join(first), "run.bat setup.exe");
    EXPECT_EQ(join(all), "intro.l6r notes.txt run.bat setup.exe");
    EXPECT_EQ(lower(result_path()), "d:\\course\\run.bat");
}

TEST_F(FileDialogTest, CancelLeavesResultAndSettingsAlone) {
    // The script types a name but does not press OK, so the driver's Cancel ends the dialog. The
    // typed name must not reach the result or the settings.
    driver.scripts.push_back([](HWND dlg) { SetDlgItemText(dlg, FILEDLG_NAME, "intro.l6r"); });
    StdFileRequest r = request(1, STDFIL_FOLDER_COURSES);
    EXPECT_EQ(stdfil_open_file_dialog(&r), 0);
    EXPECT_EQ(result, untouched);
    EXPECT_EQ(setting("Courses"), "<none>");
    EXPECT_TRUE(driver.others.empty()) << "no alert for a cancel";
    EXPECT_EQ(wnd_find_by_kind(STDFIL_WINDOW_KIND), 0u) << "the registry forgets the dialog";
}

TEST_F(FileDialogTest, ChosenFileIsRememberedUnderItsKey) {
    std::string opened_in;
    HWND registered = 0, dialog = 0;
    driver.scripts.push_back([&](HWND dlg) {
        dialog = dlg;
        registered = wnd_find_by_kind(STDFIL_WINDOW_KIND);
        opened_in = lower(text_of(dlg, FILEDLG_FOLDER_TEXT));
        // The dialog opened in the program's folder, so the script first changes to drive D and
        // then enters the folder there.
        open_folder(dlg, "[-d-]");
        open_folder(dlg, "[course]");
        type_and_ok(dlg, "intro");   // "Packaged files" adds ".l6r"
    });
    std::string second_in;
    driver.scripts.push_back([&](HWND dlg) { second_in = lower(text_of(dlg, FILEDLG_FOLDER_TEXT)); });
    StdFileRequest r = request(1, STDFIL_FOLDER_COURSES);
    r.title_index = 2;
    ASSERT_EQ(stdfil_open_file_dialog(&r, "intro.l6r"), 1);
    // The dialog shows its folder without a closing backslash and the program folder has one, so
    // it is added before comparing.
    EXPECT_EQ(lower(opened_in + "\\"), lower(program_folder())) << "no value yet: the program's folder";
    EXPECT_EQ(registered, dialog);
    EXPECT_EQ(lower(result_path()), "d:\\course\\intro.l6r");
    EXPECT_EQ(lower(setting("Courses")), "d:\\course");
    EXPECT_EQ(ui_shown().front().caption, "Where is intro.l6r?");
    // The next dialog with the same key opens where the last one ended.
    FileSpec* first = result;
    // The first spec is set aside and the marker put back, since the second dialog uses the same
    // result. It is restored at the end so that TearDown releases it.
    result = untouched;
    EXPECT_EQ(stdfil_open_file_dialog(&r, "x"), 0);
    EXPECT_EQ(second_in, "d:\\course");
    result = first;
}

TEST_F(FileDialogTest, FolderKeys) {
    struct Case {
        int key;
        const char* stored;      // "Movies" value before, null for none
        const char* folder;      // where the dialog opens ("" the program's folder)
        const char* written;     // the "Movies" value after
    } cases[] = {
        {STDFIL_FOLDER_MOVIES, "D:\\course\\sub", "d:\\course\\sub", "D:\\course\\sub"},
        {STDFIL_FOLDER_MOVIES, "", "", "D:\\course\\sub"},
        {STDFIL_FOLDER_PROGRAM, "D:\\course", "", "D:\\course"},
    };
    // The rows share one settings file, so each stores its "Movies" value first. In the last row
    // the program key opens in the program's folder and "Movies" keeps D:\course, although the
    // file was chosen in D:\course\sub.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        if (c.stored) stdfil_write_folder(STDFIL_FOLDER_GROUP, STDFIL_FOLDER_MOVIES, c.stored);
        std::string opened_in;
        driver.scripts.push_back([&](HWND dlg) {
            opened_in = lower(text_of(dlg, FILEDLG_FOLDER_TEXT));
            pick_type(dlg, 1);
            type_and_ok(dlg, "D:\\course\\sub\\deep.l6r");
        });
        StdFileRequest r = request(1, c.key);
        ASSERT_EQ(stdfil_open_file_dialog(&r), 1);
        // The result is released in each round, because the next dialog would overwrite the
        // pointer and TearDown releases just the last one.
        fsp_release(result);
        result = untouched;
        std::string want = *c.folder ? c.folder : lower(program_folder());
        // The dialog shows folders without a closing backslash, except for a drive root: "C:\" has
        // three characters and keeps its own.
        if (want.size() > 3 && want.back() == '\\') want.pop_back();
        EXPECT_EQ(opened_in, want);
        EXPECT_EQ(setting("Movies"), c.written);
    }
}

TEST_F(FileDialogTest, MissingFileIsAskedAgainInTheDialog) {
    std::vector<std::string> after;
    driver.scripts.push_back([&](HWND dlg) {
        open_folder(dlg, "[-d-]");
        open_folder(dlg, "[course]");
        type_and_ok(dlg, "nothere.l6r");
        // By now the alert has come and gone inside the send above, as the driver answers it at
        // once.
        ASSERT_TRUE(IsWindow(dlg)) << "the dialog stays for another name";
        type_and_ok(dlg, "sub");      // a folder name moves there
        after = list_items(dlg, FILEDLG_FILES, false);
        type_and_ok(dlg, "*.*");      // a pattern lists what it matches
    });
    StdFileRequest r = request(1, STDFIL_FOLDER_NONE);
    // The pattern leaves the dialog open too, so the driver cancels it and the call returns 0.
    EXPECT_EQ(stdfil_open_file_dialog(&r), 0);
    ASSERT_EQ(driver.others.size(), 1u);
    EXPECT_NE(driver.others[0].find("File not found"), std::string::npos) << driver.others[0];
    EXPECT_EQ(join(after), "deep.l6r");
    EXPECT_EQ(result, untouched);
}

TEST_F(FileDialogTest, OverLongNameIsCutToFit) {
    std::string after;
    driver.scripts.push_back([&](HWND dlg) {
        open_folder(dlg, "[-d-]");
        open_folder(dlg, "[course]");
        pick_type(dlg, 1);   // "All files": no extension is added
        // The typed name has 254 characters and there is room for 250, so four of the letters go
        // and ".txt" stays.
        type_and_ok(dlg, (std::string(250, 'a') + ".txt").c_str());
        after = text_of(dlg, FILEDLG_NAME);
    });
    StdFileRequest r = request(1, STDFIL_FOLDER_NONE);
    EXPECT_EQ(stdfil_open_file_dialog(&r), 0);
    // "D:\course" (9) + name + ".txt" fit in 259 characters.
    EXPECT_EQ(after, std::string(246, 'a') + ".txt");
}

TEST_F(FileDialogTest, FindLibraryAsksByName) {
    StdFileRequest r = request(5, STDFIL_FOLDER_LIBRARIES);
    r.template_id = STDFIL_TEMPLATE_FIND_LIBRARY;
    r.title_index = 5;
    // There is no script, so the driver cancels the dialog. The test reads what was recorded when
    // it was shown.
    EXPECT_EQ(stdfil_open_file_dialog(&r, "MYLIB.L6E"), 0);
    ASSERT_EQ(ui_shown().size(), 1u);
    EXPECT_EQ(ui_shown()[0].caption, "Find Library");
    EXPECT_EQ(ui_shown()[0].item_text(FILEDLG_PROMPT), "Where is library MYLIB.L6E:");
    r.template_id = 0;
    // Cleared so that entry 0 is the second dialog and not the one before.
    ui_clear_shown();
    stdfil_open_file_dialog(&r, "MYLIB.L6E");
    EXPECT_EQ(ui_shown()[0].item_text(FILEDLG_PROMPT), "") << "the general form has no prompt";
}

// A caller's hook sees the request and may hand over a spec of its own; a
// spec the file layer finds unacceptable (here a URL whose name holds a
// blank) is refused with alert 239 and the dialog is shown again.
uintptr_t supplying_hook(HWND dlg, UINT m, WPARAM w, LPARAM l) {
    StdFileRequest* r = stdfil_get_request(dlg);
    // The request may be null, and one without caller data has no counter, so both are left to the
    // default handling.
    if (m == WM_COMMAND && LOWORD(w) == IDOK && r && r->caller_data) {
        int* round = static_cast<int*>(r->caller_data);
        FileSpec* spec = nullptr;
        // The first OK replaces the typed name with the URL spec. On the second OK the counter is
        // 2, the condition stops before a spec is made, and the typed path is used.
        if (++*round == 1 && fsp_new_url_from_text("http://host/my piece.l6r", &spec) == 0)
            stdfil_supply_spec(dlg, spec);
    }
    // The message goes on to the default hook even after a spec was supplied, since that is where
    // OK is carried out.
    return stdfil_default_hook(dlg, m, w, l);
}

TEST_F(FileDialogTest, RefusedNameIsAskedAgain) {
    int round = 0;
    // Two equal scripts, because the dialog comes up twice: once for the refused spec and once for
    // the typed file.
    for (int i = 0; i < 2; ++i)
        driver.scripts.push_back([](HWND dlg) { type_and_ok(dlg, "D:\\course\\intro.l6r"); });
    StdFileRequest r = request(1, STDFIL_FOLDER_NONE);
    r.hook = supplying_hook;
    r.caller_data = &round;
    ASSERT_EQ(stdfil_open_file_dialog(&r), 1);
    EXPECT_EQ(round, 2);
    EXPECT_EQ(driver.next, 2u) << "shown again after the refusal";
    ASSERT_EQ(driver.others.size(), 1u);
    EXPECT_NE(driver.others[0].find("filename format is incorrect"), std::string::npos) << driver.others[0];
    EXPECT_EQ(lower(result_path()), "d:\\course\\intro.l6r");
}

TEST_F(FileDialogTest, PlatformDialogErrors) {
    OPENFILENAME ofn;
    // The structure has no buffer yet, so the call fails before a dialog is shown and uses up no
    // script.
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
    // A buffer too small for the chosen path reports the size it needs.
    char small[8] = "run.bat";
    ofn.lpstrFile = small;
    ofn.nMaxFile = sizeof small;
    ofn.lpstrInitialDir = "D:\\course";
    // OK is pressed without typing, as the name "run.bat" comes from the caller's buffer.
    driver.scripts.push_back([](HWND dlg) { SendMessage(dlg, WM_COMMAND, IDOK, 0); });
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    // "D:\course\run.bat" has 17 characters and needs 18 with its NUL, too many for the 8 given.
    // The needed size replaces the start of the buffer, so the name in it is lost.
    EXPECT_EQ(static_cast<unsigned char>(small[0]), std::strlen("D:\\course\\run.bat") + 1);
    // A long enough one gets the path and where its parts start.
    char buf[64] = "run.bat";
    ofn.lpstrFile = buf;
    ofn.nMaxFile = sizeof buf;
    driver.scripts.push_back([](HWND dlg) { SendMessage(dlg, WM_COMMAND, IDOK, 0); });
    ASSERT_TRUE(GetOpenFileName(&ofn));
    // A successful call also clears the error left by the one before.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(lower(buf), "d:\\course\\run.bat");
    // Offsets count from 0: "D:\course\" takes positions 0 to 9, so the name starts at 10, and
    // after "run." the extension starts at 14.
    EXPECT_EQ(ofn.nFileOffset, 10);
    EXPECT_EQ(ofn.nFileExtension, 14);
}

}  // namespace
}  // namespace at
