// The character map: two 256-byte translation tables between the
// character sets of the two platforms (Mac = 2, Win = 1) for the codes
// 128 to 255, and the piece's options word saying which kinds of text are
// translated.  Double-byte characters are never translated.
#pragma once
#include <cstdint>

#include "shell/tpool.h"

constexpr uint32_t CMAP_TEXT = 0x08;     // stored text
constexpr uint32_t CMAP_STRING = 0x20;   // string values of one kind
constexpr uint32_t CMAP_SCRIPT = 0x40;   // the scanner's and the variables' strings
constexpr uint32_t CMAP_RECORD = 0x80;   // strings of the piece's string records
constexpr uint32_t CMAP_DEFAULT_OPTIONS = 0xE8;
constexpr uint16_t CMAP_OPTIONS_ATTR = 62;

int cmap_init();
void cmap_shutdown();
// 1 while the map exists (between init and shut-down).
int cmap_exists();
// Both tables back to the identity; 8 without the map.
int cmap_reset();
// The file's options word, and the tables of its compiled map (blocks 200
// and 201 of exactly 256 bytes, null when missing; only their upper
// halves are taken).
void cmap_load_piece(int file, const uint8_t* mac_to_win, const uint8_t* win_to_mac);
// The file's compiled map object: header word 37 (0 when none).
uint32_t cmap_map_object(int file);

uint32_t cmap_options();
int cmap_text_flag();
int cmap_script_flag();
int cmap_string_flag();
int cmap_record_flag();

// 1 when the text has a byte of 0x80 or more that is a character of its own.
int cmap_needs_mapping(const char* text);
int cmap_needs_mapping_n(const char* data, int32_t length);
// In place; 0 (nothing done) for a pair other than (2, 1) and (1, 2).
int cmap_translate_str(char* text, int from, int to);
int cmap_translate_n(char* data, int32_t length, int from, int to);
int cmap_translate_pool_text(StringPool* pool, uint32_t offset, int from, int to);
// A character line's pair: code (with bit 7) of platform `from` becomes
// `value` on platform `to`; other codes are ignored.
void cmap_set_char(int from, int to, int code, int value);
