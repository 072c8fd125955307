// Bitmap-frame movies: the play state kept in the movie block after the
// movie record, read and written field by field, and the module's shared
// helpers (fm.cpp, fmtable.cpp, fmdecode.cpp).
#pragma once
#include <cstdint>

#include "media/fm.h"
#include "shell/keyset.h"

namespace fmi {

// Play-state offsets in the movie block.
enum : int {
    kIcon = FM_RECORD_SIZE, kCurrent = kIcon + 4, kLastIndex = kCurrent + 4, kLastDrawn = kLastIndex + 4,
    kDrawMode = kLastDrawn + 4, kFlags = kDrawMode + 2, kColorMode = kFlags + 2, kEntrySize = kColorMode + 2,
    kColors = kEntrySize + 2, kBitCount = kColors + 2, kPicture = kBitCount + 2, kMask = kPicture + 4,
    kBitsTables = kMask + 4, kMaskTables = kBitsTables + 4, kHeader = kMaskTables + 4, kChunks = kHeader + 4,
    kTableCount = kChunks + 4, kTableStride = kTableCount + 2, kFrameTable = kTableStride + 2,
    kBitmapHeader = kFrameTable + 4, kColorTables = kBitmapHeader + 4, kMapped = kColorTables + 4,
    kPalette = kMapped + 4, kHeaderSize = kPalette + 4, kBlockSize = kHeaderSize + 4,
};

constexpr uint16_t kFlagBlackKey = 0x02;

// The play state, as the block holds it.
struct State {
    uint16_t width = 0, height = 0;
    NodeId icon = 0;
    int32_t current = -1, last_index = -1, last_drawn = -1;
    uint16_t wrap = 0, draw_mode = 0, flags = 0, color_mode = 0, entry_size = 4, colors = 256, bit_count = 8;
    pf::HBITMAP picture = 0, mask = 0;
    MemHandle bits_tables = 0, mask_tables = 0, header = 0;
    LongList chunks = 0;
    uint16_t table_count = 0, table_stride = 0;
    uint32_t frame_table = 0, bitmap_header = 0, color_tables = 0, mapped = 0;   // mapped 0: not used
    pf::HPALETTE palette = 0;
    uint32_t header_size = 0;
};

bool read_state(MemHandle movie, State* s);
void write_state(MemHandle movie, const State& s);
void write_current(MemHandle movie, int32_t current);
void write_last_drawn(MemHandle movie, int32_t frame);

// One frame-table entry.
struct Frame {
    uint16_t flags = 0;
    Rect rect{};
    uint16_t table = 0;
    uint16_t bits_chunk = 0, mask_chunk = 0;
    uint32_t bits_at = 0, bits_size = 0, mask_at = 0, mask_size = 0;
};
// The entry of frame f from the locked header; false outside the table.
bool read_frame(const State& s, int32_t f, Frame* out);

// Whether the movie writes a mask bitmap (draw modes 0 and 1).
inline bool uses_mask(const State& s) { return s.draw_mode == 0 || s.draw_mode == 1; }

// The prepared table of a colour table (bits or mask), made on first use:
// a BITMAPINFO of 40 + 256 x entry size bytes.  0 on failure (*error set).
MemHandle table_for(const State& s, bool mask, uint16_t table, int* error);
int32_t table_bytes(const State& s);
// Makes the table arrays and fills the first five tables of each.
int prepare_tables(State* s);
void free_tables(State* s);

// Counters behind fm_get_stats.
extern FmStats g_stats;
extern void (*g_sound_poll)();
inline void poll_sound() {
    if (g_sound_poll) g_sound_poll();
}

}  // namespace fmi
