// Fixture of the program-skeleton tests: a fresh runtime folder and
// settings folders, the window system on the headless backend, a fake
// clock, and helpers that run a piece of the program in a forked child.
#pragma once
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/sys/clock.h"
#include "platform/sys/folders.h"
#include "platform/sys/path.h"
#include "platform/ui/dlg.h"
#include "platform/ui/uihook.h"
#include "platform/win/win.h"
#include "shell/ini.h"
#include "shell/str.h"

namespace at {

using namespace pf;

struct AppTest : ::testing::Test {
    std::string dir;
    std::vector<pid_t> children;

    void SetUp() override {
        char tmpl[] = "/tmp/l6apptestXXXXXX";
        char* d = mkdtemp(tmpl);
        ASSERT_NE(d, nullptr);
        dir = d;
        setenv("L6_RUNTIME_DIR", (dir + "/rt").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        std::filesystem::create_directories(dir + "/win");
        sys_path_reset();
        clock_use_fake(100000);
        win_reset();
        ui_reset();
        backend_install(backend_create_headless(640, 480));
        ui_set_modal_hook(nullptr, nullptr);
        ui_clear_shown();
        str_init(0, 7);
        ini_set_target_icon(0);
        ini_init();
    }
    void TearDown() override {
        for (pid_t p : children) {
            kill(p, SIGKILL);
            waitpid(p, nullptr, 0);
        }
        ui_set_modal_hook(nullptr, nullptr);
        win_reset();
        ui_reset();
        clock_use_real();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Runs body in a forked child that writes a text back and exits with
    // the body's code.  Returns {exit code, text}.
    std::pair<int, std::string> in_child(const std::function<int(std::string*)>& body) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            std::string out;
            int code = body(&out);
            size_t done = 0;
            while (done < out.size()) {
                ssize_t n = write(fds[1], out.data() + done, out.size() - done);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            _exit(code);
        }
        close(fds[1]);
        std::string text;
        char buf[4096];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
    }
};

inline std::string join(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& x : v) s += (s.empty() ? "" : " ") + x;
    return s;
}

}  // namespace at
