// A piece opened end to end by the built player: served by a host (title,
// user record file in "RecordsLocation", run ended by the host, record 1
// left behind), resumed, started afresh over a damaged record file (kept
// aside) or one of another piece, refused while another player holds its
// record file; a long non-ASCII name that plays and resumes; and named on
// the command line without its extension.
#include "tests/e2e/e2efix.h"

#include "app/winmain.h"
#include "hostlink/inet.h"
#include "script/exstate.h"
#include "shell/mainwnd.h"
#include "shell/mem.h"
#include "store/experm.h"
#include "store/exrec.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/open.h"
#include "store/rm.h"

namespace e2e {
namespace open_t {

// Record 1 of a user record file as this process reads it: whether it is
// there, and the session count that module 2 keeps in it.
struct SavedState {
    bool has_directory = false;
    int sessions = -1;
};

SavedState read_saved_state(const char* path) {
    SavedState out;
    const int32_t budget = mem_budget;
    mem_budget = 64 << 20;
    if (fsp_registry_create() != 1 || fs_init() != 1) return out;
    inet_test_set_trust_mode(0);
    rm_startup();
    FileSpec* spec = nullptr;
    if (fsp_new_from_path(path, &spec) == 0 && exrec_open(spec, 0) == 0) {
        uint16_t length = 0;
        if (uint8_t* item = exrec_lock_item(EXREC_DIRECTORY, EXMOD_SESSION, &length)) {
            out.has_directory = true;
            if (length == EXPERM_STATE_SIZE) out.sessions = experm_read_record(item).count;
            exrec_unlock_item(EXREC_DIRECTORY, EXMOD_SESSION, 0, item);
        }
    }
    exrec_reset();
    fsp_release(spec);
    rm_close_all();
    fs_free();
    fsp_registry_free();
    inet_test_set_trust_mode(-1);
    mem_budget = budget;
    return out;
}

TEST_F(EndToEndTest, HostedPieceOpensRunsUntilTheHostClosesAndResumes) {
    std::string piece = serve_piece("course.l6r", "Course One");
    HostedRun first = run_hosted(piece, "Course One");
    EXPECT_EQ(first.exit_code, 0);
    EXPECT_EQ(first.title, "Course One") << "the piece opened and titled the window";
    EXPECT_EQ(first.start_url_calls, 1) << "the piece's location came from the host";
    ASSERT_TRUE(std::filesystem::exists(saves("course.rec"))) << "the record file is made in RecordsLocation";
    EXPECT_FALSE(std::filesystem::exists(served + "/course.rec"));
    SavedState after_first = read_saved_state("C:\\SAVES\\course.rec");
    EXPECT_TRUE(after_first.has_directory);
    EXPECT_EQ(after_first.sessions, 1) << "a first run starts afresh";

    // The second run restores the saved state (the session count goes on).
    HostedRun second = run_hosted(piece, "Course One");
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_EQ(second.title, "Course One");
    EXPECT_EQ(read_saved_state("C:\\SAVES\\course.rec").sessions, 2);
}

// A player started for a target icon keeps its own settings file: the
// record location comes from "L65WIZARD.INI", not from "L65W.INI".
TEST_F(EndToEndTest, AWizardPlayerReadsItsOwnSettingsFile) {
    std::filesystem::create_directories(root + "/data/drive_c/WIZARD");
    ini_set_target_icon(1);
    ini_init();
    ASSERT_NE(ini_write_string("Directory", INI_RECORDS_LOCATION, "C:\\WIZARD"), 0);
    ASSERT_NE(std::string(ini_current_file()).find("L65WIZARD.INI"), std::string::npos) << ini_current_file();
    ini_close();
    ini_set_target_icon(0);

    std::string piece = serve_piece("wizcourse.l6r", "Wizard Course");
    extra_args = {"-TARGETICON", "12"};
    HostedRun run = run_hosted(piece, "Wizard Course");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.title, "Wizard Course");
    EXPECT_TRUE(std::filesystem::exists(root + "/data/drive_c/WIZARD/wizcourse.rec"))
        << "the record file goes where the wizard's settings say";
    EXPECT_FALSE(std::filesystem::exists(saves("wizcourse.rec")));

