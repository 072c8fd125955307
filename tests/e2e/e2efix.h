// Fixture of the end-to-end runs: a fresh drive C, settings and window
// system shared with the player, a served folder, and a stand-in web host
// in this process that starts the built player on a piece, waits for the
// piece's title on the player's window and then closes the channel, as a
// browser does when its page goes away.
#pragma once
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/lib/hst.h"
#include "hostlink/itc.h"
#include "platform/backend/backend.h"
#include "platform/backend/surface.h"
#include "platform/sys/clock.h"
#include "platform/sys/path.h"
#include "platform/win/win.h"
#include "shell/ini.h"
#include "testkit/demo.h"
#include "testkit/movenc/movenc.h"
#include "testkit/piece.h"

namespace e2e {

using namespace pf;

// A file's whole text ("" when it cannot be read).
inline std::string text_of(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// A run's text against its golden file among the end-to-end goldens, or
// written there when L6_UPDATE_GOLDEN is set.
inline void expect_golden(const std::string& text, const std::string& name) {
    const std::string path = std::string(L6_E2E_GOLDEN) + "/" + name;
    if (std::getenv("L6_UPDATE_GOLDEN")) {
        std::ofstream(path, std::ios::trunc) << text;
        return;
    }
    const std::string golden = text_of(path);
    ASSERT_FALSE(golden.empty()) << path;
    EXPECT_EQ(text, golden) << name;
}

// What a hosted run showed and left.
struct HostedRun {
    int exit_code = -1;
    std::string title;          // the player window's title once the piece opened ("" never)
    int32_t start_url_calls = 0;
    std::string last_page;      // the last page the player asked the host to show
    bool host_ended = false;    // the host ended the channel (else the player ended by itself)
};

class EndToEndTest : public ::testing::Test {
public:
    std::string root, served;
    bool untrusted = false;   // the host writes the trust word 1
    std::string player = L6_PLAYER;   // the program the host starts
    std::vector<std::string> extra_args;   // further options the player is started with
    std::string player_stderr;   // when set, the player's error output goes to this file

    void SetUp() override {
        char tmpl[] = "/tmp/l6e2eXXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        char real[PATH_MAX];
        ASSERT_NE(::realpath(tmpl, real), nullptr);
        root = real;
        served = root + "/served";
        std::filesystem::create_directories(served);
        std::filesystem::create_directories(root + "/data/drive_c/SAVES");
        ::setenv("L6_DATA_DIR", (root + "/data").c_str(), 1);
        ::setenv("L6_RUNTIME_DIR", (root + "/rt").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        ::setenv("L6_BACKEND", "headless", 1);
        sys_path_reset();
        win_reset();
        backend_install(backend_create_headless(640, 480));
        // The user record files go to one folder of drive C.
        ini_init();
        ASSERT_NE(ini_write_string("Directory", INI_RECORDS_LOCATION, "C:\\SAVES"), 0);
        ini_close();
    }

    void TearDown() override {
        win_reset();
        sys_path_reset();
        for (const char* v : {"L6_DATA_DIR", "L6_RUNTIME_DIR", "XDG_CONFIG_HOME"}) ::unsetenv(v);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    // A player folder of this test: a hard link (or copy) of the built
    // player with its own Plux folder, into which the named test Plux are
    // copied (test Plux name, file name).  Runs start this player.
    std::string use_player_folder(const std::vector<std::pair<std::string, std::string>>& plux) {
        std::string dir = root + "/player";
        std::filesystem::create_directories(dir + "/PLUX");
        std::error_code ec;
        std::filesystem::create_hard_link(L6_PLAYER, dir + "/runl6w32", ec);
        if (ec) std::filesystem::copy_file(L6_PLAYER, dir + "/runl6w32", ec);
        for (const auto& p : plux)
            std::filesystem::copy_file(std::string(L6_BIN_DIR) + "/tests/plugins/" + p.first + ".p32",
                                       dir + "/PLUX/" + p.second, std::filesystem::copy_options::overwrite_existing);
        player = dir + "/runl6w32";
        return dir;
    }

    // The demo's movie file beside a served demo piece, as l6mkdemo
    // writes it beside the built one.
    void serve_demo_movie() {
        ASSERT_EQ(tk::tk_encode_movie(served + "/" + tk::kDemoMovieFile, tk::tk_demo_movie()), "");
    }

    std::string saves(const std::string& name) const { return root + "/data/drive_c/SAVES/" + name; }

    static void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static std::vector<uint8_t> read_bytes(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
    }

    // Writes a testkit piece into the served folder; its path.
    std::string serve_piece(const std::string& name, const std::string& title, bool resumes = true) {
        tk::PieceOptions o;
        o.title = title;
        o.resumes = resumes;
        std::string path = served + "/" + name;
        write_bytes(path, tk::tk_piece_file(o));
        return path;
    }

    // Serves a flowline of calculations as `file` titled `title`, with a
    // copy on drive C under the name in capitals, and runs it to its end
    // with the step trace on; the trace (and the run in *run_out when asked).
    std::string run_calculations(const std::string& file, const std::string& title, const tk::PieceFlow& flow,
                                 HostedRun* run_out = nullptr) {
        tk::PieceOptions o;
        o.title = title;
        return run_piece_to_end(file, title, tk::tk_flow_piece_file(o, flow), run_out);
    }

    // The same for a piece already built.
    std::string run_piece_to_end(const std::string& file, const std::string& title,
                                 const std::vector<uint8_t>& bytes, HostedRun* run_out = nullptr) {
        std::string piece = served + "/" + file;
        write_bytes(piece, bytes);
        std::string upper = file;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        write_bytes(root + "/data/drive_c/" + upper, bytes);
        std::string trace = root + "/steps.trace";
        auto trace_text = [&] {
            std::ifstream f(trace);
            return std::string(std::istreambuf_iterator<char>(f), {});
        };
        ::setenv("L6_STEP_TRACE", trace.c_str(), 1);
        HostedRun run =
            run_hosted_until(piece, title, [&] { return trace_text().find("  end 7") != std::string::npos; });
        ::unsetenv("L6_STEP_TRACE");
        EXPECT_EQ(run.exit_code, 0);
        if (run_out) *run_out = run;
        return trace_text();
    }

    static HWND player_window(const HostServer& hs) {
        if (!hs.block) return 0;
        const uint8_t* p = hs.block + ITC_OFF_PLAYER_WINDOW;
        return static_cast<HWND>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
    }

    // Serves `piece` to the built player until its window carries `title`
    // (the piece is open), then ends the channel and serves on until the
    // player has ended.  A player that cannot open the piece ends by
    // itself and is never closed from here.
    HostedRun run_hosted(const std::string& piece, const std::string& title) {
        return run_hosted_until(piece, title, [] { return true; });
    }

    // The same, closing the channel only once `done` also holds (checked
    // while the host serves, after the title has appeared).
    HostedRun run_hosted_until(const std::string& piece, const std::string& title, const std::function<bool()>& done) {
        return run_hosted_watching(piece, title, [&](const HostServer&) { return done(); });
    }

    // The same, with `done` looking at what the host has served so far.
    HostedRun run_hosted_watching(const std::string& piece, const std::string& title,
                                  const std::function<bool(const HostServer&)>& done) {
        HostedRun run;
        HostConfig cfg;
        cfg.folder = served;
        cfg.startUrl = hfile_url(piece);
        cfg.untrusted = untrusted;
        HostServer hs;
        if (hst_start(&hs, cfg) != 0) return run;
        std::string handle = std::to_string(hs.window);
        std::vector<char*> args = {const_cast<char*>("runl6w32"), const_cast<char*>("-PARENT"), handle.data()};
        for (std::string& a : extra_args) args.push_back(a.data());
        args.push_back(nullptr);
        pid_t pid = 0;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        if (!player_stderr.empty())
            posix_spawn_file_actions_addopen(&fa, 2, player_stderr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int spawned = posix_spawn(&pid, player.c_str(), &fa, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        if (spawned != 0) {
            hst_stop(&hs);
            return run;
        }
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            if (waitpid(pid, &status, WNOHANG) == pid) break;
            if (!hs.closed && run.title.empty()) {
                char text[512] = "";
                if (HWND w = player_window(hs); w && GetWindowText(w, text, sizeof text) > 0 && title == text)
                    run.title = text;
            }
            // A run whose `done` never comes is ended all the same.
            bool overdue = std::chrono::steady_clock::now() > deadline;
            if (!hs.closed && ((!run.title.empty() && done(hs)) || overdue)) {
                hst_close_channel(&hs);
                run.host_ended = true;
            }
            hst_pump(&hs);
        }
        for (const auto& call : hs.callLog)
            if (call.first == 7) ++run.start_url_calls;
        run.last_page = hs.lastPage;
        hst_stop(&hs);
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return run;
    }
};

// A run that leaves snapshots: `shots` is the folder L6_SNAPSHOT_DIR names.
// A fixture that runs on the virtual clock sets `fake_clock` (the clock's
// start, ms) and the times it stops for snapshots in its constructor.
// `input_script` (set there, or by use_input_script before the run) is the
// player's scripted input, one command a line (platform/backend/inscript.h:
// move, click, key Alt+Space, type, wait MS, snap NAME, close...).
class SnapshotRun : public EndToEndTest {
public:
    std::string shots;
    const char* fake_clock = nullptr;       // L6_FAKE_CLOCK, none when null
    const char* snapshot_times = nullptr;   // L6_SNAPSHOT_TIMES, none when null
    std::string input_script;               // L6_INPUT_SCRIPT's text, none when empty

    void SetUp() override {
        EndToEndTest::SetUp();
        shots = root + "/shots";
        std::filesystem::create_directories(shots);
        ::setenv("L6_SNAPSHOT_DIR", shots.c_str(), 1);
        if (fake_clock) ::setenv("L6_FAKE_CLOCK", fake_clock, 1);
        if (snapshot_times) ::setenv("L6_SNAPSHOT_TIMES", snapshot_times, 1);
        if (!input_script.empty()) use_input_script(input_script);
    }
    // The snapshot NAME.png the run left.
    Surface load(const std::string& name) {
        Surface s;
        EXPECT_TRUE(surface_load_png(s, shots + "/" + name + ".png")) << "no " << name;
        return s;
    }
    // Where `what` first stands in the trace (a failure when it does not).
    static size_t trace_at(const std::string& trace, const std::string& what) {
        const size_t p = trace.find(what);
        EXPECT_NE(p, std::string::npos) << what << "\n" << trace;
        return p;
    }
    // Writes `text` as the script file the next player run plays.
    void use_input_script(const std::string& text) {
        input_script = text;
        std::string path = root + "/input.script";
        std::ofstream(path, std::ios::trunc) << text;
        ::setenv("L6_INPUT_SCRIPT", path.c_str(), 1);
    }
    void TearDown() override {
        for (const char* v : {"L6_SNAPSHOT_DIR", "L6_FAKE_CLOCK", "L6_SNAPSHOT_TIMES", "L6_WIN_INI", "SDL_VIDEODRIVER",
                              "L6_INPUT_SCRIPT"})
            ::unsetenv(v);
        EndToEndTest::TearDown();
    }
};

}  // namespace e2e
