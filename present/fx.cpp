// Running a transition and reading an icon's transition settings (see fx.h).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "present/fxint.h"
#include "present/scr.h"

using namespace pf;

namespace {

// Runs a transition in one of two ways. With an icon, fx_run takes chunk and duration from the
// icon's properties through keys_of, eval and fx_read_transition; with icon 0 it takes them from
// the locked jump block. Both ways end in fx_effect or, for plug-ins, in run_plugin, and an answer
// of 0 makes fx_run copy the rectangle plainly. The service, blit and runner pointers are shared
// module state, and each has a fallback while it is null.
FxServices g_services;
FxBlit g_blit = nullptr;

// Where an icon keeps its transition, by icon type and attribute group.
struct Keys {
    // Property holding the transition number; 0 for icon types that have none, which then read as
    // transition 0.
    uint32_t number;
    uint32_t whole;      // 0: none (the whole window)
    uint16_t duration;   // expression properties
    uint16_t chunk;
};

// The group matters only for interaction icons, which keep two transitions; other types ignore it.
// The root test on the low 16 bits comes first, so a root icon is never looked up by type.
Keys keys_of(NodeId icon, uint16_t group) {
    if ((icon & 0xFFFF) == 1) return Keys{0x4070001, 0, 1047, 1048};   // the piece's own transition
    switch (nd_get_type(icon)) {
    case ICON_DISPLAY:
    case ICON_SPRITE: return Keys{0x4020001, 0x2060308, 1047, 1048};
    case ICON_ERASE: return Keys{0x4000001, 0x2010410, 1047, 1048};
    case ICON_INTERACTION:
        if (group == FX_GROUP_ERASE) return Keys{0x4060001, 0x2080308, 1049, 1050};
        return Keys{0x4020001, 0x2080204, 1047, 1048};
    case ICON_FRAMEWORK: return Keys{0x4040001, 0x2050780, 1047, 1048};
    default: return Keys{0, 0, 1047, 1048};
    }
}

// An expression's value, or -1 (missing) for none, a negative or a value
// that is not a number.
double eval(NodeId icon, uint16_t property) {
    if (!g_services.eval_real) return -1;
    const double v = g_services.eval_real(icon, property, -1.0);
    return std::isnan(v) || v < 0 ? -1 : v;
}

// The comparison is made on the double, before the cast, so a huge or infinite value becomes the
// cap instead of overflowing the conversion. Fractions are dropped: 1234.5 gives 1234.
int32_t capped(double v, int32_t cap) { return v >= cap ? cap : static_cast<int32_t>(v); }

}  // namespace

// A null pointer clears both services, whereas a null member inside the struct leaves that service
// as it was.
void fx_set_services(const FxServices* s) {
    if (!s) {
        g_services = FxServices{};
        return;
    }
    if (s->eval_real) g_services.eval_real = s->eval_real;
    if (s->random) g_services.random = s->random;
}

void fx_reset_services() { g_services = FxServices{}; }

// The mask keeps the result in 0..32767 even for a negative generator answer. Without a generator
// the answer is 0, and dissolve then starts from register value 1.
int fx_random() { return g_services.random ? g_services.random() & 0x7FFF : 0; }

void fx_set_blit(FxBlit blit) { g_blit = blit; }

BOOL fx_blit(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
    return g_blit ? g_blit(dst, x, y, w, h, src, sx, sy, rop) : BitBlt(dst, x, y, w, h, src, sx, sy, rop);
}

void fx_copy(HDC window, HDC offscreen, int x, int y, int w, int h) {
    fx_blit(window, x, y, w, h, offscreen, x, y, SRCCOPY);
}

void fx_client_size(int* width, int* height) {
    RECT c{};
    // Without a window the rectangle stays zeroed and both sizes come out as 0.
    if (HWND w = scr_get_window()) GetClientRect(w, &c);
    *width = c.right - c.left;
    *height = c.bottom - c.top;
}