    // The same player without the option reads "L65W.INI" again.
    extra_args.clear();
    EXPECT_EQ(run_hosted(piece, "Wizard Course").exit_code, 0);
    EXPECT_TRUE(std::filesystem::exists(saves("wizcourse.rec")));
}

TEST_F(EndToEndTest, UnusableRecordFileIsReplacedAndTheRunStartsAfresh) {
    struct Case {
        const char* name;
        std::vector<uint8_t> (*record_file)(EndToEndTest* t);
        bool damaged;   // kept aside as course.damaged.rec
    };
    const Case cases[] = {
        {"damaged bytes", [](EndToEndTest*) { return std::vector<uint8_t>(300, 0xA5); }, true},
        {"empty file", [](EndToEndTest*) { return std::vector<uint8_t>(); }, false},
        // A record file that another piece left (its stamp is not this
        // piece's), made by a run of that piece.
        {"another piece's",
         [](EndToEndTest* t) {
             std::string other = t->serve_piece("course.l6r", "Other Course");
             t->run_hosted(other, "Other Course");
             std::vector<uint8_t> bytes = read_bytes(t->saves("course.rec"));
             std::filesystem::remove(t->saves("course.rec"));
             return bytes;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> old = c.record_file(this);
        write_bytes(saves("course.rec"), old);
        std::string piece = serve_piece("course.l6r", "Course Two");
        HostedRun run = run_hosted(piece, "Course Two");
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.title, "Course Two");
        EXPECT_NE(read_bytes(saves("course.rec")), old);
        SavedState state = read_saved_state("C:\\SAVES\\course.rec");
        EXPECT_TRUE(state.has_directory);
        EXPECT_EQ(state.sessions, 1);
        if (c.damaged) {
            EXPECT_EQ(read_bytes(saves("course.damaged.rec")), old);
        }
        EXPECT_EQ(std::filesystem::exists(saves("course.damaged.rec")), c.damaged);
        std::filesystem::remove(saves("course.rec"));
        std::filesystem::remove(saves("course.damaged.rec"));
    }
}

// The record files in the records folder.
std::vector<std::string> record_files(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().extension() == ".rec") names.push_back(e.path().filename().string());
    return names;
}

using RecordNamesEndToEnd = EndToEndTest;

TEST_F(RecordNamesEndToEnd, APieceWithA184ByteCyrillicNamePlaysAndResumes) {
    // 92 Cyrillic letters are 184 bytes of UTF-8, a legal name on the host;
    // its URL carries them escaped, 552 characters.
    std::string name;
    for (int i = 0; i < 92; ++i) name += i % 2 ? "\xD1\x83" : "\xD0\x9A";
    std::string piece = serve_piece(name + ".l6r", "Long Name");
    HostedRun first = run_hosted(piece, "Long Name");
    EXPECT_EQ(first.exit_code, 0);
    EXPECT_EQ(first.title, "Long Name") << "the piece plays";
    std::vector<std::string> files = record_files(saves(""));
    ASSERT_EQ(files.size(), 1u) << "its record file is made";
    EXPECT_LE(files[0].size(), 255u);
    const std::string records = "C:\\SAVES\\" + files[0];
    EXPECT_EQ(read_saved_state(records.c_str()).sessions, 1);

    HostedRun second = run_hosted(piece, "Long Name");
    EXPECT_EQ(second.title, "Long Name");
    EXPECT_EQ(record_files(saves("")), files) << "the same record file is opened again";
    EXPECT_EQ(read_saved_state(records.c_str()).sessions, 2) << "and the run resumes from it";
}

// A player that says it has the test's record file open (message 1036).
std::string g_held_path;
LRESULT holding_player(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_USER + 12) {
        char path[512] = "";
        GlobalGetAtomName(static_cast<ATOM>(w), path, sizeof path);
        std::string p = path;
        return p.size() >= g_held_path.size() &&
               p.compare(p.size() - g_held_path.size(), g_held_path.size(), g_held_path) == 0;
    }
    return DefWindowProc(h, m, w, l);
}

