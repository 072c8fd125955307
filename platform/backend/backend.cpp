// Choosing and holding the process's backend.
#include "platform/backend/backend.h"
#include "platform/backend/inscript.h"
#include "platform/backend/sdl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pf {
namespace {

// Null until the first backend() call, and again after a null is installed. This pointer owns the
// backend, so a reference taken from backend() dangles once another one is installed.
std::unique_ptr<Backend> g_backend;

constexpr SIZE kDefaultScreen{1024, 768};
constexpr int kMaxSide = 16384;

bool env_set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// Reads one side of "WxH": digits only, 1..kMaxSide.
const char* parse_side(const char* p, int32_t* out) {
    long v = 0;
    const char* start = p;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p - '0');
        // Testing after every digit keeps v from overflowing however long the text is: 16384
        // passes, 16385 stops here, and v is at most 163849 at this point.
        if (v > kMaxSide) return nullptr;
        ++p;
    }
    // A side with no digits, as in "x600", or with the value 0 is refused; leading zeros pass, so
    // "0800" reads as 800.
    if (p == start || v < 1) return nullptr;
    *out = static_cast<int32_t>(v);
    return p;
}

std::unique_ptr<Backend> create_sdl_or_headless(SIZE size) {
    std::unique_ptr<Backend> b = backend_create_sdl(size.cx, size.cy);
    if (b) return b;
    std::fprintf(stderr, "runl6w32: SDL could not start (%s); using the headless backend\n",
                 sdl_failure_reason().c_str());
    return backend_create_headless(size.cx, size.cy);
}

// L6_BACKEND goes before the display check; an unknown value is reported and then handled as if it
// were unset. Even "sdl" can end in the headless backend, when SDL does not start.
std::unique_ptr<Backend> create_from_environment() {
    SIZE size = backend_screen_size();
    const char* choice = std::getenv("L6_BACKEND");
    if (choice && *choice) {
        if (std::strcmp(choice, "headless") == 0) return backend_create_headless(size.cx, size.cy);
        if (std::strcmp(choice, "sdl") == 0) return create_sdl_or_headless(size);
        std::fprintf(stderr, "runl6w32: unknown L6_BACKEND \"%s\"; choosing by display\n", choice);
    }
    if (env_set("DISPLAY") || env_set("WAYLAND_DISPLAY")) return create_sdl_or_headless(size);
    return backend_create_headless(size.cx, size.cy);
}

}  // namespace

// For "800x600" the first side stops at the x and the second must reach the end of the text, so a
// trailing space makes it malformed. *out is written only when both sides are good.
int backend_parse_size(const char* text, SIZE* out) {
    if (!text || !out) return -1;
    SIZE s;
    const char* p = parse_side(text, &s.cx);
    if (!p || (*p != 'x' && *p != 'X')) return -1;
    p = parse_side(p + 1, &s.cy);
    if (!p || *p) return -1;
    *out = s;
    return 0;
}

SIZE backend_screen_size() {
    const char* text = std::getenv("L6_SCREEN");
    SIZE s = kDefaultScreen;
    // An unset or empty L6_SCREEN gives the default size without a message.
    if (text && *text && backend_parse_size(text, &s) != 0) {
        std::fprintf(stderr, "runl6w32: L6_SCREEN \"%s\" is not WxH; using 1024x768\n", text);
        s = kDefaultScreen;
    }
    return s;
}

Backend& backend() {
    if (!g_backend) {
        // Stored before the script is loaded, so a backend() call made during loading would find
        // this backend instead of creating a second one.
        g_backend = create_from_environment();
        // Only a run's own headless backend plays L6_INPUT_SCRIPT: a test
        // that installs one, and a real display, take no script.
        if (dynamic_cast<HeadlessBackend*>(g_backend.get())) inscript_load_from_environment();
    }
    return *g_backend;
}

void backend_install(std::unique_ptr<Backend> b) {
    // The old backend goes first: two SDL windows should never coexist.
    // Its voices go with it, as they played on its output.
    wave_reset();
    g_backend.reset();
    g_backend = std::move(b);
}

std::unique_ptr<Backend> backend_create_sdl() {
    SIZE s = backend_screen_size();
    return backend_create_sdl(s.cx, s.cy);
}

namespace {
ScreenLookHook g_look_hook = nullptr;
}  // namespace

void backend_set_screen_look_hook(ScreenLookHook hook) { g_look_hook = hook; }

void backend_screen_looked_at() {
    if (g_look_hook) g_look_hook();
}

HeadlessBackend* backend_headless() { return dynamic_cast<HeadlessBackend*>(&backend()); }

}  // namespace pf
