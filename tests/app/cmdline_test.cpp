// The command line the program's entry makes from its arguments: the
// options the player knows keep their values, and the first other argument
// names the piece, as a host path (absolute or relative to the working
// folder) or a Windows path, resolved once.
#include <fstream>

#include "app/winmain.h"
#include "appfix.h"
#include "hostlink/inet.h"
#include "platform/sys/folders.h"
#include "platform/sys/path.h"
#include "shell/mainwnd.h"
#include "shell/mnsys.h"
#include "shell/syserr.h"
#include "testkit/piece.h"

namespace at {
namespace {

// Gives each test a drive C of its own and makes its work folder the current one, so "piece.l6r"
// means C:\work\piece.l6r. The working folder and the environment belong to the whole process, so
// TearDown has to put both back.
class CommandLineTest : public AppTest {
protected:
    std::string c_root;   // the host folder of drive C
    std::string saved_cwd;

    void SetUp() override {
        AppTest::SetUp();
        // Set before the reset and before the drive root is asked for, so that the folder of drive
        // C is worked out with this value.
        setenv("L6_DATA_DIR", (dir + "/data").c_str(), 1);
        sys_path_reset();
        c_root = sys_drive_root('C');
        std::filesystem::create_directories(c_root + "/work/sub");
        char cwd[4096];
        // If the old folder cannot be read, TearDown goes to "/", which exists in any case.
        saved_cwd = getcwd(cwd, sizeof cwd) ? cwd : "/";
        ASSERT_EQ(chdir((c_root + "/work").c_str()), 0);
    }
    // The process leaves the work folder before the base deletes the tree. Otherwise later tests
    // would start in a folder that is gone. The paths are reset again once the variable is
    // cleared, so nothing keeps pointing at this test's data folder.
    void TearDown() override {
        (void)!chdir(saved_cwd.c_str());
        unsetenv("L6_DATA_DIR");
        sys_path_reset();
        AppTest::TearDown();
    }