TEST_F(EndToEndTest, RecordFileOpenInAnotherPlayerIsLeftIntact) {
    std::string piece = serve_piece("course.l6r", "Course Three");
    ASSERT_EQ(run_hosted(piece, "Course Three").exit_code, 0);
    std::vector<uint8_t> saved = read_bytes(saves("course.rec"));
    ASSERT_FALSE(saved.empty());

    WNDCLASS wc;
    wc.lpfnWndProc = holding_player;
    wc.lpszClassName = "LMWMainClass";
    ASSERT_NE(RegisterClass(&wc), 0);
    g_held_path = "course.rec";
    HWND other = CreateWindow("LMWMainClass", "Other player", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    ASSERT_NE(other, 0u);
    HostedRun run = run_hosted(piece, "Course Three");
    DestroyWindow(other);
    UnregisterClass("LMWMainClass", 0);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.title, "") << "a resuming piece does not run without its saved state";
    EXPECT_EQ(read_bytes(saves("course.rec")), saved) << "saved progress is never lost to a busy file";
}

// ---- a piece named on the command line, no host ----

// The main window's title once the piece opened, marked when the window
// was left unplaced (it is made at size 0 and placed by the open).
std::string g_title;
void note_title(int) {
    char text[512] = "";
    GetWindowText(main_get_window(), text, sizeof text);
    RECT r{};
    GetWindowRect(main_get_window(), &r);
    g_title = text;
    if (r.right - r.left <= 0 || r.bottom - r.top <= 0) g_title += " (not placed)";
}

// Runs the program's entry in a child process with the command line; the
// main window's title when the piece opened ("" when none did).
std::string start_in_child(const std::string& command_line) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe";
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        OpenServices services;
        services.window_ready = note_title;
        open_set_services(&services);
        int code = WinMain(1, 0, command_line.c_str(), SW_SHOWNORMAL);
        if (write(fds[1], g_title.data(), g_title.size()) < 0) code = 9;
        _exit(code);
    }
    close(fds[1]);
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "exit " + std::to_string(status);
    return text;
}

TEST_F(EndToEndTest, PieceNamedOnTheCommandLine) {
    tk::PieceOptions o;
    o.title = "Named Piece";
    write_bytes(root + "/data/drive_c/named.l6r", tk::tk_piece_file(o));
    write_bytes(root + "/data/drive_c/plain", tk::tk_piece_file(o));
    // A FIFO named as a piece would hold the open for a writer for ever.
    ASSERT_EQ(::mkfifo((root + "/data/drive_c/pipe.l6r").c_str(), 0600), 0);
    struct Case {
        const char* command_line;
        const char* title;
    };
    const Case cases[] = {
        {"C:\\named.l6r", "Named Piece"},
        {"C:\\named", "Named Piece"},       // the packaged-piece extension is added
        {"C:\\plain", "Named Piece"},       // a file without extension opens as it is
        {"C:\\missing", ""},                // said, and the run ends
        {"C:\\pipe.l6r", ""},               // not a file: said, and the run ends
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command_line);
        EXPECT_EQ(start_in_child(c.command_line), c.title);
    }
}

// A piece whose host path holds characters the code page cannot hold,
// named on the command line by that path as a standalone start does: it
// opens by the alias the path layer gives it.
TEST_F(EndToEndTest, PieceWithACyrillicOrCjkPathNamedOnTheCommandLine) {
    tk::PieceOptions o;
    o.title = "Named Piece";
    const std::string folders[] = {
        "/data/drive_c/\xD0\xA3\xD1\x80\xD0\xBE\xD0\xBA\xD0\xB8",   // Cyrillic
        "/data/drive_c/\xE6\x95\x99\xE6\x9D\x90",                       // CJK
    };
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        std::filesystem::create_directories(root + folder);
        const std::string host = root + folder + "/\xE7\xAC\xAC\xD0\x96.l6r";
        write_bytes(host, tk::tk_piece_file(o));
        char* argv[] = {const_cast<char*>("runl6w32"), const_cast<char*>(host.c_str()), nullptr};
        EXPECT_EQ(start_in_child(main_command_line(2, argv)), "Named Piece");
    }
}

}  // namespace open_t
}  // namespace e2e