int fx_defaults(int number, FxSetting* out) {
    FxSetting s;
    int flags = 0;
    int cw = 0, ch = 0;
    switch (number) {
    case FX_ZOOM:
    case FX_ZOOM_HEIGHT: s.chunk = 73, s.duration = 500; break;
    case FX_SPIRAL: s.chunk = 112, s.duration = 2000; break;
    case FX_WIPE_UP:
    case FX_WIPE_DOWN:
    case FX_WIPE_RIGHT:
    case FX_WIPE_LEFT:
    case FX_BOX_IN: s.chunk = 64, s.duration = 500; break;
    case FX_BOX_OUT: s.chunk = 65, s.duration = 500; break;
    case FX_BLINDS_H:
    case FX_BLINDS_V:
        fx_client_size(&cw, &ch);
        // Aims at blinds about 10 pixels apart. A client height of 480 gives chunk 80;
        // run_with_icon turns that into 128 - 80 = 48, and band_of(480, 48) is 10.
        s.chunk = 128 - (number == FX_BLINDS_H ? ch : cw) / 10;
        s.duration = 1000;
        flags = 1;
        break;
    case FX_DOORS_CLOSE:
    case FX_DOORS_OPEN: s.chunk = 48, s.duration = 500; break;
    case FX_DISSOLVE:
    case FX_DISSOLVE2: s.chunk = 96, s.duration = 500; break;
    case FX_PATTERN: s.chunk = 0, s.duration = 500; break;
    default: s.chunk = 0, s.duration = 0; break;
    }
    if (out) *out = s;
    return flags;
}

int fx_icon_transition(NodeId icon, uint16_t group) {
    const Keys k = keys_of(icon, group);
    return k.number ? static_cast<int>(nd_get_prop(icon, k.number)) : 0;
}

int fx_read_transition(NodeId icon, uint16_t group, FxSetting* out) {
    const Keys k = keys_of(icon, group);
    // Types without this property start as whole area; the fallback below can still change that.
    int whole = k.whole ? (nd_get_prop(icon, k.whole) != 0) : 1;
    const double seconds = eval(icon, k.duration), chunk = eval(icon, k.chunk);
    FxSetting s;
    s.duration = seconds < 0 ? -1 : capped(seconds * 1000.0, FX_MAX_DURATION);
    s.chunk = chunk < 0 ? -1 : capped(chunk, FX_MAX_CHUNK);
    // One missing value is enough to drop the icon's own whole-area choice in favour of the
    // default's, while a value that is present is kept. A wipe with a duration of 2 seconds and no
    // chunk keeps 2000 ms, takes chunk 64 and covers the changed bounds only.
    if (s.duration < 0 || s.chunk < 0) {
        const int number = k.number ? static_cast<int>(nd_get_prop(icon, k.number)) : 0;
        FxSetting d;
        whole = 0;
        d.chunk = d.duration = 0;   // a plug-in's missing values are 0
        if (number < FX_PLUGIN) whole = fx_defaults(number, &d) & 1;
        if (s.duration < 0) s.duration = d.duration;
        if (s.chunk < 0) s.chunk = d.chunk;
    }
    if (out) *out = s;
    return whole;
}