    // Takes the strings by value because argv needs writable characters that live until the call
    // returns. The closing null is not counted: one argument gives three entries and an argc of 2.
    static std::string line_of(std::vector<std::string> args) {
        std::vector<char*> argv{const_cast<char*>("runl6w32")};
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        return main_command_line(static_cast<int>(argv.size()) - 1, argv.data());
    }
};

TEST_F(CommandLineTest, OptionsKeepTheirValuesAndThePieceIsResolvedOnce) {
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    // None of these piece files is created, so the rows check names alone. With C:\work as the
    // current folder, "../other/p.l6r" becomes C:\other\p.l6r. A host path outside drive C's
    // folder, such as /abs/path, comes out on drive Z. The UTF-8 pair C3 A7 becomes the single
    // byte E7.
    const std::string work = c_root + "/work";
    const Case cases[] = {
        {{"piece.l6r"}, "\"C:\\work\\piece.l6r\""},
        {{"./piece.l6r"}, "\"C:\\work\\piece.l6r\""},
        {{"sub/piece.l6r"}, "\"C:\\work\\sub\\piece.l6r\""},
        {{"../other/p.l6r"}, "\"C:\\other\\p.l6r\""},
        {{work + "/sub/piece.l6r"}, "\"C:\\work\\sub\\piece.l6r\""},
        {{"/abs/path/piece.l6r"}, "\"Z:\\abs\\path\\piece.l6r\""},
        {{"my piece.l6r"}, "\"C:\\work\\my piece.l6r\""},
        // UTF-8 arguments become the code page's text, once.
        {{"Le\xC3\xA7on.l6r"}, "\"C:\\work\\Le\xE7on.l6r\""},
        {{"C:\\Le\xC3\xA7on.l6r"}, "\"C:\\Le\xE7on.l6r\""},
        // Windows forms are names already.
        {{"C:\\COURSE\\INTRO.L6R"}, "\"C:\\COURSE\\INTRO.L6R\""},
        {{"d:intro.l6r"}, "\"d:intro.l6r\""},
        {{"\\\\srv\\share\\a.l6r"}, "\"\\\\srv\\share\\a.l6r\""},
        // The options the player knows, in any case and either form of PARENT.
        {{"-PARENT", "4660", "piece.l6r"}, "-PARENT 4660 \"C:\\work\\piece.l6r\""},
        {{"/parent", "17"}, "/parent 17"},
        {{"-TARGETWINDOW", "5", "-TargetIcon", "7", "sub/p"}, "-TARGETWINDOW 5 -TargetIcon 7 \"C:\\work\\sub\\p\""},
        // Anything else names a file; only the first names the piece.
        {{"-x"}, "\"C:\\work\\-x\""},
        {{"a.l6r", "b.l6r"}, "\"C:\\work\\a.l6r\""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        // A row is traced by its last argument, and the empty row needs a name of its own because
        // back() on an empty vector is undefined.
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args.back());
        EXPECT_EQ(line_of(c.args), c.line);
    }
}

// The piece a command line names opens: no Open dialog, no error, and the
// window carries its title while the one message of a run without a host
// is dispatched.
LRESULT title_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // Runs inside WinMain's message handling, while the main window exists. The title goes to a
    // file because this is the forked child, whose memory the test cannot read.
    if (m == WM_USER + 5) {
        char text[128] = "";
        GetWindowText(main_get_window(), text, sizeof text);
        std::ofstream(std::string(getenv("L6_TITLE_OUT"))) << text;
    }
    return DefWindowProc(h, m, w, l);
}

TEST_F(CommandLineTest, ThePieceNamedInEachFormOpens) {
    tk::PieceOptions o;
    o.title = "Named";
    std::vector<uint8_t> bytes = tk::tk_piece_file(o);
    // The same piece is stored under a plain and an accented name, so that the forms below have a
    // real file to find on the host.
    for (const char* name : {"/work/sub/piece.l6r", "/work/sub/Le\xC3\xA7on.l6r"})
        std::ofstream(c_root + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const std::string title_file = dir + "/title.txt";
    setenv("L6_TITLE_OUT", title_file.c_str(), 1);
    // Besides the path styles, the forms leave out the extension ("sub/piece") and change the case
    // ("C:\WORK\SUB\PIECE.L6R"), although the host file is named piece.l6r.
    const std::vector<std::string> forms = {"sub/piece.l6r", "./sub/piece.l6r", "sub/piece",
                                            c_root + "/work/sub/piece.l6r", "C:\\WORK\\SUB\\PIECE.L6R",
                                            "sub/Le\xC3\xA7on.l6r", "C:\\work\\sub\\Le\xC3\xA7on"};
    for (const std::string& form : forms) {
        SCOPED_TRACE(form);
        // Without this, the title left by the form before would let a form pass that opened
        // nothing.
        std::filesystem::remove(title_file);
        // WinMain runs in a fork, so each form starts from the fixture's state and what a run
        // changes in memory ends with the child.
        auto [code, shown] = in_child([&](std::string* out) {
            WNDCLASS wc;
            wc.lpfnWndProc = title_proc;
            wc.lpszClassName = "First";
            RegisterClass(&wc);
            // The message is posted before WinMain starts and waits in the queue. It is handled
            // once the program dispatches messages, by which time the piece should be open.
            PostMessage(CreateWindow("First", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr), WM_USER + 5, 0, 0);
            std::string line = line_of({form});
            int r = WinMain(1, 0, line.c_str(), SW_SHOWNORMAL);
            // The captions of dialogs shown during the run are sent back, so an Open dialog or an
            // error box makes the text nonempty and names itself in the failure.
            for (const UiShown& u : ui_shown()) *out += "[" + u.caption + "]";
            return r;
        });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(shown, "");
        std::ifstream f(title_file);
        std::string title((std::istreambuf_iterator<char>(f)), {});
        // If the message was never dispatched, there is no file, the title reads as empty and the
        // check fails.
        EXPECT_EQ(title, "Named");
    }
    unsetenv("L6_TITLE_OUT");
}

// A piece whose title-bar option is clear opens with the window's title
// bar hidden; with the option set it keeps it.
LRESULT frame_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_USER + 5) {
        // Tests the frame bit of the live window's style, so it reports what the window ended up
        // with and not what the piece asked for.
        const bool framed = GetWindowLong(main_get_window(), GWL_STYLE) & static_cast<LONG>(WS_DLGFRAME);
        std::ofstream(std::string(getenv("L6_TITLE_OUT"))) << (framed ? "framed" : "bare");
    }
    return DefWindowProc(h, m, w, l);
}

TEST_F(CommandLineTest, APieceWithoutATitleBarHidesIt) {
    const std::string out_file = dir + "/frame.txt";
    setenv("L6_TITLE_OUT", out_file.c_str(), 1);
    for (bool title_bar : {false, true}) {
        SCOPED_TRACE(title_bar);
        tk::PieceOptions o;
        o.title = "Bare";
        o.title_bar = title_bar;
        std::vector<uint8_t> bytes = tk::tk_piece_file(o);
        // Both rounds use the same name. Opening the stream for output empties the old file, so
        // the second round reads the piece with the title bar set.
        std::ofstream(c_root + "/work/bare.l6r", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        std::filesystem::remove(out_file);
        auto [code, shown] = in_child([&](std::string*) {
            WNDCLASS wc;
            wc.lpfnWndProc = frame_proc;
            wc.lpszClassName = "First";
            RegisterClass(&wc);
            PostMessage(CreateWindow("First", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr), WM_USER + 5, 0, 0);
            std::string line = line_of({"bare.l6r"});
            return WinMain(1, 0, line.c_str(), SW_SHOWNORMAL);
        });
        EXPECT_EQ(code, 0);
        std::ifstream f(out_file);
        std::string frame((std::istreambuf_iterator<char>(f)), {});
        EXPECT_EQ(frame, title_bar ? "framed" : "bare");
    }
    unsetenv("L6_TITLE_OUT");
}

// Raises the error from inside a window message, so that it happens in the middle of a run. The
// format gives "apptest, 9", which the log is searched for.
LRESULT log_raising_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_USER + 6) syserr_internal_error("%s, %d", "apptest", 9);
    return DefWindowProc(h, m, w, l);
}

