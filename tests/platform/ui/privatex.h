// A private X server for the tests that drive the real SDL backend, and
// environment variables set for a test's time.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

extern char** environ;

namespace sdltest {

constexpr const char* kXvfb = "/usr/bin/Xvfb";

// A private X server: Xvfb picks a free display and writes its number
// to a pipe once it accepts connections.
class PrivateX {
public:
    ~PrivateX() { stop(); }
    // A display for a test: its own Xvfb, else the desktop's $DISPLAY;
    // an empty string with `why` set when there is neither.
    std::string start_or_desktop(std::string* why) {
        *why = "no Xvfb (package xvfb) and no $DISPLAY";
        if (access(kXvfb, X_OK) == 0) return start(why);
        if (const char* d = std::getenv("DISPLAY"); d && *d) return d;
        return "";
    }
    // The display's name (":N"), or an empty string with `why` set.
    std::string start(std::string* why) {
        int p[2];
        if (pipe(p) != 0) return *why = "no pipe", "";
        std::string fd = std::to_string(p[1]);
        const char* args[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                              "-noreset", nullptr};
        posix_spawn_file_actions_t acts;
        posix_spawn_file_actions_init(&acts);
        posix_spawn_file_actions_addclose(&acts, p[0]);
        posix_spawn_file_actions_addopen(&acts, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawn(&pid_, kXvfb, &acts, nullptr, const_cast<char**>(args), environ);
        posix_spawn_file_actions_destroy(&acts);
        close(p[1]);
        if (rc != 0) {
            pid_ = 0;
            close(p[0]);
            return *why = "Xvfb did not start", "";
        }
        // The number, then a newline; Xvfb may take a while on a busy machine.
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline && (number.empty() || number.back() != '\n')) {
            pollfd f{p[0], POLLIN, 0};
            if (poll(&f, 1, 200) <= 0) continue;
            char c;
            if (read(p[0], &c, 1) != 1) break;
            number += c;
        }
        close(p[0]);
        if (number.empty() || number.back() != '\n') return *why = "Xvfb named no display", "";
        number.pop_back();
        return ":" + number;
    }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
};

// Sets an environment variable for the test's time, then puts it back.
class EnvFor {
public:
    EnvFor(const char* name, const char* value) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
        setenv(name, value, 1);
    }
    ~EnvFor() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace sdltest
