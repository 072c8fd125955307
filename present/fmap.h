// The font map: font names and sizes of one platform (Mac = 2, Win = 1)
// translated to the other's.  It is assembled when a piece opens from the
// piece's compiled map and the text file "FONTMAP.TXT" in the piece's
// folder, whose lines win.  The same file carries character lines for the
// character map.  One map exists, from start-up to shut-down.
//
// Compiled map (a tagged-list object of the piece, header word 37), by
// block: 1 header {u32, u32, u32 count of list 0, u32 count of list 1};
// 2 the name pool (u32 0, u32 used size, NUL-terminated names); 3 the
// sorted name offsets (u32 each); 100 and 101 the lists Mac -> Win and
// Win -> Mac of 16-byte records {u32 source, u32 target, i16 source size,
// i16 target size, u32 flags}; 200 and 201 the character tables.
#pragma once
#include <cstdint>

constexpr int FMAP_WIN = 1;
constexpr int FMAP_MAC = 2;
constexpr uint32_t FMAP_DEFAULT_NAME = 0xFFFFFFFEu;   // "_Default_" as a source
constexpr uint32_t FMAP_REC_LISTED = 0x01;
constexpr uint32_t FMAP_REC_NO_CHARMAP = 0x02;         // "Map None"
constexpr uint32_t FMAP_REC_MARKS = 0x1C;              // examined, installed, chosen

// The answers of fmap_map_font.
constexpr int FMAP_NONE = 0, FMAP_FIRST = 1, FMAP_BY_DEFAULT = 2, FMAP_OWN_LINE = 3;

// 0, or 8 when out of memory (the map is then absent).
int fmap_init();
void fmap_shutdown();
int fmap_exists();
int fmap_is_loaded();
// The running piece's compiled map and "FONTMAP.TXT", once per reset;
// 0 or the file layer's error reading the text file.
int fmap_load_for_piece(int file);
void fmap_reset();
// Maps a source name and size (0: none) of one platform to the other.
// The answer says how (FMAP_*); with FMAP_NONE the name and size are the
// source's.  *charmap: 1 unless the line said "Map None".
int fmap_map_font(char* name, int name_size, int* size, int* charmap, int target_platform,
                  const char* source, int source_size, int source_platform);
// The converter of compiled maps: tag 0 walks a whole tagged list, another
// tag converts that block.
int fmap_swap_block(uint16_t tag, uint8_t* data, int32_t length, int direction);

// Takes a compiled map (a tagged list of its blocks) in place of the
// lists; 0, leaving the lists as they were, when it is damaged.
int fmap_take_compiled(const uint8_t* list, int32_t size);

// ---- for the text file's reader (fmapfile.cpp) ----
// Reads "FONTMAP.TXT" text over the map's lists (the lists it does not
// repeat are kept).  Answers 0.
int fmap_read_text(const char* text, int32_t length);
// Whether the last text read had a line in error.
int fmap_text_had_error();
