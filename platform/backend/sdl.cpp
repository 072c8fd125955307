// The SDL2 backend: one window showing the virtual screen 1:1 through the
// window's own framebuffer, SDL input turned into InputEvents, and a wait()
// that also wakes for the window system's descriptors through FdWatch.
// Only what changed goes to the screen, and not at every present: the
// changed rectangles are collected and put on the screen together when
// the player is about to sleep (a transition's blocks that fall due
// together, a repaint of many windows) or once a frame's time has passed.
// Each upload costs a round trip to the window system, so one per block
// of a dissolve, of the whole window, made transitions several times
// slower than they asked.
#include <poll.h>

#include <cstring>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>

#include "platform/backend/cursorids.h"
#include "platform/backend/fdwatch.h"
#include "platform/backend/sdl.h"
#include "platform/backend/sdlapi.h"
#include "platform/backend/sdlbeep.h"
#include "platform/backend/sdlinput.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace pf {
namespace {

// user.code of our wake-up event: kWakeCode for wake(), else the FdWatch
// arm generation (masked to stay non-negative).
constexpr Sint32 kWakeCode = -1;
// The longest that presented changes wait for an upload while the player
// does not sleep.
constexpr std::chrono::milliseconds kFrame{16};

std::string g_failure;   // why the last backend_create_sdl() failed

// SDL's X11 driver loads the session bus and input-method libraries on its
// own and keeps some of their blocks for the process's life, past SDL_Quit
// (a few hundred bytes, some from libraries it has unloaded again, which
// no suppression can name).  Blocks allocated inside SDL's own calls are
// left out of the leak checker's report; ours are still checked.
struct SdlCallScope {
#if defined(__SANITIZE_ADDRESS__)
    SdlCallScope() { __lsan_disable(); }
    ~SdlCallScope() { __lsan_enable(); }
#else
    SdlCallScope() {}
#endif
    SdlCallScope(const SdlCallScope&) = delete;
    SdlCallScope& operator=(const SdlCallScope&) = delete;
};

bool poll_event(SDL_Event* e) {
    SdlCallScope scope;
    return sdl_api().PollEvent(e) != 0;
}

bool wait_event(SDL_Event* e, int timeout_ms) {
    SdlCallScope scope;
    return sdl_api().WaitEventTimeout(e, timeout_ms) != 0;
}

// Set once the connection to the display has broken (the X server ended,
// the user logged out, the connection was killed).
std::atomic<bool> g_display_lost{false};

// Xlib calls these inside one of its own calls when the connection breaks.
// By default it then ends the process on the spot, so a learner's work
// since the last save would be lost.  Here they only note the loss and
// return: nothing may be thrown across Xlib, and Xlib then fails every
// later call on that display.  The run ends from the message loop.
int on_x_io_error(Display*) {
    g_display_lost = true;
    return 0;
}

void on_x_io_exit(Display*, void*) { g_display_lost = true; }

void watch_x_connection(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!sdl_api().GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    if (!sdl_api_xlib()) return;
    sdl_api().XSetIOErrorHandler(on_x_io_error);
    sdl_api().XSetIOErrorExitHandler(info.info.x11.display, on_x_io_exit, nullptr);
}

bool fds_readable(const int* fds, int nfds) {
    if (!fds || nfds <= 0) return false;
    std::vector<pollfd> set;
    for (int i = 0; i < nfds; ++i) set.push_back(pollfd{fds[i], POLLIN, 0});
    return poll(set.data(), set.size(), 0) > 0;
}

SDL_SystemCursor system_cursor_for(int id) {
    switch (id) {
    case IDC_IBEAM: return SDL_SYSTEM_CURSOR_IBEAM;
    case IDC_WAIT: return SDL_SYSTEM_CURSOR_WAIT;
    case IDC_CROSS: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case IDC_SIZENWSE: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case IDC_SIZENESW: return SDL_SYSTEM_CURSOR_SIZENESW;
    case IDC_SIZEWE: return SDL_SYSTEM_CURSOR_SIZEWE;
    case IDC_SIZENS: return SDL_SYSTEM_CURSOR_SIZENS;
    case IDC_SIZEALL: return SDL_SYSTEM_CURSOR_SIZEALL;
    case IDC_NO: return SDL_SYSTEM_CURSOR_NO;
    case IDC_HAND: return SDL_SYSTEM_CURSOR_HAND;
    case IDC_APPSTARTING: return SDL_SYSTEM_CURSOR_WAITARROW;
    default: return SDL_SYSTEM_CURSOR_ARROW;   // IDC_ARROW, IDC_UPARROW, unknown ids
    }
}

class Sdl final : public Backend {
public:
    ~Sdl() override;
    // Returns null (and leaves SDL as it was) when anything fails.
    static std::unique_ptr<Sdl> open(int w, int h);

