// Shared fixture of the window-system tests: a fresh runtime folder, the
// headless backend, a fake clock, and a window procedure that records every
// message it gets (optionally answering some through a hook).
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/sys/clock.h"
#include "platform/win/win.h"

namespace wt {

using namespace pf;

// Gives each test a clean window system and a record of what its windows were sent. SetUp builds
// the state and registers classes whose procedure is rec_proc; windows made with top and child
// then report to log, which seq and count read back. The log and the hook are shared by the whole
// test program, so SetUp resets both before each test.
struct Rec {
    HWND hwnd;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
};

inline std::vector<Rec>& log() {
    static std::vector<Rec> l;
    return l;
}

using Hook = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;
inline Hook& hook() {
    static Hook h;
    return h;
}

// Records first, so messages that a hook answers are in the log too, and a message sent while
// handling another comes after it. Without an answer from the hook, DefWindowProc decides.
inline LRESULT rec_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    log().push_back(Rec{h, m, w, l});
    if (hook())
        if (auto r = hook()(h, m, w, l)) return *r;
    return DefWindowProc(h, m, w, l);
}

// Recorded messages of the given numbers only, as (hwnd, msg) pairs.
inline std::vector<std::pair<HWND, UINT>> seq(const std::vector<UINT>& only) {
    std::vector<std::pair<HWND, UINT>> out;
    for (const Rec& r : log())
        for (UINT m : only)
            if (r.msg == m) out.emplace_back(r.hwnd, r.msg);
    return out;
}

inline int count(HWND h, UINT m) {
    int n = 0;
    for (const Rec& r : log())
        if (r.hwnd == h && r.msg == m) ++n;
    return n;
}

class WinTest : public ::testing::Test {
protected:
    std::string dir_;

    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/l6wtestXXXXXX";
        char* d = mkdtemp(tmpl);
        ASSERT_NE(d, nullptr);
        dir_ = d;
        setenv("L6_RUNTIME_DIR", (dir_ + "/rt").c_str(), 1);
        win_reset();
        backend_install(backend_create_headless(640, 480));
        clock_use_fake(100000);
        log().clear();
        hook() = nullptr;
        register_class("Rec", 0);
        register_class("RecDbl", CS_DBLCLKS);
    }

    void TearDown() override {
        // The hook goes first: win_reset may still send messages, and a test's lambda can refer to
        // locals that no longer exist.
        hook() = nullptr;
        win_reset();
        clock_use_real();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    static void register_class(const char* name, UINT style, int extra = 0) {
        WNDCLASS wc;
        wc.style = style;
        wc.lpfnWndProc = rec_proc;
        wc.cbWndExtra = extra;
        wc.lpszClassName = name;
        ASSERT_NE(RegisterClass(&wc), 0);
    }

    static HWND top(int x = 10, int y = 10, int cx = 200, int cy = 150, DWORD style = WS_POPUP | WS_VISIBLE,
                    const char* cls = "Rec") {
        return CreateWindowEx(0, cls, "top", style, x, y, cx, cy, 0, 0, 0, nullptr);
    }

    static HWND child(HWND parent, int id, int x, int y, int cx, int cy, DWORD style = WS_CHILD | WS_VISIBLE,
                      const char* cls = "Rec") {
        // For a child window the menu argument carries its control id.
        return CreateWindowEx(0, cls, "", style, x, y, cx, cy, parent, static_cast<HMENU>(id), 0, nullptr);
    }

    // Takes every message now available (dispatching them) and records
    // which ones came, in order.
    static std::vector<MSG> drain(bool dispatch = true) {
        std::vector<MSG> out;
        MSG m;
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
            out.push_back(m);
            // Stops at WM_QUIT without dispatching it, leaving later messages queued. The cap
            // below ends a loop whose messages keep producing new ones.
            if (m.message == WM_QUIT) break;
            if (dispatch) DispatchMessage(&m);
            if (out.size() > 1000) break;
        }
        return out;
    }

    static HeadlessBackend& hb() { return *backend_headless(); }
};

}  // namespace wt
