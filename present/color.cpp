// The presentation palette and the piece's colours (see color.h).
#include "present/color.h"

#include <algorithm>
#include <vector>

#include "hostlink/inet.h"
#include "present/colorpriv.h"
#include "present/dobj.h"
#include "present/scr.h"
#include "shell/mainwnd.h"
#include "shell/util.h"
#include "store/nd.h"
#include "store/open.h"

using namespace pf;

namespace {

// Builds the palette the player shows its graphics with and keeps it, with its modes, in one
// shared record. A source block comes from the caller, the running file's root icon or a built-in
// resource; it goes through color_merge_system, is checksummed, becomes a GDI palette and reaches
// color_install, which takes ownership and deletes the previous one. Activation applies the
// installed static mode to the system palette, and deactivation returns it to static. color_init
// should run before palettes are built, because it takes the snapshot of static entries that
// colorpriv_snapshot hands out.
struct ColorState {
    int palette_size = 0;
    std::vector<PALETTEENTRY> statics;   // s0 entries: first half then last half
    HPALETTE palette = 0;
    uint32_t checksum = 0;
    int is_default = 0;
    int static_mode = 1;
    int switched = 0;
    int force_background = 0;
    int active = 0;
    MemHandle saved = 0;                 // the merged piece default, kept
    uint32_t saved_checksum = 0;
};
ColorState g;

constexpr uint16_t LOGPAL_VERSION = 0x300;
constexpr uint32_t COLOR_WHITE = 0xFFFFFF, COLOR_MAGENTA = 0xFF00FF;

NodeId running_root() {
    RunningFile* run = open_running_file();
    return run->slot ? nd_get_root(run->slot) : 0;
}

// A 4-byte colour attribute of the root icon; `fallback` when absent.
uint32_t root_color_attr(uint16_t tag, uint32_t fallback) {
    NodeId root = running_root();
    if (!root) return fallback;
    uint16_t length = 0;
    uint8_t* p = nd_lock_attr(root, tag, &length);
    if (!p) return fallback;
    // A value shorter than 4 bytes counts as absent. The mask clears the top byte, leaving a plain
    // 24-bit colour.
    uint32_t c = length >= 4 ? mem_get_u32(p) & 0xFFFFFF : fallback;
    nd_unlock_attr(root, tag, 0, p);
    return c;
}

// Static mode of the piece default: 0 (black and white only) with the
// full-palette option.
int piece_static_mode() {
    NodeId root = running_root();
    if (!root || !nd_is_valid(root)) return 1;
    return nd_get_prop(root, COLOR_PROP_FULL_PALETTE) ? 0 : 1;
}

MemHandle builtin_block() {
    uint16_t id = pal_screen_depth() > 7 ? COLOR_PAL_256 : COLOR_PAL_16;
    uint32_t size = 0;
    const uint8_t* bytes = res_load(0, id, COLOR_RES_PALETTE, &size);
    return bytes ? color_block_from_riff(bytes, size) : 0;
}

// The root icon's stored palette, checked against its size; 0 when absent
// or damaged.
MemHandle piece_attr_block() {
    NodeId root = running_root();
    if (!root || !nd_is_valid(root)) return 0;
    uint16_t length = 0;
    uint8_t* p = nd_lock_attr(root, COLOR_ATTR_PALETTE, &length);
    if (!p) return 0;
    std::vector<PALETTEENTRY> e;
    MemHandle block = colorpriv_read_bytes(p, length, &e) && !e.empty() ? colorpriv_new_block(e) : 0;
    nd_unlock_attr(root, COLOR_ATTR_PALETTE, 0, p);
    return block;
}

HPALETTE create_from_block(MemHandle block) {
    std::vector<PALETTEENTRY> e;
    // A block without entries gives no palette, the same answer as an unreadable one.
    if (!colorpriv_read_block(block, &e) || e.empty()) return 0;
    return gdi_create_palette(e.data(), static_cast<UINT>(e.size()));
}

uint32_t block_checksum(MemHandle block) {
    auto* p = static_cast<uint8_t*>(mem_lock(block));
    if (!p) return 0;
    // The sum is taken over the whole block, version and count included.
    uint32_t sum = color_palette_checksum(p, mem_get_size(block));
    mem_unlock(block);
    return sum;
}

}  // namespace

// ---- shared helpers ----

const std::vector<PALETTEENTRY>& colorpriv_snapshot() { return g.statics; }

bool colorpriv_read_bytes(const uint8_t* p, int32_t size, std::vector<PALETTEENTRY>* out) {
    if (!p || size < 4) return false;
    const int32_t count = mem_get_u16(p + 2);
    // The count is 16 bits, so the product cannot overflow. 256 entries need 1028 bytes; a shorter
    // block is refused before the output is touched, while extra bytes at the end are ignored.
    if (4 + 4 * count > size) return false;
    out->resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* q = p + 4 + 4 * i;
        (*out)[static_cast<size_t>(i)] = PALETTEENTRY{q[0], q[1], q[2], q[3]};
    }
    return true;
}