    const char* name() const override { return "sdl"; }
    SIZE screen_size() const override { return size_; }
    void present(const Surface& screen, const std::vector<RECT>& dirty) override;
    void wait(int timeout_ms, const int* fds, int nfds) override;
    bool poll_input(InputEvent& ev) override;
    void wake() override { push_user_event(kWakeCode); }
    void set_cursor(int standard_id, const Surface* image, POINT hotspot) override;
    void show_cursor(bool visible) override {
        SdlCallScope scope;
        if (!g_display_lost) sdl_api().ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
    }
    void set_title(const std::string& title) override {
        SdlCallScope scope;
        if (!g_display_lost) sdl_api().SetWindowTitle(window_, title.c_str());
    }
    void frame_complete() override;
    void windows_gone() override;
    void beep(uint32_t type) override { sdl_beep_play(type); }
    void tone(uint32_t frequency, uint32_t ms) override { sdl_tone_play(frequency, ms); }
    WaveOutput wave_output() override { return sdl_audio_open() ? WaveOutput::Device : WaveOutput::Absent; }
    void set_text_input(bool on) override {
        if (g_display_lost) return;
        SdlCallScope scope;
        if (on)
            sdl_api().StartTextInput();
        else
            sdl_api().StopTextInput();
    }

    bool snapshot(Surface& out);
    int64_t uploads() const { return uploads_; }
    bool shown(std::string* title) const {
        if (title) *title = sdl_api().GetWindowTitle(window_);
        return (sdl_api().GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0;
    }

private:
    Sdl() = default;
    bool create(int w, int h);
    void push_user_event(Sint32 code);
    bool handle(const SDL_Event& e);
    void pump();
    void redraw();
    void upload();
    bool copy_out(const RECT& r);
    void drop_custom_cursor();

    SIZE size_;
    SDL_Window* window_ = nullptr;
    Surface shown_;                  // what the screen shows, or will at the next upload
    std::vector<SDL_Rect> pending_;  // changed since the last upload
    std::chrono::steady_clock::time_point last_upload_;
    Uint32 user_type_ = 0;
    int64_t uploads_ = 0;
    std::deque<InputEvent> input_;
    bool pending_wake_ = false;   // a wake() taken by poll_input, owed to the next wait()
    Sint32 fd_generation_ = -2;   // the armed FdWatch generation, -2 when none
    std::unique_ptr<FdWatch> watch_;
    std::map<SDL_SystemCursor, SDL_Cursor*> system_cursors_;
    SDL_Cursor* custom_cursor_ = nullptr;
    bool lost_told_ = false;   // the display's loss was handed on as input
};

std::unique_ptr<Sdl> Sdl::open(int w, int h) {
    if (w <= 0 || h <= 0) {
        g_failure = "no screen size";
        return nullptr;
    }
    if (!sdl_api_load()) {
        g_failure = sdl_api_error();
        return nullptr;
    }
    // One Quit per close: the window's close event is enough, SDL_QUIT then
    // only comes from signals.
    sdl_api().SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SdlCallScope scope;
    if (sdl_api().InitSubSystem(SDL_INIT_VIDEO) != 0) {
        g_failure = sdl_api().GetError();
        if (sdl_api().WasInit(SDL_INIT_EVERYTHING) == 0) sdl_api().Quit();
        return nullptr;
    }
    std::unique_ptr<Sdl> b(new Sdl());
    if (!b->create(w, h)) {
        g_failure = sdl_api().GetError();
        return nullptr;   // the destructor undoes the rest
    }
    return b;
}

bool Sdl::create(int w, int h) {
    size_ = SIZE{w, h};
    // Hidden until the window system has a complete frame for it: the
    // learner never sees it black, untitled or half painted.
    window_ = sdl_api().CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_HIDDEN);
    if (!window_) return false;
    if (!sdl_api().GetWindowSurface(window_)) return false;
    user_type_ = sdl_api().RegisterEvents(1);
    if (user_type_ == static_cast<Uint32>(-1)) return false;
    // Keys are translated into characters by the window system, not SDL.
    sdl_api().StopTextInput();
    shown_ = Surface(w, h, 0xFF000000u);
    redraw();
    watch_ = std::make_unique<FdWatch>([this](uint32_t gen) {
        push_user_event(static_cast<Sint32>(gen & 0x7FFFFFFF));
    });
    watch_x_connection(window_);
    return true;
}

Sdl::~Sdl() {
    sdl_beep_close();
    watch_.reset();   // joins the helper thread before SDL goes away
    if (g_display_lost) return;   // nothing to take down on a display that has gone
    SdlCallScope scope;
    drop_custom_cursor();
    for (auto& c : system_cursors_) sdl_api().FreeCursor(c.second);
    if (window_) sdl_api().DestroyWindow(window_);
    if (user_type_) sdl_api().FlushEvent(user_type_);
    sdl_api().QuitSubSystem(SDL_INIT_VIDEO);
    if (sdl_api().WasInit(SDL_INIT_EVERYTHING) == 0) sdl_api().Quit();
}

void Sdl::push_user_event(Sint32 code) {
    SdlCallScope scope;
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = user_type_;
    e.user.code = code;
    // SDL_PushEvent is safe from any thread; a full queue drops the event,
    // but then the GUI thread has plenty to wake for.
    sdl_api().PushEvent(&e);
}

// Converts one rectangle of shown_ into the window's framebuffer (its
// pixel format is the window system's); false when SDL has none.
bool Sdl::copy_out(const RECT& r) {
    SdlCallScope scope;
    SDL_Surface* fb = sdl_api().GetWindowSurface(window_);   // a new one after a resize
    if (!fb) return false;
    RECT c;
    RECT limit{0, 0, std::min(fb->w, shown_.width), std::min(fb->h, shown_.height)};
    if (!IntersectRect(&c, &r, &limit)) return true;
    if (SDL_MUSTLOCK(fb) && sdl_api().LockSurface(fb) != 0) return false;
    auto* dst = static_cast<uint8_t*>(fb->pixels) + c.top * fb->pitch + c.left * fb->format->BytesPerPixel;
    sdl_api().ConvertPixels(c.right - c.left, c.bottom - c.top, SDL_PIXELFORMAT_ARGB8888, shown_.row(c.top) + c.left,
                      shown_.width * 4, fb->format->format, dst, fb->pitch);
    if (SDL_MUSTLOCK(fb)) sdl_api().UnlockSurface(fb);
    return true;
}

// The whole window again (it was exposed, restored or first shown).
void Sdl::redraw() {
    SdlCallScope scope;
    if (g_display_lost) return;
    pending_.clear();
    if (!copy_out(RECT{0, 0, shown_.width, shown_.height})) return;
    if (sdl_api().GetWindowFlags(window_) & SDL_WINDOW_HIDDEN) return;
    sdl_api().UpdateWindowSurface(window_);
    ++uploads_;
    last_upload_ = std::chrono::steady_clock::now();
}

// The rectangles changed since the last upload, in one go.
void Sdl::upload() {
    SdlCallScope scope;
    if (g_display_lost || pending_.empty()) return;
    bool ok = true;
    for (const SDL_Rect& r : pending_) ok = copy_out(RECT{r.x, r.y, r.x + r.w, r.y + r.h}) && ok;
    const bool hidden = (sdl_api().GetWindowFlags(window_) & SDL_WINDOW_HIDDEN) != 0;
    if (ok && !hidden) {
        sdl_api().UpdateWindowSurfaceRects(window_, pending_.data(), static_cast<int>(pending_.size()));
        ++uploads_;
    }
    pending_.clear();
    last_upload_ = std::chrono::steady_clock::now();
}

void Sdl::frame_complete() {
    SdlCallScope scope;
    if (g_display_lost || !(sdl_api().GetWindowFlags(window_) & SDL_WINDOW_HIDDEN)) return;
    sdl_api().ShowWindow(window_);
    redraw();
}

void Sdl::windows_gone() {
    SdlCallScope scope;
    pending_.clear();
    if (g_display_lost) return;
    if (!(sdl_api().GetWindowFlags(window_) & SDL_WINDOW_HIDDEN)) sdl_api().HideWindow(window_);
}

void Sdl::present(const Surface& screen, const std::vector<RECT>& dirty) {
    if (g_display_lost) return;
    RECT limit{0, 0, std::min(size_.cx, screen.width), std::min(size_.cy, screen.height)};
    for (const RECT& r : dirty) {
        RECT c;
        if (!IntersectRect(&c, &r, &limit)) continue;
        for (int y = c.top; y < c.bottom; ++y)
            std::copy(screen.row(y) + c.left, screen.row(y) + c.right, shown_.row(y) + c.left);
        pending_.push_back(SDL_Rect{c.left, c.top, c.right - c.left, c.bottom - c.top});
    }
    // A player busy for a while still shows its changes a frame at a time.
    if (std::chrono::steady_clock::now() - last_upload_ >= kFrame) upload();
}

// Takes one SDL event; true when wait() should return for it.
bool Sdl::handle(const SDL_Event& e) {
    if (e.type == user_type_) {
        if (e.user.code == kWakeCode) return true;
        return e.user.code == fd_generation_;   // older arms are stale
    }
    if (e.type == SDL_WINDOWEVENT &&
        (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_RESTORED)) {
        redraw();
        return false;
    }
    InputEvent ev;
    if (!sdl_translate_event(e, static_cast<uint16_t>(sdl_api().GetModState()), ev)) return false;
    input_.push_back(ev);
    return true;
}

void Sdl::pump() {
    if (g_display_lost) return;
    SDL_Event e;
    while (poll_event(&e)) {
        if (e.type == user_type_ && e.user.code == kWakeCode) pending_wake_ = true;
        else handle(e);
    }
}

// With the display gone only the descriptors are waited for, until the
// run has ended.
void wait_fds_only(int timeout_ms, const int* fds, int nfds) {
    std::vector<pollfd> set;
    for (int i = 0; fds && i < nfds; ++i) set.push_back(pollfd{fds[i], POLLIN, 0});
    poll(set.data(), set.size(), timeout_ms);
}

void Sdl::wait(int timeout_ms, const int* fds, int nfds) {
    if (g_display_lost) {
        if (lost_told_) wait_fds_only(timeout_ms, fds, nfds);
        return;
    }
    pump();
    if (!input_.empty() || pending_wake_ || fds_readable(fds, nfds) || timeout_ms == 0) {
        pending_wake_ = false;
        return;
    }
    upload();   // what changed reaches the screen before the player sleeps
    bool armed = fds && nfds > 0;
    if (armed) fd_generation_ = static_cast<Sint32>(watch_->arm(fds, nfds) & 0x7FFFFFFF);
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
    for (;;) {
        int left = -1;
        if (timeout_ms > 0) {
            auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (ms <= 0) break;
            left = static_cast<int>(ms);
        }
        SDL_Event e;
        if (g_display_lost) break;   // broke inside the last call
        if (wait_event(&e, left)) {
            if (handle(e)) break;
        } else if (timeout_ms < 0) {
            break;   // SDL failed: returning beats blocking for ever
        }   // else timed out by SDL's clock: the loop checks against ours

    }
    if (armed) {
        watch_->disarm();
        fd_generation_ = -2;
    }
    pump();   // collect the rest of a burst of input
    pending_wake_ = false;
}

bool Sdl::poll_input(InputEvent& ev) {
    if (input_.empty()) pump();
    if (input_.empty() && g_display_lost && !lost_told_) {
        lost_told_ = true;
        ev = InputEvent{};
        ev.kind = InputKind::Lost;
        return true;
    }
    if (input_.empty()) return false;
    ev = input_.front();
    input_.pop_front();
    return true;
}

void Sdl::drop_custom_cursor() {
    if (!custom_cursor_) return;
    sdl_api().FreeCursor(custom_cursor_);
    custom_cursor_ = nullptr;
}

void Sdl::set_cursor(int standard_id, const Surface* image, POINT hotspot) {
    SdlCallScope scope;
    if (g_display_lost) return;
    SDL_Cursor* cursor = nullptr;
    if (image && !image->empty()) {
        SDL_Surface* s = sdl_api().CreateRGBSurfaceWithFormatFrom(
            const_cast<uint32_t*>(image->pixels.data()), image->width, image->height, 32, image->width * 4,
            SDL_PIXELFORMAT_ARGB8888);
        if (s) {
            int hx = std::clamp(hotspot.x, 0, image->width - 1);
            int hy = std::clamp(hotspot.y, 0, image->height - 1);
            cursor = sdl_api().CreateColorCursor(s, hx, hy);
            sdl_api().FreeSurface(s);
        }
        if (cursor) {
            sdl_api().SetCursor(cursor);
            drop_custom_cursor();   // only after the new one is in place
            custom_cursor_ = cursor;
            return;
        }
    }
    SDL_SystemCursor which = system_cursor_for(standard_id);
    auto it = system_cursors_.find(which);
    if (it == system_cursors_.end()) {
        cursor = sdl_api().CreateSystemCursor(which);
        if (!cursor) return;   // keep whatever shows now
        it = system_cursors_.emplace(which, cursor).first;
    }
    sdl_api().SetCursor(it->second);
    drop_custom_cursor();
}

bool Sdl::snapshot(Surface& out) {
    SdlCallScope scope;
    upload();
    SDL_Surface* fb = sdl_api().GetWindowSurface(window_);
    if (!fb) return false;
    Surface s(fb->w, fb->h);
    if (SDL_MUSTLOCK(fb) && sdl_api().LockSurface(fb) != 0) return false;
    const int rc = sdl_api().ConvertPixels(fb->w, fb->h, fb->format->format, fb->pixels, fb->pitch,
                                     SDL_PIXELFORMAT_ARGB8888, s.pixels.data(), s.width * 4);
    if (SDL_MUSTLOCK(fb)) sdl_api().UnlockSurface(fb);
    if (rc != 0) return false;
    // The window system's pixels may carry no alpha: the screen's are opaque.
    for (uint32_t& p : s.pixels) p |= 0xFF000000u;
    out = std::move(s);
    return true;
}

}  // namespace

std::unique_ptr<Backend> backend_create_sdl(int width, int height) { return Sdl::open(width, height); }

int64_t sdl_upload_count(Backend& b) {
    auto* s = dynamic_cast<Sdl*>(&b);
    return s ? s->uploads() : 0;
}

const std::string& sdl_failure_reason() { return g_failure; }

bool sdl_snapshot(Backend& b, Surface& out) {
    auto* s = dynamic_cast<Sdl*>(&b);
    return s && s->snapshot(out);
}

}  // namespace pf

namespace pf {

bool sdl_window_shown(Backend& b, std::string* title) {
    auto* s = dynamic_cast<Sdl*>(&b);
    return s && s->shown(title);
}

}  // namespace pf
