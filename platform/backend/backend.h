// The seam between the platform layer and the outside world.  The window
// system composes top-level windows into one screen surface and hands the
// changed areas to the backend; the backend hands raw input back.  Two
// backends exist: headless (memory screen, scripted input, PNG snapshots)
// and SDL2 (a real window).  L6_BACKEND=headless|sdl chooses; by default SDL
// when a display is present, else headless.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/backend/surface.h"
#include "platform/backend/wave.h"

namespace pf {

// One change of a wave voice, as the headless backend records it.
enum class WaveNoteKind : uint8_t { Open, Start, Pause, Resume, Seek, Rate, Loops, Stop, End };
struct WaveNote {
    uint32_t tick = 0;         // platform clock when it happened
    WaveVoice voice = 0;
    WaveNoteKind kind = WaveNoteKind::Open;
    uint32_t frame = 0;        // position within the pass (Seek: the frame sought)
    WaveFormat format;         // Open
    uint32_t frames = 0;       // Open
    int32_t rate = 0;          // Start, Rate: 16.16 speed
    uint32_t loops = 0;        // Start, Loops
};
// The log line of a note: "<tick> voice <n> <what> ...".
std::string wave_note_line(const WaveNote& n);

enum class InputKind : uint8_t {
    MouseMove,
    MouseDown,
    MouseUp,
    MouseWheel,
    KeyDown,     // vk = virtual-key code
    KeyUp,
    Quit,        // the user closed the backend's window
    Lost,        // the display has gone: nothing shows and no input comes any more
};

// Modifier bits in InputEvent::mods.
constexpr uint32_t MOD_SHIFT_DOWN = 1, MOD_CTRL_DOWN = 2, MOD_ALT_DOWN = 4, MOD_CAPS_ON = 8;

struct InputEvent {
    InputKind kind = InputKind::MouseMove;
    int x = 0, y = 0;        // screen coordinates
    int button = 0;          // 0 left, 1 right, 2 middle
    int vk = 0;              // virtual-key code for key events (vkeys.h)
    // PC keyboard scan code of a key event as the platform reports it in
    // bits 16-24 of a key message's lParam: the low 8 bits are the code,
    // 0x100 marks an extended (E0-prefixed) key such as the arrows.
    uint32_t scancode = 0;
    uint32_t mods = 0;
    int wheel = 0;           // wheel delta (120 per notch)
    bool repeat = false;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* name() const = 0;
    virtual SIZE screen_size() const = 0;
    // Show the composed screen; `dirty` lists the changed screen areas.
    virtual void present(const Surface& screen, const std::vector<RECT>& dirty) = 0;
    // A surface the window system may compose into directly, so that a
    // backend keeping the screen in memory needs no second copy of it;
    // null when the backend keeps its own (presenting then copies).
    virtual Surface* screen_target() { return nullptr; }
    // Counts a present whose pixels the backend takes only when someone
    // looks at its screen (the window system then composes into the
    // screen target first, through the look hook); false, counting
    // nothing, when the backend must be given the pixels now.
    virtual bool present_later() { return false; }
    // Block until input is queued, one of `fds` is readable, wake() is
    // called, or timeout_ms passes (-1 waits without limit, 0 only polls).
    virtual void wait(int timeout_ms, const int* fds, int nfds) = 0;
    // Take the next queued input event; false when none.
    virtual bool poll_input(InputEvent& ev) = 0;
    // Make a blocked wait() return; safe from any thread.
    virtual void wake() = 0;
    // Cursor shape: a standard cursor id (cursorids.h), or a custom image
    // (non-null `image`, pixels with alpha, `hotspot` inside it).
    virtual void set_cursor(int standard_id, const Surface* image, POINT hotspot) = 0;
    virtual void show_cursor(bool visible) = 0;
    virtual void set_title(const std::string& title) = 0;
    // Give the system beep of a message-box type (MessageBeep's argument);
    // a backend without sound does nothing.
    virtual void beep(uint32_t type) { (void)type; }
    // Start a tone of `frequency` Hz lasting `ms` milliseconds and return at
    // once (the caller times the wait); a backend without sound does nothing.
    virtual void tone(uint32_t frequency, uint32_t ms) {
        (void)frequency;
        (void)ms;
    }
    // The process's wave output (wave.h): Absent without a device (voices
    // then play silently on the platform clock), Clock when voices follow
    // the platform clock unmixed, Device when the backend's audio callback
    // mixes them (it opens its device on this call).
    virtual WaveOutput wave_output() { return WaveOutput::Absent; }
    // A voice changed (called with the output's lock held; a recorder only).
    virtual void wave_note(const WaveNote& note) { (void)note; }
    // Switch the platform's text input (the input method's composition of
    // characters) on or off; a backend without one does nothing.
    virtual void set_text_input(bool on) { (void)on; }
    // The screen just presented is a complete frame: some window shows and
    // none waits for its paint.  A backend whose own window waits hidden
    // (so that no black, untitled or half-painted window is ever seen)
    // shows it now; later calls do nothing.
    virtual void frame_complete() {}
    // No window of the program shows any more (the last one was closed or
    // hidden): a backend with its own window takes it off the screen now
    // and puts nothing more there, so a program that is ending waits on
    // the window system no longer; the next complete frame shows it again.
    virtual void windows_gone() {}
};

// The process's backend, created on first use from L6_BACKEND, with the
// screen size from L6_SCREEN=WxH (default 1024x768).
Backend& backend();
// Replace the backend (tests, or a program that chooses explicitly); null
// drops it, so the next backend() creates one from the environment again.
void backend_install(std::unique_ptr<Backend> b);
std::unique_ptr<Backend> backend_create_headless(int width = 800, int height = 600);
// nullptr when SDL cannot start.  Without a size, L6_SCREEN decides.
std::unique_ptr<Backend> backend_create_sdl();
std::unique_ptr<Backend> backend_create_sdl(int width, int height);

// Called before a backend's screen is read (the headless backend's
// screen()), so that a composition left for a look is done first.
using ScreenLookHook = void (*)();
void backend_set_screen_look_hook(ScreenLookHook hook);
void backend_screen_looked_at();

// The screen size asked for by L6_SCREEN, or 1024x768.
SIZE backend_screen_size();
// Parse "WxH" (1..16384 each) into *out: 0 on success, -1 when malformed.
int backend_parse_size(const char* text, SIZE* out);

// The headless backend's test interface; null when another backend runs
// (creates the process's backend first when there is none yet).
class HeadlessBackend : public Backend {
public:
    virtual void push_input(const InputEvent& ev) = 0;   // scripted input
    virtual const Surface& screen() const = 0;           // last presented screen
    virtual int present_count() const = 0;
    virtual bool frame_shown() const = 0;   // a complete frame was presented
    virtual int cursor_id() const = 0;
    virtual bool cursor_visible() const = 0;
    virtual const std::string& title() const = 0;
    virtual const std::vector<uint32_t>& beeps() const = 0;   // beep types given, oldest first
    virtual void clear_beeps() = 0;
    // Tones asked for, oldest first: {frequency, ms}; cleared with the beeps.
    virtual const std::vector<std::pair<uint32_t, uint32_t>>& tones() const = 0;
    // The wave voices' changes, oldest first; cleared on their own.
    // L6_SOUND_LOG names a file that gets each as a line, with the beeps
    // and tones ("<tick> beep <type>", "<tick> tone <Hz> <ms>").
    virtual const std::vector<WaveNote>& voices() const = 0;
    virtual void clear_voices() = 0;
    // Whether the backend offers a wave output (it does unless told).
    virtual void set_wave_device(bool present) = 0;
    // The text-input switches asked for, oldest first (true: on).
    virtual const std::vector<bool>& text_input_log() const = 0;
    virtual void clear_text_input_log() = 0;
};
HeadlessBackend* backend_headless();

}  // namespace pf