bool colorpriv_read_block(MemHandle block, std::vector<PALETTEENTRY>* out) {
    auto* p = static_cast<uint8_t*>(mem_lock(block));
    if (!p) return false;
    bool ok = colorpriv_read_bytes(p, mem_get_size(block), out);
    mem_unlock(block);
    return ok;
}

namespace {
// The caller provides room for 4 bytes of header and 4 for each entry.
void write_entries(uint8_t* p, const std::vector<PALETTEENTRY>& e) {
    mem_put_u16(p, LOGPAL_VERSION);
    mem_put_u16(p + 2, static_cast<uint16_t>(e.size()));
    for (size_t i = 0; i < e.size(); ++i) {
        uint8_t* q = p + 4 + 4 * i;
        q[0] = e[i].peRed;
        q[1] = e[i].peGreen;
        q[2] = e[i].peBlue;
        q[3] = e[i].peFlags;
    }
}
}  // namespace

bool colorpriv_write_block(MemHandle block, const std::vector<PALETTEENTRY>& e) {
    const int32_t size = 4 + 4 * static_cast<int32_t>(e.size());
    // The block is resized only when the entry count differs from what it holds; the caller's
    // handle stays in use.
    if (mem_get_size(block) != size && !mem_realloc(block, size, 0)) return false;
    auto* p = static_cast<uint8_t*>(mem_lock(block));
    if (!p) return false;
    write_entries(p, e);
    mem_unlock(block);
    return true;
}

MemHandle colorpriv_new_block(const std::vector<PALETTEENTRY>& e) {
    MemHandle block = mem_alloc(4 + 4 * static_cast<int32_t>(e.size()), 0);
    if (block && !colorpriv_write_block(block, e)) block = mem_free(block);
    return block;
}

MemHandle color_block_from_riff(const uint8_t* bytes, uint32_t size) {
    // 12-byte RIFF header, 8-byte "data" chunk header, then the LOGPALETTE.
    constexpr uint32_t kStart = 20;
    // At least 24 bytes, so that the version and count can be read and the subtraction below
    // cannot wrap.
    if (!bytes || size < kStart + 4) return 0;
    std::vector<PALETTEENTRY> e;
    if (!colorpriv_read_bytes(bytes + kStart, static_cast<int32_t>(size - kStart), &e) || e.empty()) return 0;
    return colorpriv_new_block(e);
}

// ---- colours of the piece ----

uint32_t color_get_background() {
    NodeId root = running_root();
    if (!root) return COLOR_WHITE;
    // The window-colour option wins over a stored background.
    if (nd_get_prop(root, COLOR_PROP_WINDOW_COLOR)) return GetSysColor(COLOR_WINDOW) & 0xFFFFFF;
    return root_color_attr(COLOR_ATTR_BACKGROUND, COLOR_WHITE);
}

uint32_t color_get_key_color() { return root_color_attr(COLOR_ATTR_KEY, COLOR_MAGENTA); }

// ---- the installed palette ----

int color_init() {
    HDC dc = GetDC(0);
    if (!dc) return 0;
    g.palette_size = (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) ? GetDeviceCaps(dc, SIZEPALETTE) : 0;
    // NUMCOLORS is -1 on devices of more than 8 bits per pixel; the clamp turns that into 0 before
    // it becomes a vector size.
    int s0 = std::clamp(GetDeviceCaps(dc, NUMCOLORS), 0, 20);
    if (!g.palette_size) s0 = 0;
    g.statics.assign(static_cast<size_t>(s0), PALETTEENTRY{});
    if (s0) {
        GetSystemPaletteEntries(dc, 0, static_cast<UINT>(s0 / 2), g.statics.data());
        // The static colours sit at both ends of the system palette: with 256 entries and 20
        // statics, 0 to 9 were read above and 246 to 255 are read here.
        GetSystemPaletteEntries(dc, static_cast<UINT>(g.palette_size - s0 / 2), static_cast<UINT>(s0 / 2),
                                g.statics.data() + s0 / 2);
    }
    ReleaseDC(0, dc);
    return 1;
}

void color_shutdown() {
    if (g.palette) DeleteObject(g.palette);
    if (g.saved) mem_free(g.saved);
    g = ColorState{};
}

int color_static_count() { return static_cast<int>(g.statics.size()); }
int color_palette_size() { return g.palette_size; }
HPALETTE color_get_palette() { return g.palette; }
uint32_t color_get_palette_id() { return g.checksum; }
int color_get_static_mode() { return g.static_mode; }
// A counter, so that nested requests work: each call with a true flag needs one with a false flag
// to undo it. Any value but 0 selects the palette as a background one.
void color_force_background(int flag) { g.force_background += flag ? 1 : -1; }
int color_get_force_background() { return g.force_background; }