// An internal error while a piece runs is logged with the player's
// version, the piece and its user record file; one before any piece has
// opened names neither.
TEST_F(CommandLineTest, AnInternalErrorWhileAPieceRunsLogsThePieceAndItsRecords) {
    std::filesystem::create_directories(dir + "/config/runl6w32/Veltrano/Lumora 6.5");
    // The settings file has to be in place before the child calls WinMain, because the child reads
    // its settings from this test's configuration folder.
    std::ofstream(dir + "/config/runl6w32/Veltrano/Lumora 6.5/L65W.INI") << "[Debug]\r\nShowErrors=yes\r\n";
    std::filesystem::create_directories(dir + "/win");
    tk::PieceOptions o;
    o.title = "Logged";
    std::vector<uint8_t> bytes = tk::tk_piece_file(o);
    std::ofstream(c_root + "/work/logged.l6r", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const std::string log_file = dir + "/win/L6W.LOG";
    for (bool with_piece : {true, false}) {
        SCOPED_TRACE(with_piece);
        // The log is deleted between the rounds. Otherwise the "Course: " line of the first round
        // would still be found in the second, which expects none.
        std::filesystem::remove(log_file);
        auto [code, text] = in_child([&](std::string* out) {
            std::string windows;
            // The code 9 separates a failed set-up from a failed run, since the test expects 0.
            if (path_from_host(dir + "/win", windows) != 0) return 9;
            // Set in the child alone. It makes dir/win the Windows folder, which is where the
            // parent looks for L6W.LOG.
            sys_set_windows_folder(windows);
            // A player its host trusts keeps its record file on disk.
            inet_test_set_trust_mode(0);
            WNDCLASS wc;
            wc.lpfnWndProc = log_raising_proc;
            wc.lpszClassName = "Raiser";
            RegisterClass(&wc);
            PostMessage(CreateWindow("Raiser", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr), WM_USER + 6, 0, 0);
            // No file missing.l6r exists, so in the second round the error is raised with no piece
            // open.
            std::string line = line_of({with_piece ? "logged.l6r" : "missing.l6r"});
            int r = WinMain(1, 0, line.c_str(), SW_SHOWNORMAL);
            *out = join(winmain_trace());
            return r;
        });
        EXPECT_EQ(code, 0);
        EXPECT_NE(text.find("recovered"), std::string::npos) << text;
        std::ifstream f(log_file, std::ios::binary);
        const std::string log((std::istreambuf_iterator<char>(f)), {});
        EXPECT_NE(log.find("+++ Internal Error: apptest, 9\r\n"), std::string::npos) << log;
        char version[256] = "";
        config_get_version_text(version, sizeof version);
        // An empty version would reduce the search below to a blank and a line end, which could
        // match by chance.
        ASSERT_NE(version[0], 0);
        EXPECT_NE(log.find(std::string(" ") + version + "\r\n"), std::string::npos) << log;
        const size_t course = log.find("Course: "), records = log.find("Records: ");
        if (!with_piece) {
            EXPECT_EQ(course, std::string::npos) << log;
            EXPECT_EQ(records, std::string::npos) << log;
            // Both positions are npos here, and substr would throw on them.
            continue;
        }
        ASSERT_NE(course, std::string::npos) << log;
        ASSERT_NE(records, std::string::npos) << log;
        const std::string course_line = log.substr(course, log.find("\r\n", course) - course);
        const std::string records_line = log.substr(records, log.find("\r\n", records) - records);
        EXPECT_NE(course_line.find("logged.l6r"), std::string::npos) << course_line;
        EXPECT_NE(records_line.find("logged.rec"), std::string::npos) << records_line;
        // "Records: " has nine characters, so position 9 is the drive letter and positions 10 and
        // 11 must be ":\".
        EXPECT_EQ(records_line.substr(10, 2), ":\\") << "a full path: " << records_line;
    }
}

}  // namespace
}  // namespace at
