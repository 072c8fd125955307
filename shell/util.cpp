/*
 * Gives the shell small, mostly independent helpers for memory blocks, the message queue, sound,
 * time, the system version and built-in resources. The queue polls look at waiting messages
 * without dispatching them, so a long operation can call them without re-entering window code.
 * State lives in file-level variables: the running counter, the sound hook, the version record and
 * the interface override. util_counter_start must run before the first util_counter_read, and the
 * version record is built on first request and shared afterwards.
 */
#include "shell/util.h"

#include <cstring>
#include <new>

#include "platform/ui/beep.h"
#include "platform/ui/menu.h"
#include "platform/win/win.h"

#include "resources/res.h"
#include "shell/clk.h"
#include "shell/lmpr.h"
#include "shell/str.h"

namespace {

struct RunningCounter {
    uint32_t last_tick;
    Counter64 total;
};
RunningCounter g_counter{};

// Callers share this one record through util_get_os_version and must not free it.
OsVersion* g_os = nullptr;
UtilSoundStop g_sound_stop = nullptr;

// The version our platform layer presents: Windows NT 5.1, platform 2.
struct PlatformVersion {
    int platform, major, minor;
};
PlatformVersion platform_version() { return {2, 5, 1}; }

}  // namespace

// For size 10, offset 4, old length 2 and new length 5, the four tail bytes move from 6 to 9, the
// block becomes 13 bytes and 9 is returned.
int32_t util_splice_block(MemHandle block, int32_t size, int32_t offset, int32_t old_length,
                          const void* src, int32_t new_length) {
    if (size == -1) size = mem_get_size(block);
    if (size < 0 || offset < 0 || old_length < 0 || new_length < 0) return -1;
    if (offset > size) offset = size;
    // Comparing with size - offset avoids overflowing offset + old_length: size 10, offset 8 and
    // old length 5 leave 2.
    if (old_length > size - offset) old_length = size - offset;
    int64_t result_size = static_cast<int64_t>(size) - old_length + new_length;
    if (result_size > MEM_MAX_BOUNDED) return -1;
    // Growth comes before the lock, since the block may move and the tail needs the room.
    if (new_length > old_length && !mem_realloc16(block, static_cast<int32_t>(result_size), MEM_MOVEABLE))
        return -1;
    auto* p = static_cast<uint8_t*>(mem_lock(block));
    if (!p) return -1;
    // The tail moves before the new bytes are written, or a longer replacement would overwrite it.
    std::memmove(p + offset + new_length, p + offset + old_length,
                 static_cast<size_t>(size - offset - old_length));
    if (src)
        std::memmove(p + offset, src, static_cast<size_t>(new_length));
    else
        std::memset(p + offset, 0, static_cast<size_t>(new_length));
    mem_unlock(block);
    // A failed shrink leaves a larger block with the same bytes in front.
    if (new_length < old_length) mem_realloc16(block, static_cast<int32_t>(result_size), MEM_MOVEABLE);
    return offset + new_length;
}

namespace {

// Removes every waiting message in [lo, hi].
void drop_messages(pf::UINT lo, pf::UINT hi) {
    pf::MSG m;
    while (pf::PeekMessage(&m, 0, lo, hi, pf::PM_REMOVE)) {
    }
}

bool waiting(pf::HWND hwnd, pf::UINT lo, pf::UINT hi) {
    pf::MSG m;
    return pf::PeekMessage(&m, hwnd, lo, hi, pf::PM_NOREMOVE) != 0;
}

constexpr int kVkLButton = 0x01, kVkCancel = 0x03, kVkControl = 0x11, kVkEscape = 0x1B;

}  // namespace

int util_check_user_break() {
    // GetAsyncKeyState is negative while a key is down, so both Ctrl and Break must be held.
    if (pf::GetAsyncKeyState(kVkCancel) >= 0 || pf::GetAsyncKeyState(kVkControl) >= 0) return 0;
    // Waiting keyboard, client mouse and non-client mouse messages are dropped, so input made
    // during the operation does not act after the break.
    drop_messages(0x100, 0x108);
    drop_messages(0x200, 0x209);
    drop_messages(0xA0, 0xA9);
    return 1;
}

int util_close_pending(pf::HWND hwnd) { return waiting(hwnd, pf::WM_CLOSE, pf::WM_CLOSE); }

int util_take_escape(pf::HWND hwnd) {
    pf::MSG m;
    // Only the first waiting key press is examined: an Escape behind another key is not seen, and
    // that other key stays queued.
    if (!pf::PeekMessage(&m, hwnd, pf::WM_KEYDOWN, pf::WM_KEYDOWN, pf::PM_NOREMOVE) || m.wParam != kVkEscape)
        return 0;
    pf::PeekMessage(&m, hwnd, pf::WM_KEYDOWN, pf::WM_KEYDOWN, pf::PM_REMOVE);
    return 1;
}