UINT color_select_palette(HDC dc) {
    if (!dc || !g.palette) return 0;
    // The palette stays selected in the DC; the previous one is not handed back to the caller.
    SelectPalette(dc, g.palette, g.force_background);
    return RealizePalette(dc);
}

MemHandle color_default_block() {
    // At 7 bits or less the piece's own palette is passed over for the built-in one. Above that,
    // the built-in one serves only when the stored palette is absent or damaged.
    if (pal_screen_depth() > 7) {
        if (MemHandle b = piece_attr_block()) return b;
    }
    return builtin_block();
}

// Merges, then takes both the checksum and the palette from the merged block. A given block is
// worked on directly and stays the caller's to free; only a default block fetched here is freed
// here. With a null `out` just the checksum is computed.
uint32_t color_build_palette(MemHandle block, int keep_statics, HPALETTE* out) {
    if (out) *out = 0;
    MemHandle own = block ? 0 : color_default_block();
    MemHandle b = block ? block : own;
    uint32_t sum = 0;
    if (b && color_merge_system(b, keep_statics, 2)) {
        sum = block_checksum(b);
        if (out) {
            *out = create_from_block(b);
            // Keeps a caller from getting a checksum for a palette that could not be made.
            if (!*out) sum = 0;
        }
    }
    if (own) mem_free(own);
    return sum;
}

namespace {
int build_and_install(MemHandle block, int static_mode, int is_default) {
    HPALETTE pal = 0;
    uint32_t sum = color_build_palette(block, static_mode, &pal);
    // Success is judged by the handle, not the sum. On failure the installed palette stays as it
    // was.
    if (!pal) return 0;
    color_install(pal, sum, is_default, static_mode);
    return 1;
}
}  // namespace

int color_build_and_install(MemHandle block, int static_mode) { return build_and_install(block, static_mode, !block); }

void color_install(HPALETTE palette, uint32_t checksum, int is_default, int static_mode) {
    // Installing the handle already in place must not delete it.
    if (g.palette && g.palette != palette) DeleteObject(g.palette);
    g.palette = palette;
    g.checksum = checksum;
    g.is_default = is_default;
    g.static_mode = static_mode;
    // Cleared so that color_on_activate, which skips its work once switched, applies the new
    // palette and mode at once when the player is active.
    g.switched = 0;
    if (g.active) color_on_activate();
}

int color_use_piece_palette() {
    int mode = piece_static_mode();
    if (inet_host_palette_flag()) {
        // With the host's palette flag the palette is selected as a background one, and the static
        // colours are kept whatever the piece's option says.
        ++g.force_background;
        mode = 1;
    }
    return build_and_install(0, mode, 1);
}

int color_set_palette(HPALETTE palette, int flags, int adopt) {
    int mode = g.static_mode;
    // The first matching bit decides, so flags of 5 give mode 0. With none of the three bits the
    // current mode stays.
    if (flags & 1) {
        mode = 0;
    } else if (flags & 4) {
        mode = 1;
    } else if (flags & 8) {
        NodeId root = running_root();
        mode = root && nd_get_prop(root, COLOR_PROP_FULL_PALETTE) ? 1 : 0;
    }
    if (adopt && palette) {
        // The handle itself is installed without a merge and now belongs to this module. Its
        // checksum is 0, as none was computed.
        color_install(palette, 0, 0, mode);
        return 1;
    }
    MemHandle block = pal_get_logpalette(palette);
    if (!block) return 0;
    int ok = build_and_install(block, mode, 0);
    mem_free(block);
    // The entries were copied into a new palette, so the caller's handle is used up on success; on
    // failure it remains the caller's.
    if (ok && palette) DeleteObject(palette);
    return ok;
}

uint32_t color_get_piece_palette(HPALETTE* out) {
    if (out) *out = 0;
    // The merged block is built once and reused, so a change of piece or screen depth shows only
    // after color_clear_saved_palette. Each call still creates a new palette handle, which the
    // caller receives.
    if (!g.saved) {
        MemHandle b = color_default_block();
        if (!b || !color_merge_system(b, piece_static_mode(), 2)) {
            if (b) mem_free(b);
            return 0;
        }
        g.saved = b;
        g.saved_checksum = block_checksum(b);
    }
    if (out) *out = create_from_block(g.saved);
    return out && !*out ? 0 : g.saved_checksum;
}

void color_clear_saved_palette() {
    if (g.saved) mem_free(g.saved);
    g.saved = 0;
    g.saved_checksum = 0;
}

// ---- run state ----

