// The l6host program end to end: it starts a player with "-PARENT", serves
// it the piece, and ends with it, or closes the channel on Ctrl+C.  The
// player is this test program again: with L6_FAKE_PLAYER in the environment
// that l6host passes on, it plays the player before any test runs.
#include <signal.h>
#include <spawn.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "hostlink/inet.h"
#include "tests/media/host/hostfix.h"

extern char** environ;

namespace ht {
namespace {

// This test program's own path (to be named to another program).
std::string self_path() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// This process's command line after the program name, blank-separated.
std::string own_arguments() {
    std::ifstream f("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::string out;
    size_t i = all.find('\0');
    while (i != std::string::npos && i + 1 < all.size()) {
        size_t j = all.find('\0', i + 1);
        out += ' ' + all.substr(i + 1, j - i - 1);
        i = j;
    }
    return out;
}

// The player side: connects through "-PARENT", reads the piece it is given
// and checks it; then ends the channel itself ("close") or runs until the
// host ends it ("wait").  Its exit code tells the test what happened.
int fake_player(const char* mode) {
    backend_install(backend_create_headless(320, 240));
    std::string cmd = own_arguments();
    inet_register_class();
    if (inet_connect_host(cmd.data()) != 0 || !inet_host_alive()) return 10;
    if (std::strstr(cmd.c_str(), "PARENT")) return 11;   // the option was not removed
    char url[512];
    if (inet_get_piece_location(url, sizeof(url)) != 0) return 12;
    uint32_t h = 0;
    char buf[64] = "";
    int32_t n = 0;
    if (inet_host_open_file(url, &h) != 0 || inet_host_read_file(h, buf, sizeof(buf), &n) != 0) return 13;
    if (std::string(buf, static_cast<size_t>(n)) != "PIECE") return 14;
    if (inet_get_trust_mode() != (getenv("L6_FAKE_UNTRUSTED") ? 1 : 0)) return 15;
    if (const char* fd = getenv("L6_FAKE_READY")) {
        char one = 1;
        write_full(atoi(fd), &one, 1);
    }
    if (std::string(mode) == "wait") {
        while (inet_host_alive()) {
            MSG m;
            while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
            if (inet_host_alive()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        }
    }
    inet_disconnect_host();
    return 0;
}

// Set up before the first test: started by l6host, the program is the player
// and ends there; started by the test runner, it runs its tests.
class FakePlayerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (const char* mode = getenv("L6_FAKE_PLAYER")) _exit(fake_player(mode));
    }
};
const ::testing::Environment* const fake_player_environment =
    ::testing::AddGlobalTestEnvironment(new FakePlayerEnvironment);

class HostProgramTest : public HostTest {
protected:
    // Starts l6host on the served piece with this program as its player.
    pid_t start_l6host(const std::vector<std::string>& extra) {
        std::vector<std::string> args = {std::string(L6_BIN_DIR) + "/host/l6host", "--player", self_path()};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(served_ + "/piece.l6r");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
        return pid;
    }

    static int wait_exit(pid_t pid) {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    void SetUp() override {
        HostTest::SetUp();
    }

    void TearDown() override {
        unsetenv("L6_FAKE_PLAYER");
        unsetenv("L6_FAKE_READY");
        unsetenv("L6_FAKE_UNTRUSTED");
        HostTest::TearDown();
    }
};

TEST_F(HostProgramTest, RunsThePlayerHostedUntilItEnds) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool untrusted;
    };
    const Case cases[] = {{"trusting", {}, false}, {"untrusted", {"--untrusted"}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("L6_FAKE_PLAYER", "close", 1);
        if (c.untrusted) setenv("L6_FAKE_UNTRUSTED", "1", 1);
        pid_t pid = start_l6host(c.options);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(wait_exit(pid), 0);
        unsetenv("L6_FAKE_UNTRUSTED");
    }
}

TEST_F(HostProgramTest, CtrlCClosesTheChannelAndBothEnd) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    setenv("L6_FAKE_PLAYER", "wait", 1);
    setenv("L6_FAKE_READY", std::to_string(fds[1]).c_str(), 1);
    pid_t pid = start_l6host({});
    ASSERT_GT(pid, 0);
    close(fds[1]);
    char one = 0;
    ASSERT_TRUE(read_full(fds[0], &one, 1));   // the player is connected and waiting
    close(fds[0]);
    kill(pid, SIGINT);
    EXPECT_EQ(wait_exit(pid), 0);
}

TEST_F(HostProgramTest, RefusesAMissingPieceAndBadOptions) {
    std::vector<std::string> args = {std::string(L6_BIN_DIR) + "/host/l6host", "--player", self_path(), "--bogus", "x"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    EXPECT_EQ(wait_exit(pid), 2);
    args[3] = served_ + "/missing.l6r";
    args.pop_back();
    argv.clear();
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    EXPECT_EQ(wait_exit(pid), 1);
}

}  // namespace
}  // namespace ht
