// The first picture a learner sees is the piece's own: the player's SDL2
// window, on a private X server, goes on the screen titled with the
// piece's title and showing the piece's background, never as an empty
// window under the program's name or the bare desktop.
//
// A watcher of the X server (a connection of this process, listening on
// the root window before the player starts) takes the window's title at
// the moment it is mapped, then its first picture that is not black (the
// X server's colour for a window nothing has been put into yet).  The
// test fails, saying why, when Xvfb is missing.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "e2efix.h"
#include "tests/common/killrun.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// Xlib's names (Window, None, Status...) come last, after ours.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace e2e {
namespace firstframe_t {

// COLORREF 0x00BBGGRR: red 0x30, green 0x90, blue 0x60.
constexpr uint32_t kBackground = 0x00609030;

// Filled by the watcher; read once `done` is set.
struct FirstShow {
    std::string title;     // the window's title when it was mapped
    uint32_t rgb = 0;      // 0xRRGGBB of its centre in the first picture put into it
    bool mapped = false, painted = false;
    std::string failure;
    std::atomic<bool> done{false};
};

// The window's title, as SDL sets it (UTF-8 _NET_WM_NAME, else WM_NAME).
std::string title_of(Display* d, Window w) {
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False), net = XInternAtom(d, "_NET_WM_NAME", False);
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(d, w, net, 0, 1024, False, utf8, &type, &format, &n, &after, &data) == Success && data) {
        title.assign(reinterpret_cast<char*>(data), n);
        XFree(data);
        if (!title.empty()) return title;
    }
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

// Waits (bounded) for the first top-level window to be mapped, notes its
// title at once, then looks at its centre until something is put there.
// `ready` is set once the watch is in place, before the player starts.
void watch_display(const std::string& display, std::atomic<bool>* ready, std::atomic<bool>* stop, FirstShow* out) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) {
        out->failure = "cannot open " + display;
        *ready = true;
        return;
    }
    const Window root = DefaultRootWindow(d);
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, False);
    *ready = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    Window shown = 0;
    while (!shown && !*stop && std::chrono::steady_clock::now() < deadline) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type != MapNotify || e.xmap.override_redirect || shown) continue;
            shown = e.xmap.window;
            out->title = title_of(d, shown);
            out->mapped = true;
        }
        if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(1));   // a poll interval, not a wait for time
    }
    while (shown && !*stop && std::chrono::steady_clock::now() < deadline) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, shown, &a)) break;
        XImage* image = XGetImage(d, shown, a.width / 2, a.height / 2, 1, 1, AllPlanes, ZPixmap);
        if (image) {
            const unsigned long p = XGetPixel(image, 0, 0);
            XDestroyImage(image);
            const uint32_t rgb = static_cast<uint32_t>(p & 0xFFFFFF);
            if (rgb != 0) {
                out->rgb = rgb;
                out->painted = true;
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    XCloseDisplay(d);
}

// Xlib keeps some blocks of its own for the process's life (its resource
// database, its locale tables): what the watcher's thread allocates is
// left out of the leak checker's report.
void watch(const std::string& display, std::atomic<bool>* ready, std::atomic<bool>* stop, FirstShow* out) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
    watch_display(display, ready, stop, out);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    out->done = true;
}

class FirstFrame : public EndToEndTest {
public:
    pid_t xserver = -1;
    void TearDown() override {
        if (xserver > 0) kill(xserver, SIGKILL), waitpid(xserver, nullptr, 0);
        for (const char* v : {"DISPLAY", "L6_SCREEN"}) ::unsetenv(v);
        ::setenv("L6_BACKEND", "headless", 1);
        EndToEndTest::TearDown();
    }
};

TEST_F(FirstFrame, TheWindowShowsFirstWithThePiecesTitleAndBackground) {
    if (access(killrun::kXvfb, X_OK) != 0) GTEST_FAIL() << killrun::kXvfb << " is missing (package xvfb)";
    std::string display;
    xserver = killrun::start_xvfb(&display, "640x480x24");
    ASSERT_GT(xserver, 0) << "the X server starts";

    tk::PieceOptions o;
    o.title = "Colour";
    o.background = kBackground;
    const std::string piece = served + "/colour.l6r";
    tk::IconTree tree = tk::tk_piece_tree(o);
    write_bytes(piece, tk::tk_store_build(tk::tk_tree_image(tree, false)));
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("L6_BACKEND", "sdl", 1);
    ::setenv("L6_SCREEN", "640x480", 1);

    FirstShow first;
    std::atomic<bool> ready{false}, stop{false};
    std::thread watcher(watch, display, &ready, &stop, &first);
    while (!ready) std::this_thread::yield();
    HostedRun run = run_hosted_until(piece, "Colour", [&] { return first.done.load(); });
    stop = true;
    watcher.join();
    EXPECT_EQ(run.exit_code, 0);
    ASSERT_TRUE(first.failure.empty()) << first.failure;
    ASSERT_TRUE(first.mapped) << "the window never showed";
    EXPECT_EQ(first.title, "Colour") << "the piece's title from the first moment, not the program's name";
    ASSERT_TRUE(first.painted) << "nothing was ever put into the window";
    // The background in the X server's 24-bit pixels, 0xRRGGBB.
    EXPECT_EQ(first.rgb, 0x309060u) << std::hex << "first picture's centre: 0x" << first.rgb;
}

}  // namespace firstframe_t
}  // namespace e2e