MemHandle color_save_state(int32_t* size) {
    std::vector<PALETTEENTRY> e;
    // A default palette is saved with no entries, which tells color_restore_state to build the
    // default again instead of reusing old colours. An adopted palette is not a default and has
    // its entries saved.
    if (!g.is_default && g.palette) {
        e.resize(static_cast<size_t>(pal_entry_count(g.palette)));
        if (!e.empty()) GetPaletteEntries(g.palette, 0, static_cast<UINT>(e.size()), e.data());
    }
    const int32_t n = COLOR_STATE_HEADER + 4 * static_cast<int32_t>(e.size());
    MemHandle h = mem_alloc(n, 0);
    auto* p = static_cast<uint8_t*>(mem_lock(h));
    if (!p) {
        if (h) mem_free(h);
        return 0;
    }
    // The record is a zero word, the static mode in 4 bytes, then from byte 6 a palette in the
    // form colorpriv_read_bytes takes.
    mem_put_u16(p, 0);
    mem_put_u32(p + 2, static_cast<uint32_t>(g.static_mode));
    write_entries(p + 6, e);
    mem_unlock(h);
    if (size) *size = n;
    return h;
}

int color_restore_state(const uint8_t* record, int32_t size) {
    std::vector<PALETTEENTRY> e;
    if (record && size >= COLOR_STATE_HEADER && colorpriv_read_bytes(record + 6, size - 6, &e)) {
        int mode = mem_get_u32(record + 2) ? 1 : 0;
        MemHandle block = e.empty() ? 0 : colorpriv_new_block(e);
        // Entries without a block mean the allocation failed; without this test the null block
        // would pass for a saved default. Whatever fails here, the piece's palette is used
        // instead.
        int ok = (e.empty() || block) && build_and_install(block, mode, !block);
        if (block) mem_free(block);
        if (ok) return 1;
    }
    return color_use_piece_palette();
}

// ---- window messages ----

void color_on_activate() {
    if (open_running_file()->slot && g.palette && !g.switched) {
        color_set_system_use(g.static_mode);
        g.switched = 1;
    }
    // Set even when there was nothing to switch, so that a palette installed later is applied by
    // color_install.
    g.active = 1;
}

void color_on_deactivate() {
    // Only a switch made on activation is undone, and only once.
    if (g.switched) {
        color_set_system_use(1);
        g.switched = 0;
    }
    g.active = 0;
}

int color_set_system_use(int static_mode) {
    HWND win = scr_get_window();
    HWND focus = GetFocus();
    if (win && focus && focus != win) {
        DWORD mine = 0, theirs = 0;
        GetWindowThreadProcessId(win, &mine);
        GetWindowThreadProcessId(focus, &theirs);
        // Focus moves only when both windows belong to the same thread; a window of another thread
        // keeps it.
        if (mine == theirs) SetFocus(win);
    }
    HWND main = main_get_window();
    HDC dc = GetDC(main);
    if (!dc) return 0;
    HPALETTE old = SelectPalette(dc, g.palette, FALSE);
    // A null return is an error only when there was a palette to select; with none installed the
    // mode is still changed.
    if (!old && g.palette) {
        ReleaseDC(main, dc);
        return 0;
    }
    UINT wanted = static_mode ? SYSPAL_STATIC : SYSPAL_NOSTATIC;
    if (GetSystemPaletteUse(dc) != wanted) {
        SetSystemPaletteUse(dc, wanted);
        // Makes GDI map the whole palette afresh in the next realization; otherwise the mapping
        // made under the old mode could be kept.
        UnrealizeObject(g.palette);
    }
    // A nonzero count means entries were mapped differently, so the background brush has to be
    // made again.
    if (RealizePalette(dc)) dobj_rebuild_background_brush();
    SelectPalette(dc, old, FALSE);
    ReleaseDC(main, dc);
    return 1;
}

static void (*g_palette_notice)() = nullptr;

// Holds a single hook: a new one replaces the last, and null turns the notice off.
void color_set_palette_notice_hook(void (*hook)()) { g_palette_notice = hook; }

void color_on_palette_changed(HWND changed_by) {
    HWND main = main_get_window();
    // The notification clients of plug-ins hear of our own changes.
    if (changed_by == main) {
        if (g_palette_notice) g_palette_notice();
        // Realizing in answer to our own change could send the message again without end.
        return;
    }
    if (!g.palette) return;
    HDC dc = GetDC(main);
    if (!dc) return;
    // Another window changed the system palette: ours is realized again, honouring the background
    // counter, and the DC gets its old palette back before release.
    HPALETTE old = SelectPalette(dc, g.palette, g.force_background);
    if (RealizePalette(dc)) dobj_rebuild_background_brush();
    SelectPalette(dc, old, FALSE);
    ReleaseDC(main, dc);
}
