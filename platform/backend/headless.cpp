// The headless backend: a screen in memory, input scripted by tests, and a
// wait() that still wakes for file descriptors and wake() so that the
// window system's blocking paths run exactly as under a real display.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "platform/backend/backend.h"
#include "platform/sys/clock.h"

namespace pf {
namespace {

class Headless final : public HeadlessBackend {
public:
    // The screen's memory is filled when first used, by the composition
    // that draws into it or by a look at a screen never presented.  Until
    // someone looks, presents are only counted (present_later): nothing
    // else reads a memory screen, so its composition can wait for a look.
    Headless(int w, int h) : size_{w, h}, wake_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
        const char* log = std::getenv("L6_SOUND_LOG");
        if (log) sound_log_path_ = log;
    }
    ~Headless() override {
        if (wake_fd_ >= 0) close(wake_fd_);
        if (sound_log_) std::fclose(sound_log_);
    }

    const char* name() const override { return "headless"; }
    SIZE screen_size() const override { return size_; }

    void present(const Surface& screen, const std::vector<RECT>& dirty) override {
        ++presents_;
        if (&screen == &screen_) return;   // composed in place
        sized_screen();
        for (const RECT& r : dirty) {
            if (IsRectEmpty(&r)) continue;
            surface_copy(screen_, r.left, r.top, screen, r.left, r.top, r.right - r.left, r.bottom - r.top);
        }
    }
    Surface* screen_target() override { return &screen_; }
    bool present_later() override {
        ++presents_;
        return true;
    }

    void wait(int timeout_ms, const int* fds, int nfds) override;

    bool poll_input(InputEvent& ev) override {
        std::lock_guard<std::mutex> lock(mu_);
        if (input_.empty()) return false;
        ev = input_.front();
        input_.pop_front();
        return true;
    }

    void wake() override {
        uint64_t one = 1;
        // A full counter (never reached) or a closed descriptor leaves
        // nothing to do: the wait is woken either way.
        if (wake_fd_ >= 0) (void)!write(wake_fd_, &one, sizeof one);
    }

    void set_cursor(int standard_id, const Surface*, POINT) override { cursor_id_ = standard_id; }
    void show_cursor(bool visible) override { cursor_visible_ = visible; }
    void set_title(const std::string& title) override { title_ = title; }
    void beep(uint32_t type) override {
        beeps_.push_back(type);
        char line[64];
        std::snprintf(line, sizeof line, "%u beep 0x%X", static_cast<unsigned>(GetTickCount()), type);
        log_line(line);
    }
    void tone(uint32_t frequency, uint32_t ms) override {
        tones_.emplace_back(frequency, ms);
        char line[64];
        std::snprintf(line, sizeof line, "%u tone %u Hz %u ms", static_cast<unsigned>(GetTickCount()), frequency, ms);
        log_line(line);
    }
    // Voices follow the platform clock: nothing is mixed, every change is
    // recorded.
    WaveOutput wave_output() override { return wave_device_ ? WaveOutput::Clock : WaveOutput::Absent; }
    void wave_note(const WaveNote& note) override {
        voices_.push_back(note);
        log_line(wave_note_line(note));
    }
    const std::vector<WaveNote>& voices() const override { return voices_; }
    void clear_voices() override { voices_.clear(); }
    void set_wave_device(bool present) override { wave_device_ = present; }
    void set_text_input(bool on) override { text_input_.push_back(on); }

    void push_input(const InputEvent& ev) override {
        {
            std::lock_guard<std::mutex> lock(mu_);
            input_.push_back(ev);
        }
        wake();   // input pushed from another thread ends a wait in progress
    }
    const Surface& screen() const override {
        backend_screen_looked_at();
        return sized_screen();
    }
    int present_count() const override { return presents_; }
    void frame_complete() override { frame_shown_ = true; }
    bool frame_shown() const override { return frame_shown_; }
    int cursor_id() const override { return cursor_id_; }
    bool cursor_visible() const override { return cursor_visible_; }
    const std::string& title() const override { return title_; }
    const std::vector<uint32_t>& beeps() const override { return beeps_; }
    void clear_beeps() override {
        beeps_.clear();
        tones_.clear();
    }
    const std::vector<std::pair<uint32_t, uint32_t>>& tones() const override { return tones_; }
    const std::vector<bool>& text_input_log() const override { return text_input_; }
    void clear_text_input_log() override { text_input_.clear(); }

private:
    Surface& sized_screen() const {
        if (screen_.width != size_.cx || screen_.height != size_.cy) screen_.resize(size_.cx, size_.cy);
        return screen_;
    }
    bool input_queued() {
        std::lock_guard<std::mutex> lock(mu_);
        return !input_.empty();
    }
    // The sound log named by L6_SOUND_LOG when the backend was made,
    // written from its first sound on, one flushed line each.
    void log_line(const std::string& line) {
        if (!sound_log_tried_) {
            sound_log_tried_ = true;
            if (!sound_log_path_.empty()) sound_log_ = std::fopen(sound_log_path_.c_str(), "w");
        }
        if (!sound_log_) return;
        std::fprintf(sound_log_, "%s\n", line.c_str());
        std::fflush(sound_log_);
    }
    void drain_wake() {
        uint64_t n;
        while (wake_fd_ >= 0 && read(wake_fd_, &n, sizeof n) > 0) {
        }
    }

    SIZE size_;
    mutable Surface screen_;
    int wake_fd_;
    std::mutex mu_;   // guards input_ (push_input may come from any thread)
    std::deque<InputEvent> input_;
    int presents_ = 0;
    bool frame_shown_ = false;
    int cursor_id_ = 0;
    bool cursor_visible_ = true;
    std::string title_;
    std::vector<uint32_t> beeps_;
    std::vector<std::pair<uint32_t, uint32_t>> tones_;
    std::vector<bool> text_input_;
    std::vector<WaveNote> voices_;
    bool wave_device_ = true;
    std::string sound_log_path_;
    FILE* sound_log_ = nullptr;
    bool sound_log_tried_ = false;
};

void Headless::wait(int timeout_ms, const int* fds, int nfds) {
    if (input_queued()) {
        drain_wake();
        return;
    }
    std::vector<pollfd> set;
    set.push_back(pollfd{wake_fd_, POLLIN, 0});
    for (int i = 0; fds && i < nfds; ++i) set.push_back(pollfd{fds[i], POLLIN, 0});
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
        int left = -1;
        if (timeout_ms >= 0) {
            // Rounded up: poll() never waits less than asked, so the wait
            // lasts at least timeout_ms.
            auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            left = ms > 0 ? static_cast<int>(ms) : 0;
        }
        int n = poll(set.data(), set.size(), left);
        // A signal restarts the wait for the time left.
        if (n > 0 || (n < 0 && errno != EINTR) || (n == 0 && left == 0)) break;
    }
    drain_wake();
}

}  // namespace

std::unique_ptr<Backend> backend_create_headless(int width, int height) {
    return std::make_unique<Headless>(width, height);
}

}  // namespace pf
