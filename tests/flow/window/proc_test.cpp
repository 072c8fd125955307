// The presentation window's procedure in the main window's handler chain:
// closing only asks the loop to end, keys reach the input queue only from
// the active window outside a restore, a forwarded mouse message is taken
// only from the host or the linked player window in their own process,
// queued input is discarded by kind, and the user record file's folder
// comes from the settings or the application-data folder.
#include <filesystem>

#include "../../store/records/open_fixture.h"
#include "flow/exinput.h"
#include "flow/exk.h"
#include "flow/exw.h"
#include "shell/mainwnd.h"
#include "shell/mem.h"
#include "shell/quit.h"
#include "shell/wizard.h"

namespace l6test {
namespace {

using namespace pf;

// Sends messages to the main window and checks the answers, the input they produce and the
// window's state; a second fixture checks which folder the record file gets. Input hooks add a
// line for each key or press to the list returned here, which a test empties before a message and
// compares after it. Posted messages take effect once drain has dispatched them, so it runs before
// such effects are checked. In the folder tests the settings must be written before the piece or
// its record spec is opened, because the folder is chosen then.
std::vector<std::string>& seen() {
    static std::vector<std::string> lines;
    return lines;
}
// The kinds seen here are 1 for down, 0 for up and 2 for a character. Only the low 16 bits of the
// code are kept, so small b going down reads "key 1 98".
void on_key(const ::InputEvent* e) {
    seen().push_back("key " + std::to_string(e->kind) + " " + std::to_string(e->code & 0xFFFF));
}
void on_press(int x, int y, int dbl) {
    seen().push_back("press " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(dbl));
}

// A window of another part of the program (the linked player, a
// stranger): it counts the answers 1225 it gets.
int g_taken_answers = 0;
LRESULT peer_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == EXW_MSG_MOUSE_TAKEN) ++g_taken_answers;
    return DefWindowProc(hwnd, msg, wp, lp);
}

class PresentProcTest : public OpenTest {
protected:
    HWND main = 0;

    // Window and quit flag are cleared before the window is created, so nothing carries over from
    // an earlier test. The fixed position and size make room for the points the mouse test uses.
    // Draining comes before the list is emptied, so that messages from creating the window are not
    // taken for a test's own.
    void SetUp() override {
        OpenTest::SetUp();
        main_clear_window();
        main_clear_quit_flag();
        ASSERT_EQ(main_create_main_window(SW_SHOWNORMAL), 1);
        main = main_get_window();
        SetWindowPos(main, 0, 100, 50, 300, 200, SWP_NOZORDER);
        exw_register();
        ExInputHooks h;
        h.post_key_event = on_key;
        h.click_press = on_press;
        exinput_set_hooks(&h);
        drain();
        seen().clear();
        g_taken_answers = 0;
    }
    // The hooks go first, so that messages sent while the window is destroyed no longer reach the
    // recorders. The window handler is removed after the window is gone and the queue is drained,
    // and the base fixture is torn down last because it was set up first.
    void TearDown() override {
        exinput_set_hooks(nullptr);
        exk_set_suspended_flag(0);
        wizard_free();
        if (main && IsWindow(main)) DestroyWindow(main);
        drain();
        main_set_window_handler(nullptr);
        main_clear_window();
        main_clear_quit_flag();
        OpenTest::TearDown();
    }
    // Dispatches what is waiting, except WM_QUIT, which is taken out and dropped. The limit of
    // 1000 ends the loop even if handling one message keeps producing another.
    static void drain() {
        MSG m;
        for (int n = 0; n < 1000 && PeekMessage(&m, 0, 0, 0, PM_REMOVE); ++n)
            if (m.message != WM_QUIT) DispatchMessage(&m);
    }
    // A class name can be registered only once, while tests create several of these windows, so
    // the class is looked up first. The caller destroys the window it gets.
    HWND peer_window() {
        WNDCLASS probe;
        if (!GetClassInfo(0, "ProcTestPeer", &probe)) {
            WNDCLASS wc;
            wc.lpfnWndProc = peer_proc;
            wc.lpszClassName = "ProcTestPeer";
            EXPECT_NE(RegisterClass(&wc), 0);
        }
        return CreateWindow("ProcTestPeer", "", WS_POPUP, 0, 0, 50, 50, 0, 0, 0, nullptr);
    }
};

