// Bitmap-frame movies: movies stored in a Movie icon's chunks as 8-bit
// device-independent frames (key frames and frames that change only a
// rectangle), each with its own colour table and optional mask, RLE
// compressed or not.
//
// The movie block handed to the movie display object starts with a copy of
// the icon's movie record (store attribute 28), so its first u16 is the
// movie kind; the play state follows it.  The block holds handles only.
//
// Chunk 1 of the icon holds the header block: u16 table count at 4, u16
// table stride at 6, u32 frame-table offset at 8, u32 bitmap-header offset
// at 16, u32 first colour table at 20, u32 palette id of the mapped tables
// at 26, u32 mapped-table offset at 30.  The frame table has 32-byte
// entries (flags, rectangle, colour table, bits chunk/offset/size, mask
// chunk/offset/size); a wrapping movie stores one more frame after the
// last, the step from the last picture back to the first.
#pragma once
#include <cstdint>

#include "platform/gdi/gdi.h"
#include "shell/mem.h"
#include "shell/rect.h"
#include "store/nd.h"

constexpr uint16_t FM_KIND = 0x1002;
// The movie record's fields read here.
constexpr int FM_REC_KIND = 0, FM_REC_FRAMES = 2, FM_REC_WIDTH = 16, FM_REC_HEIGHT = 18, FM_REC_WRAP = 20,
              FM_REC_RATE = 34;
constexpr int32_t FM_RECORD_SIZE = 36;
// The icon's draw mode (0 transparent colour, 1 separate mask, 3 opaque,
// other values inverse) and its black-transparent-colour option.
constexpr uint32_t FM_PROP_DRAW_MODE = 0x020505E0, FM_PROP_BLACK_KEY = 0x02060780;
constexpr int FM_ERR_MEMORY = 8, FM_ERR_DAMAGED = 5000;
// Frame flags.
constexpr uint16_t FM_FRAME_RLE = 0x01, FM_FRAME_MASK_RLE = 0x02, FM_FRAME_KEY = 0x40;
constexpr int32_t FM_FRAME_ENTRY = 32, FM_HEADER_MIN = 34;

struct FmOpenArgs {
    NodeId icon = 0;
    const uint8_t* record = nullptr;   // the movie record's bytes
    int32_t record_size = 0;
    pf::HDC dc = 0;                    // decides palette or RGB colours
    pf::HPALETTE palette = 0;          // the installed palette (0: the dc's)
    uint32_t palette_id = 0;           // its id, matched against the stored mapped tables
};

// 1 with *movie the new movie block; 0 with *error 8 (memory), 5000 (a
// damaged record or header) or 0 (a movie of no frames: nothing to show).
int fm_open(const FmOpenArgs& args, MemHandle* movie, int* error);
// Deletes the bitmaps, frees the tables, unlocks chunk 1 and frees the
// chunk list; the block itself stays its owner's.
void fm_close(MemHandle movie);

// Makes `frame` the current frame, brings the picture up to it and copies
// it to the dc at the bounds' corner (through the dc's clip).  0, or the
// error of a failed decode (5000 a damaged frame, 8 memory).
int fm_draw(MemHandle movie, int32_t frame, pf::HDC dc, const Rect& bounds);
// 1 when the picture shows the current frame; *error as fm_draw's.
int fm_decode_to_current(MemHandle movie, pf::HDC dc, int* error);
// The union of the rectangles of the frames the next decode applies, in
// movie coordinates; empty without a movie.
void fm_changed_rect(MemHandle movie, Rect* out);
// The same after making `frame` current (the display object's form).
bool fm_frame_rect(MemHandle movie, int32_t frame, Rect* out);
// Loads and releases the chunks of the next frame, so they are in memory.
void fm_touch_next(MemHandle movie);

// The frames the next decode applies: start to target, stepping past
// `last` to frame 1.  False when nothing is to be applied.
struct FmRange {
    int32_t start = 0, target = 0, last = 0;
};
bool fm_decode_range(MemHandle movie, FmRange* out);
NodeId fm_get_icon(MemHandle movie);
int32_t fm_get_last_drawn(MemHandle movie);
// The off-screen picture and mask (0 when none).
pf::HBITMAP fm_get_picture(MemHandle movie);
pf::HBITMAP fm_get_mask(MemHandle movie);

// Start-up probe of RLE8 into a monochrome bitmap: it decides whether
// masks are monochrome bitmaps.  Always 1.
int fm_probe_rle();
int fm_mono_masks();
// Tests: the mask kind the probe would choose.
void fm_set_mono_masks(int on);
void fm_shutdown();

// The playing sound's poll, run between frames (none until sound exists).
void fm_set_sound_poll(void (*poll)());

// Work done, for tests: frames written, nearest-colour searches, tables
// made.
struct FmStats {
    uint32_t frames_applied = 0, nearest_searches = 0, tables_made = 0;
};
FmStats fm_get_stats();
void fm_reset_stats();