int util_is_button_still_down() {
    if (pf::GetAsyncKeyState(kVkLButton) >= 0) return 0;
    // A queued button message means a press or release not yet handled, so the key state alone is
    // not enough. The ranges start past the mouse-move messages, which do not count.
    return !waiting(0, 0x201, 0x209) && !waiting(0, 0xA1, 0xA9);
}

// A zero range applies no filter, so a message of whatever kind counts.
int util_has_message() { return waiting(0, 0, 0); }

void util_get_cursor_pos(pf::HWND hwnd, pf::POINT* out) {
    pf::GetCursorPos(out);
    pf::ScreenToClient(hwnd, out);
}

void util_set_sound_stop(UtilSoundStop stop) { g_sound_stop = stop; }

void util_beep_type(uint32_t type) {
    if (g_sound_stop) g_sound_stop();
    pf::MessageBeep(type);
}

void util_stop_sound() {
    if (g_sound_stop) g_sound_stop();
}

void util_beep() { util_beep_type(0xFFFFFFFF); }

void util_counter_start() {
    uint32_t now = clk_get_ticks();
    g_counter.last_tick = now;
    // The total starts at the current tick, not zero, so elapsed time is the difference between
    // two readings.
    g_counter.total = {0, now};
}

Counter64 util_counter_read() {
    uint32_t now = clk_get_ticks();
    // Unsigned subtraction carries over the tick wrap: from 0xFFFFFFF0 to 0x10 adds 32.
    ufx_add(g_counter.total, Counter64{0, now - g_counter.last_tick});
    g_counter.last_tick = now;
    return g_counter.total;
}

uint32_t util_block_sum(const uint8_t* bytes, uint16_t length) {
    uint32_t v = length;
    uint32_t remaining = length;
    for (const uint8_t* p = bytes; remaining > 4; p += 4, remaining -= 4) {
        v += static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
             static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
        // For length 5 and bytes 1, 0, 0, 0, 9, v goes from 5 to 6, then 6 | 5 gives 7.
        v |= remaining;
    }
    return v;
}

// Tests choose the interface look; -1 follows the platform's version.
static int g_win95_ui_override = -1;

const OsVersion* util_get_os_version() {
    if (g_os) return g_os;
    // If allocation fails, null is returned and the next call tries again.
    g_os = new (std::nothrow) OsVersion{};
    if (!g_os) return nullptr;
    PlatformVersion pv = platform_version();
    g_os->major = pv.major;
    g_os->minor = pv.minor;
    int kind = 0;
    if (pv.platform == 0) {
        g_os->win32s = 1, kind = 4;
    } else if (pv.platform == 1) {
        bool is98 = pv.major > 4 || (pv.major == 4 && pv.minor >= 10);
        (is98 ? g_os->win98 : g_os->win95) = 1;
        kind = is98 ? 2 : 1;
    } else {
        g_os->nt = 1, kind = 3;
    }
    char pattern[64];
    str_load(pattern, sizeof pattern, 7816, kind);
    // A minor version in tens loses its zero for display: 10 is shown as 1, while 0 and 1 stay.
    int minor = g_os->minor % 10 == 0 && g_os->minor != 0 ? g_os->minor / 10 : g_os->minor;
    g_os->description_length =
        lmpr_format(g_os->description, sizeof g_os->description, pattern, g_os->major, minor);
    return g_os;
}

int util_is_nt() {
    const OsVersion* v = util_get_os_version();
    return v ? v->nt : 0;
}

int util_has_win95_ui() {
    if (g_win95_ui_override >= 0) return g_win95_ui_override;
    const OsVersion* v = util_get_os_version();
    return v && (v->win95 || v->win98 || (v->nt && v->major >= 4));
}

// Going back with -1 passes 1 to the platform, which agrees with util_has_win95_ui because
// platform_version gives NT 5.1.
void util_set_win95_ui_for_test(int on) {
    g_win95_ui_override = on < 0 ? -1 : (on ? 1 : 0);
    // The platform's menus and frames draw in the same look.
    pf::ui_set_win95_look(on < 0 ? 1 : on);
}

int util_use_win95_ui() { return util_has_win95_ui(); }

const uint8_t* res_load(pf::HINSTANCE, uint16_t id, uint16_t type, uint32_t* size_out) {
    // The lookup takes the type first, the reverse of this function's own parameters.
    const RcResource* r = rc_find_resource(type, id);
    if (size_out) *size_out = r ? r->size : 0;
    return r ? r->bytes : nullptr;
}

int title_is_placeholder(const char* text) {
    for (int i = 0; i < 5; ++i) {
        char t[64];
        // A title that fails to load is skipped, so its buffer is not compared.
        if (str_load(t, sizeof t, 1232, i) > 0 && str_compare_nocase(text, t) == 0) return 1;
    }
    return 0;
}
