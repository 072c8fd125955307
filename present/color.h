// The presentation palette: the one palette every object, bitmap and movie
// is drawn through on a palette screen.  It is built from the piece's
// stored palette or a built-in one, merged with the system's static
// colours, installed, selected into DCs, switched with activation and saved
// with the run state.  Also the piece's background and key colours, and
// small palette utilities.
//
// Palettes travel as LOGPALETTE blocks in movable memory: u16 version
// 0x300, u16 count, then count entries of red, green, blue, flags.
#pragma once
#include <cstdint>

#include "platform/gdi/gdi.h"
#include "shell/mem.h"

constexpr uint16_t COLOR_RES_PALETTE = 264;     // resource type of the built-in palettes
constexpr uint16_t COLOR_PAL_256 = 256, COLOR_PAL_16 = 16;
constexpr uint16_t COLOR_ATTR_BACKGROUND = 26, COLOR_ATTR_KEY = 31, COLOR_ATTR_PALETTE = 36;
// Root icon options: the system window colour as background, the full palette.
constexpr uint32_t COLOR_PROP_WINDOW_COLOR = 0x020A0410;
constexpr uint32_t COLOR_PROP_FULL_PALETTE = 0x02010520;
constexpr int COLOR_STATE_HEADER = 10;          // palette state record before its entries

// ---- colours of the piece ----
uint32_t color_get_background();
uint32_t color_get_key_color();

// ---- the installed palette ----
int color_init();
void color_shutdown();
pf::HPALETTE color_get_palette();
uint32_t color_get_palette_id();
int color_get_static_mode();
void color_force_background(int flag);
int color_get_force_background();
pf::UINT color_select_palette(pf::HDC dc);
// Merges the block in place (or a copy of the piece default) and makes the
// palette when `out` is given; the merged checksum, 0 on failure.
uint32_t color_build_palette(MemHandle block, int keep_statics, pf::HPALETTE* out);
int color_build_and_install(MemHandle block, int static_mode);
void color_install(pf::HPALETTE palette, uint32_t checksum, int is_default, int static_mode);
int color_use_piece_palette();
// flags: 1 only black and white reserved, 4 the statics kept, 8 the
// piece's full-palette bit decides.  With `adopt` the palette is taken as
// it is; otherwise it is merged into a new one and deleted.
int color_set_palette(pf::HPALETTE palette, int flags, int adopt);
uint32_t color_get_piece_palette(pf::HPALETTE* out);
void color_clear_saved_palette();

// The state record: u16 0, u32 static mode, u16 0x300, u16 count (0 for
// the piece default), the entries.  A record whose count does not fit its
// size restores the piece default.
MemHandle color_save_state(int32_t* size);
int color_restore_state(const uint8_t* record, int32_t size);

// ---- window messages ----
void color_on_activate();
void color_on_deactivate();
void color_on_palette_changed(pf::HWND changed_by);
// Who hears of the main window's own palette changes: the plug-in host's
// palette notices.  Null (the default) tells nobody.
void color_set_palette_notice_hook(void (*hook)());
int color_set_system_use(int static_mode);

// ---- merging (exposed for tests) ----
// The static colours of the system: count s0 (at most 20) and the first
// s0/2 plus last s0/2 entries of the system palette; the palette size.
int color_static_count();
int color_palette_size();
// way 2 reduces to fit; 1 moves without reducing; 0 overwrites.  1, or 0
// when the block cannot be resized.
int color_merge_system(MemHandle block, int keep_statics, int way);
uint32_t color_palette_checksum(const uint8_t* logpalette, int32_t size);
// A new LOGPALETTE block of the piece default (attribute 36 on deep
// screens, else the built-in palette of the screen's depth).
MemHandle color_default_block();
// A new LOGPALETTE block from a RIFF palette's bytes; 0 when damaged.
MemHandle color_block_from_riff(const uint8_t* bytes, uint32_t size);

// ---- utilities ----
int pal_screen_depth();
int pal_entry_count(pf::HPALETTE palette);
MemHandle pal_get_logpalette(pf::HPALETTE palette);
pf::HPALETTE pal_copy(pf::HPALETTE palette);
pf::COLORREF pal_entry_color(pf::HPALETTE palette, int index);
int pal_nearest_system_index(pf::COLORREF color);
// Metafiles do not exist here: recording always fails.
MemHandle pict_begin(void* recorder, int width, int height);
int pict_free(MemHandle picture);
