// A player showing an alert whose session ends (its host is killed, or it
// is sent SIGTERM): nobody will answer the alert, so it is cancelled and the
// player ends within seconds instead of waiting for good.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "flipscan.h"
#include "tests/common/killrun.h"

namespace alerthost_t {

using AlertHost = flipscan::Sandbox;

class AlertHostEnd : public AlertHost, public ::testing::WithParamInterface<bool> {};

TEST_P(AlertHostEnd, APlayerShowingAnAlertEnds) {
    const bool host_killed = GetParam();
    // A piece that cannot be opened: its alert stays up while the input
    // script still has a line to play (ten minutes of real time).
    const std::string piece = root + "/broken.l6r", trace = root + "/run.trace", script = root + "/run.in";
    ASSERT_TRUE(flipscan::write_bytes(piece, std::vector<uint8_t>(64, 0x5A)));
    const std::string lines = "wait 600000\n";
    ASSERT_TRUE(flipscan::write_bytes(script, std::vector<uint8_t>(lines.begin(), lines.end())));
    ::setenv("L6_INPUT_SCRIPT", script.c_str(), 1);
    pid_t host = killrun::spawn_l6host(std::string(L6_BIN_DIR) + "/host/l6host", L6_PLAYER, piece, trace);
    ASSERT_GT(host, 0);
    auto wait_for = [](const std::function<bool()>& done, int ms) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    };
    std::vector<pid_t> players;
    const bool shown = wait_for(
        [&] {
            players = killrun::children_of(host);
            return !players.empty() && flipscan::read_text(trace).find("alert") != std::string::npos;
        },
        20000);
    if (host_killed || !shown) kill(host, SIGKILL);
    else if (!players.empty()) kill(players[0], SIGTERM);
    ASSERT_TRUE(shown) << "the open error is shown; trace:\n" << flipscan::read_text(trace);
    ASSERT_EQ(players.size(), 1u);
    const pid_t player = players[0];
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, player, 0));
    ASSERT_GE(pidfd, 0) << "the player is still there to watch";
    pollfd p{pidfd, POLLIN, 0};
    const bool ended = poll(&p, 1, 5000) == 1;
    close(pidfd);
    if (!ended) kill(player, SIGKILL);
    EXPECT_TRUE(ended) << "the player still waits on its alert 5 s after its session ended";
    if (!host_killed) kill(host, SIGKILL);
    waitpid(host, nullptr, 0);
}

INSTANTIATE_TEST_SUITE_P(Ends, AlertHostEnd, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "HostKilled" : "SigTerm"; });

}  // namespace alerthost_t
