// Fixture of the host-channel tests: a fresh runtime folder, the headless
// backend, a served folder with known files, and two real processes: the
// stand-in host in a forked child with the player side here, or the
// reverse.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/lib/hst.h"
#include "hostlink/itc.h"
#include "platform/backend/backend.h"
#include "platform/sys/clock.h"
#include "platform/win/win.h"

namespace ht {

using namespace pf;

constexpr int32_t kBigSize = 200000;

inline uint8_t big_byte(int64_t i) { return static_cast<uint8_t>((i * 7 + 3) ^ (i >> 8)); }

inline bool read_full(int fd, void* buf, size_t n) {
    uint8_t* p = static_cast<uint8_t*>(buf);
    while (n) {
        ssize_t r = read(fd, p, n);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

inline void write_full(int fd, const void* buf, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(buf);
    while (n) {
        ssize_t r = write(fd, p, n);
        if (r <= 0) return;
        p += r;
        n -= static_cast<size_t>(r);
    }
}

class HostTest : public ::testing::Test {
protected:
    std::string dir_, served_;
    pid_t child_ = 0;
    HostChannel ch_{};
    bool opened_ = false;

    void SetUp() override {
        char tmpl[] = "/tmp/l6hosttestXXXXXX";
        char* d = mkdtemp(tmpl);
        ASSERT_NE(d, nullptr);
        dir_ = d;
        served_ = dir_ + "/served";
        setenv("L6_RUNTIME_DIR", (dir_ + "/rt").c_str(), 1);
        win_reset();
        backend_install(backend_create_headless(640, 480));
        clock_use_real();
        make_files();
        inet_channel_register_class();
        inet_channel_init(&ch_);
    }

    void TearDown() override {
        if (opened_) inet_channel_close(&ch_);
        EXPECT_EQ(reap(), 0) << "the host did not end cleanly";
        inet_channel_unregister_class();
        win_reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    void make_files() {
        namespace fs = std::filesystem;
        fs::create_directories(served_ + "/sub");
        std::vector<char> big(kBigSize);
        for (int32_t i = 0; i < kBigSize; ++i) big[static_cast<size_t>(i)] = static_cast<char>(big_byte(i));
        std::ofstream(served_ + "/big.bin", std::ios::binary).write(big.data(), kBigSize);
        std::ofstream(served_ + "/small.txt") << "hello host";
        std::ofstream(served_ + "/sub/inner.txt") << "inner";
        std::ofstream(served_ + "/piece.l6r") << "PIECE";
        std::ofstream(dir_ + "/secret.txt") << "secret";
        fs::create_symlink(dir_ + "/secret.txt", served_ + "/link.txt");
        fs::create_symlink(served_ + "/small.txt", served_ + "/alias.txt");
    }

    HostConfig config() const {
        HostConfig c;
        c.folder = served_;
        c.startUrl = "file://" + served_ + "/piece.l6r";
        return c;
    }

    // Starts the host in a child process and returns its window; the
    // child serves with `serve` (by default until the channel ends).
    HWND start_host(const HostConfig& cfg, const std::function<int(HostServer*)>& serve = hst_run) {
        int fds[2];
        if (pipe(fds) != 0) return 0;
        child_ = fork();
        if (child_ == 0) {
            close(fds[0]);
            win_reset();   // the parent's windows and slot are not the child's
            backend_install(backend_create_headless(640, 480));
            static HostServer hs;
            int rc = hst_start(&hs, cfg);
            HWND w = rc == 0 ? hs.window : 0;
            write_full(fds[1], &w, sizeof(w));
            close(fds[1]);
            if (rc == 0) rc = serve(&hs);
            hst_stop(&hs);
            _exit(rc == 0 ? 0 : 3);
        }
        close(fds[1]);
        HWND w = 0;
        if (!read_full(fds[0], &w, sizeof(w))) w = 0;
        close(fds[0]);
        return w;
    }

    int open_channel(HWND host) {
        int rc = inet_channel_open(&ch_, host);
        opened_ = true;
        return rc;
    }

    // Opens a channel to a new host with the given configuration.
    void connect(const HostConfig& cfg) {
        HWND host = start_host(cfg);
        ASSERT_NE(host, 0u);
        ASSERT_EQ(open_channel(host), 0);
    }

    // Waits for the child and gives its exit code (0 when there was none).
    int reap() {
        if (child_ <= 0) return 0;
        int status = 0;
        pid_t r = waitpid(child_, &status, 0);
        child_ = 0;
        if (r <= 0) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // The reverse: the host runs here and `player` in a child process,
    // whose numbers come back.  The host serves until the channel ends.
    std::vector<int32_t> run_reverse(HostServer* hs, const HostConfig& cfg,
                                     const std::function<std::vector<int32_t>(HWND host)>& player) {
        std::vector<int32_t> out;
        if (hst_start(hs, cfg) != 0) return out;
        int fds[2];
        if (pipe(fds) != 0) return out;
        HWND host = hs->window;
        child_ = fork();
        if (child_ == 0) {
            close(fds[0]);
            win_reset();   // the parent's windows and slot are not the child's
            backend_install(backend_create_headless(640, 480));
            inet_channel_register_class();
            std::vector<int32_t> r = player(host);
            uint32_t n = static_cast<uint32_t>(r.size());
            write_full(fds[1], &n, sizeof(n));
            write_full(fds[1], r.data(), r.size() * sizeof(int32_t));
            close(fds[1]);
            _exit(0);
        }
        close(fds[1]);
        EXPECT_EQ(hst_run(hs), 0);
        uint32_t n = 0;
        if (read_full(fds[0], &n, sizeof(n)) && n < 1000) {
            out.resize(n);
            if (!read_full(fds[0], out.data(), n * sizeof(int32_t))) out.clear();
        }
        close(fds[0]);
        hst_stop(hs);
        return out;
    }

    uint32_t word(uint32_t off) const { return inet_channel_get_word(&ch_, off); }
};

}  // namespace ht