// WM_CLOSE sets the quit flag and is answered with 0 without reaching the default handling, which
// would destroy the window. Answering 1 to WM_ERASEBKGND tells the system that the background
// needs no further erasing.
TEST_F(PresentProcTest, CloseOnlyAsksTheLoopToEndAndTheBackgroundIsNeverErased) {
    EXPECT_EQ(SendMessage(main, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(main_get_quit_flag(), 1);
    EXPECT_TRUE(IsWindow(main)) << "the loop saves the run before the window goes";
    EXPECT_EQ(SendMessage(main, WM_ERASEBKGND, 0, 0), 1);
}

// Both conditions must hold at once: the main window is active and no restore is going on. The key
// code 'B' is 66 and is queued as 98, the small letter. The system variants give the same lines as
// the plain ones.
TEST_F(PresentProcTest, KeysReachTheQueueOnlyFromTheActiveWindowOutsideARestore) {
    HWND other = peer_window();
    const struct {
        const char* what;
        bool active;
        bool restoring;
        UINT msg;
        WPARAM wp;
        std::vector<std::string> queued;
    } cases[] = {
        // Letters without Shift are queued as their small letters.
        {"a key down", true, false, WM_KEYDOWN, 'B', {"key 1 98"}},
        {"a key up", true, false, WM_KEYUP, 'B', {"key 0 98"}},
        {"a character", true, false, WM_CHAR, 'b', {"key 2 98"}},
        {"a system key down is a key down", true, false, WM_SYSKEYDOWN, 'B', {"key 1 98"}},
        {"a system key up is a key up", true, false, WM_SYSKEYUP, 'B', {"key 0 98"}},
        {"inactive", false, false, WM_KEYDOWN, 'B', {}},
        {"inactive character", false, false, WM_CHAR, 'b', {}},
        {"restoring", true, true, WM_KEYDOWN, 'B', {}},
        {"restoring character", true, true, WM_CHAR, 'b', {}},
    };
    for (const auto& c : cases) {
        // Activating the other window is what makes the main window inactive. The messages are
        // still sent straight to the main window, so the procedure itself has to turn them away.
        SetActiveWindow(c.active ? main : other);
        exk_set_suspended_flag(c.restoring ? 1 : 0);
        seen().clear();
        SendMessage(main, c.msg, c.wp, 0);
        EXPECT_EQ(seen(), c.queued) << c.what;
    }
    exk_set_suspended_flag(0);
    DestroyWindow(other);
}

TEST_F(PresentProcTest, AltF4StillClosesAfterTheKeyIsQueued) {
    SetActiveWindow(main);
    // Bit 29 of the last argument says that Alt is held. F4 has the key code 115, which is the
    // number expected in the queue.
    SendMessage(main, WM_SYSKEYDOWN, VK_F4, 1 << 29);
    // The default handling of Alt+F4 closes by way of further messages, so the quit flag is
    // checked after the queue has been worked off.
    drain();
    EXPECT_EQ(seen(), std::vector<std::string>{"key 1 115"});
    EXPECT_EQ(main_get_quit_flag(), 1) << "the window's own handling still closes";
}

// The cover shares the window's top left corner and reaches one pixel further right and down. It
// must not take the activation: exw_is_window_active would turn 0, and keys would stop reaching
// the queue.
TEST_F(PresentProcTest, TheCoverLiesOverTheWindowOnePixelLargerWithoutActivating) {
    SetActiveWindow(main);
    EXPECT_EQ(exw_is_window_active(), 1);
    HWND cover = exw_create_cover(main);
    ASSERT_NE(cover, 0u);
    char cls[32] = "";
    GetClassName(cover, cls, sizeof cls);
    EXPECT_STREQ(cls, "LMW_COVER");
    RECT w{}, c{};
    GetWindowRect(main, &w);
    GetWindowRect(cover, &c);
    EXPECT_EQ(c.left, w.left);
    EXPECT_EQ(c.top, w.top);
    EXPECT_EQ(c.right, w.right + 1);
    EXPECT_EQ(c.bottom, w.bottom + 1);
    EXPECT_TRUE(IsWindowVisible(cover));
    EXPECT_EQ(GetActiveWindow(), main) << "shown without activation";
    EXPECT_EQ(exw_is_window_active(), 1);
    // The cover answers these itself with 0. For WM_NCHITTEST that means the point lies on no part
    // of a window.
    for (UINT m : {WM_ERASEBKGND, WM_NCHITTEST, WM_NCPAINT}) EXPECT_EQ(SendMessage(cover, m, 0, 0), 0) << m;
    HWND second = exw_create_cover(main);
    EXPECT_NE(second, 0u) << "the class is registered once and used again";
    DestroyWindow(second);
    DestroyWindow(cover);
    EXPECT_EQ(exw_create_cover(0), 0u);
    HWND other = peer_window();
    SetActiveWindow(other);
    EXPECT_EQ(exw_is_window_active(), 0);
    DestroyWindow(other);
}

// WM_COPYDATA 1224: {u16 message, u16 wParam, i32 screen point, u16 source}.
std::vector<uint8_t> forwarded(uint16_t msg, int x, int y, size_t size = EXW_FORWARDED_MOUSE_SIZE) {
    std::vector<uint8_t> b(size, 0);
    // The whole packet is built first and then cut to the wanted size, so the writes stay in
    // bounds even for a packet that is too short. The point is stored as two 16-bit halves, x
    // before y, and the source word at the end stays 0.
    std::vector<uint8_t> full(EXW_FORWARDED_MOUSE_SIZE, 0);
    mem_put_u16(full.data(), msg);
    mem_put_u16(full.data() + 2, 1);
    mem_put_u16(full.data() + 4, static_cast<uint16_t>(x));
    mem_put_u16(full.data() + 6, static_cast<uint16_t>(y));
    std::copy(full.begin(), full.begin() + static_cast<long>(std::min(size, full.size())), b.begin());
    return b;
}

// The WPARAM of WM_COPYDATA names the sending window, and the command line names the linked one.
// Each refused row departs from the accepted one in a single respect: the sender, the kind of
// message or the length. A refusal answers 0, produces no press and sends nothing back to the
// sender.
TEST_F(PresentProcTest, AForwardedMouseMessageIsTakenOnlyFromTheLinkedWindow) {
    HWND linked = peer_window(), stranger = peer_window();
    ASSERT_EQ(wizard_parse_command_line(("-TARGETWINDOW " + std::to_string(linked)).c_str()), 1);
    POINT origin{0, 0};
    // Packets carry screen coordinates, while the press is reported relative to the client area.
    // Adding the client origin to 40 and 30 here means the procedure has to arrive at "press 40,30
    // 0".
    ClientToScreen(main, &origin);
    const int x = origin.x + 40, y = origin.y + 30;
    const std::string press = "press 40,30 0";
    const struct {
        const char* what;
        HWND from;
        std::vector<uint8_t> payload;
        LRESULT answer;
        std::vector<std::string> pressed;
        int answers;
    } cases[] = {
        {"the linked player window", linked, forwarded(WM_LBUTTONDOWN, x, y), 1, {press}, 1},
        {"a stranger", stranger, forwarded(WM_LBUTTONDOWN, x, y), 0, {}, 0},
        {"no window named", 0, forwarded(WM_LBUTTONDOWN, x, y), 0, {}, 0},
        {"this window itself", main, forwarded(WM_LBUTTONDOWN, x, y), 0, {}, 0},
        {"no mouse message", linked, forwarded(WM_KEYDOWN, 'Q', 0), 0, {}, 0},
        {"a short packet", linked, forwarded(WM_LBUTTONDOWN, x, y, EXW_FORWARDED_MOUSE_SIZE - 1), 0, {}, 0},
    };
    for (const auto& c : cases) {
        seen().clear();
        g_taken_answers = 0;
        COPYDATASTRUCT cds;
        cds.dwData = EXW_CODE_FORWARDED_MOUSE;
        cds.cbData = static_cast<DWORD>(c.payload.size());
        cds.lpData = const_cast<uint8_t*>(c.payload.data());
        EXPECT_EQ(SendMessage(main, WM_COPYDATA, c.from, reinterpret_cast<LPARAM>(&cds)), c.answer) << c.what;
        // The answer 1 comes straight from SendMessage, but the sender is also told with a message
        // of its own. The queue is worked off before the count so that a posted one is included.
        drain();
        EXPECT_EQ(seen(), c.pressed) << c.what;
        EXPECT_EQ(g_taken_answers, c.answers) << c.what << ": the answer goes to the window that forwarded it";
    }
    // A linked window that is gone forwards nothing.
    DestroyWindow(linked);
    std::vector<uint8_t> p = forwarded(WM_LBUTTONDOWN, x, y);
    COPYDATASTRUCT cds;
    cds.dwData = EXW_CODE_FORWARDED_MOUSE;
    cds.cbData = static_cast<DWORD>(p.size());
    cds.lpData = p.data();
    EXPECT_EQ(SendMessage(main, WM_COPYDATA, linked, reinterpret_cast<LPARAM>(&cds)), 0);
    EXPECT_TRUE(seen().empty());
    DestroyWindow(stranger);
}

// Bit 1 removes mouse messages and bit 2 removes key messages, so 3 removes both. WM_USER is
// neither kind and stays in each row, and the messages that are left keep their order.
TEST_F(PresentProcTest, QueuedInputIsDiscardedByKind) {
    const struct {
        int flags;
        std::vector<UINT> left;
    } cases[] = {
        {1, {WM_KEYDOWN, WM_CHAR, WM_USER}},
        {2, {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_MBUTTONDBLCLK, WM_USER}},
        {3, {WM_USER}},
    };
    for (const auto& c : cases) {
        for (UINT m : {WM_MOUSEMOVE, WM_KEYDOWN, WM_LBUTTONDOWN, WM_CHAR, WM_MBUTTONDBLCLK, WM_USER})
            PostMessage(main, m, 0, 0);
        exw_discard_input(c.flags);
        std::vector<UINT> left;
        MSG m;
        while (PeekMessage(&m, main, 0, 0, PM_REMOVE))
            if (m.message != WM_PAINT) left.push_back(m.message);
        EXPECT_EQ(left, c.left) << "flags " << c.flags;
    }
}

// ---- the user record file's folder ----

class RecordFolderTest : public OpenTest {
protected:
    // The environment variable is set before ini_init, so that the settings are opened with the
    // application data already pointing inside the test's drive.
    void SetUp() override {
        OpenTest::SetUp();
        // The application data inside drive C, so the test can look at it.
        ::setenv("XDG_CONFIG_HOME", host("appdata").c_str(), 1);
        ASSERT_EQ(ini_init(), 1);
        for (const char* d : {"SAVES", "MINE"}) ::mkdir(host(d).c_str(), 0777);
    }
    // The settings are closed while the base fixture's drive is still there.
    void TearDown() override {
        ini_close();
        OpenTest::TearDown();
    }
    // The folder of the spec the running piece's record file gets.
    static std::string records_folder() {
        // An empty result means that there is no running piece's record spec or that it gives no
        // folder, so a comparison with an expected folder then fails.
        RunningFile* run = open_running_file();
        char text[FSP_PATH_BUFFER] = "";
        if (!run->records || fsp_get_folder(run->records, text, sizeof text)) return "";
        return text;
    }
    // The result ends with a backslash, as the folders read from a spec do, so the two can be
    // compared as text.
    static std::string data_folder() {
        char folder[FSP_PATH_BUFFER] = "";
        ini_get_appdata_folder(folder, sizeof folder, 1);
        return std::string(folder) + "L65W_DATA\\";
    }
};

// Each row writes both settings, so nothing is left over from the row before. The folder is
// checked twice, once as chosen on opening and once after exw_locate_records_file has rebuilt the
// spec. Ending the run in each row lets the next one open the same piece afresh.
TEST_F(RecordFolderTest, ThePiecesSectionThenDirectoryThenTheDataFolder) {
    const struct {
        const char* what;
        const char* piece_section;   // "RecordsLocation" in the section named by the piece
        const char* directory;       // "RecordsLocation" in "Directory"
        std::string folder;
    } cases[] = {
        {"the piece's own section", "C:\\MINE", "C:\\SAVES", "C:\\MINE\\"},
        {"else Directory", "", "C:\\SAVES", "C:\\SAVES\\"},
        {"both empty", "", "", data_folder()},
    };
    put_piece("COURSE.L6R", {"", true, 0});
    for (const auto& c : cases) {
        ASSERT_NE(ini_write_string("COURSE.L6R", INI_RECORDS_LOCATION, c.piece_section), 0);
        ASSERT_NE(ini_write_string("Directory", INI_RECORDS_LOCATION, c.directory), 0);
        ASSERT_EQ(open("C:\\COURSE.L6R"), 0) << c.what;
        EXPECT_EQ(records_folder(), c.folder) << c.what;
        ASSERT_EQ(exw_locate_records_file(), 1) << c.what;
        EXPECT_EQ(records_folder(), c.folder) << c.what << ": rebuilt the same way";
        end_run();
    }
    EXPECT_TRUE(exists("MINE/COURSE.rec"));
    EXPECT_TRUE(exists("SAVES/COURSE.rec"));
    EXPECT_TRUE(std::filesystem::exists(host("appdata")));
    EXPECT_FALSE(exists("COURSE.rec")) << "never beside the piece";
    EXPECT_EQ(exw_locate_records_file(), 0) << "no piece runs";
}

// This test writes no location of its own, so the record file goes to the data folder. The folder
// is not created here either: finding the file after the run shows that the program made it.
TEST_F(RecordFolderTest, TheDataFolderIsMadeAndHoldsTheRecordFile) {
    put_piece("COURSE.L6R", {"", true, 0});
    ASSERT_EQ(open("C:\\COURSE.L6R"), 0);
    end_run();
    FileSpec* s = spec(data_folder() + "COURSE.rec");
    EXPECT_NE(fs_file_exists(s), 0) << data_folder();
    fsp_release(s);
}

// The sections ".." and "b.l6r" both point to MINE and the general one to SAVES, so the folder
// shows which section was used. A name of ".." falls back to SAVES. In "a\b.l6r" the backslash
// counts as a separator as well, which leaves "b.l6r" and leads to MINE.
TEST_F(RecordFolderTest, TheSectionIsTheBaseNameOnly) {
    // The section is the name past any separator; ".." names no section.
    ASSERT_NE(ini_write_string("Directory", INI_RECORDS_LOCATION, "C:\\SAVES"), 0);
    ASSERT_NE(ini_write_string("..", INI_RECORDS_LOCATION, "C:\\MINE"), 0);
    ASSERT_NE(ini_write_string("b.l6r", INI_RECORDS_LOCATION, "C:\\MINE"), 0);
    const struct {
        const char* url;
        const char* folder;
    } cases[] = {
        {"http://courses.test/dir/..", "C:\\SAVES\\"},
        {"http://courses.test/a\\b.l6r", "C:\\MINE\\"},
        {"http://courses.test/dir/b.l6r", "C:\\MINE\\"},
    };
    for (const auto& c : cases) {
        FileSpec* piece = nullptr;
        ASSERT_EQ(fsp_new_url_from_text(c.url, &piece), 0) << c.url;
        char name[FSP_PATH_BUFFER] = "";
        fsp_get_name(piece, name, sizeof name);
        FileSpec* r = open_records_spec(piece);
        ASSERT_NE(r, nullptr) << c.url;
        char text[FSP_PATH_BUFFER] = "";
        fsp_get_folder(r, text, sizeof text);
        EXPECT_STREQ(text, c.folder) << c.url << " named " << name;
        // The record spec is separate from the piece's spec, and the caller has to release both.
        fsp_release(r);
        fsp_release(piece);
    }
}

}  // namespace
}  // namespace l6test