namespace {

// A plug-in (255 + index) on the area; 1 when it began.
int run_plugin(int number, HDC window, HDC offscreen, const Rect& area, FxSetting* setting, MemHandle params);

int run_with_icon(HDC window, HDC offscreen, const Rect& changed, const Rect& area, int transition, NodeId icon,
                  uint16_t group, Rect* used) {
    FxSetting s;
    const int whole = fx_read_transition(icon, group, &s);
    const Rect where = whole ? area : changed;
    *used = where;
    // 255 itself does not name a table entry here; it goes on to fx_effect, which has no case for
    // it.
    if (transition > FX_PLUGIN) {
        // The parameters sit two tags above the group, so 63 leads to 65, the tag
        // fx_note_jump_transition reads. The copy belongs to this function and is freed once the
        // plug-in call returns.
        MemHandle params = nd_copy_attr(icon, static_cast<uint16_t>(group + 2));
        const int r = run_plugin(transition, window, offscreen, where, &s, params);
        mem_free(params);
        return r;
    }
    // Effects want a number of divisions, the reverse of coarseness. Chunk 64 gives 64, so a wipe
    // across 640 pixels uses bands of 10; 127 and 128 both give 1, which keeps the count from
    // reaching 0.
    return fx_effect(transition, window, offscreen, where, s.chunk >= 127 ? 1 : 128 - s.chunk,
                     static_cast<uint32_t>(s.duration));
}

// The jump's transition: its chunk handed on as it is, its plug-in found
// by name; the block is spent afterwards.
int run_pending(HDC window, HDC offscreen, const Rect& area, int transition) {
    uint8_t* b = nullptr;
    // The block stays locked until the end because b is read and written throughout, also after
    // the effect has run.
    if (!fx_lock_pending(&b)) return 0;
    FxSetting s;
    s.chunk = static_cast<int32_t>(mem_get_u32(b + FX_PENDING_CHUNK));
    s.duration = static_cast<int32_t>(mem_get_u32(b + FX_PENDING_DURATION));
    // Only built-in effects get the clamped duration; a plug-in receives the setting as stored in
    // the block.
    const uint32_t duration = static_cast<uint32_t>(std::clamp<int32_t>(s.duration, 0, FX_MAX_DURATION));
    int r = 0;
    if (transition == FX_PLUGIN) {
        // The stored names may fill their fields without a terminator, so each buffer has one
        // extra zero byte.
        char symbol[FX_NAME_SIZE + 1] = {}, display[FX_DISPLAY_NAME_SIZE + 1] = {};
        std::memcpy(symbol, b + FX_PENDING_SYMBOL, FX_NAME_SIZE);
        std::memcpy(display, b + FX_PENDING_DISPLAY, FX_DISPLAY_NAME_SIZE);
        if (const int index = fx_find_plugin(symbol))
            r = run_plugin(FX_PLUGIN + index, window, offscreen, area, &s, mem_get_u32(b + FX_PENDING_PARAMS));
        else
            fx_report_missing(display[0] ? display : symbol);
    } else {
        r = fx_effect(transition, window, offscreen, area, s.chunk, duration);
    }
    // Only the flag is cleared. The parameter handle stays in the block, which still owns it until
    // the next fx_note_jump_transition or fx_host_free releases it.
    mem_put_u16(b + FX_PENDING_FLAG, 0);
    fx_unlock_pending();
    return r;
}

}  // namespace

int fx_run(HDC window, HDC offscreen, const Rect& changed, const Rect& area, int transition, NodeId icon,
           uint16_t group) {
    // Starts as the whole area, which is what a jump covers; run_with_icon narrows it when the
    // effect was limited to the changed bounds, so the final copy matches the effect's rectangle.
    Rect used = area;
    const int r = icon ? run_with_icon(window, offscreen, changed, area, transition, icon, group, &used)
                       : run_pending(window, offscreen, area, transition);
    if (r) return r;
    // Stopped, failed or plain: the rest appears at once.
    const int copied = fx_blit(window, used.left, used.top, used.right - used.left, used.bottom - used.top, offscreen,
                               used.left, used.top, SRCCOPY);
    return icon ? r : copied;
}

namespace {

FxPluginRunner g_runner = nullptr;

int run_plugin(int number, HDC window, HDC offscreen, const Rect& area, FxSetting* setting, MemHandle params) {
    const int index = number - FX_PLUGIN;
    // Index 0 arises from number 255, and an index past the count from a number beyond the table.
    // Both answer 0, which leads fx_run to the plain copy.
    if (!g_runner || index < 1 || index > fx_plugin_count()) return 0;
    return g_runner(index, window, offscreen, area, setting, params);
}

}  // namespace

void fx_set_plugin_runner(FxPluginRunner runner) { g_runner = runner; }
