// Text styles: the numbered style records of every open file (indexes
// 0..25), read from the file's stored style table, queried by style id,
// overlaid and compared, and turned into GDI fonts.  A style gives only the
// attributes whose "given" bit it sets.
//
// Stored style table (a store object named by file header word 25):
//   0 u16 kind 19   2 u16 style count   4 u16 file flags
//   6 u32 offset of the font table   10 u32 size of the font-name table
//   14 u32 size of the font table   18 u16 default style   20, 22 reserved
//   24 styles: u16 id (rising), u32 given, u32 colour, u32 number format,
//      u16 record flags, u16 kind, u8 trigger, u8 (kept), u16 face, u16
//      alignment, i16 indent, i16 left, i16 right, i16 tab count, i16
//      cursor, u16 (kept), u16 linked icon, u16 font name id, u16 font id,
//      40 bytes and a u16 (kept), then i16 per tab stop.
//   The font table lies at its offset, the font-name table right after it.
#pragma once
#include <cstdint>
#include <vector>

#include "present/curs.h"
#include "present/font.h"
#include "shell/keyset.h"

// Given flags.
constexpr uint32_t TXS_FACE_MASK = 0x7F;
constexpr uint32_t TXS_FONT = 0x100, TXS_SIZE = 0x200, TXS_ALIGN = 0x800, TXS_NUMBER = 0x1000;
constexpr uint32_t TXS_COLOR = 0x4000, TXS_LEFT = 0x100000, TXS_RIGHT = 0x200000, TXS_INDENT = 0x400000;
constexpr uint32_t TXS_TABS = 0x800000, TXS_CURSOR = 0x1000000, TXS_HOT = 0x2000000;
constexpr uint32_t TXS_HIGHLIGHT = 0x4000000, TXS_LINK = 0x10000000;

// Record flags.
constexpr uint16_t TXS_IN_USE = 0x01, TXS_TEMPORARY = 0x02, TXS_RUNTIME = 0x80;

constexpr int TXS_ERR_KIND = 5001, TXS_ERR_MISSING = 5002, TXS_ERR_DAMAGED = 5000;
constexpr uint16_t TXS_TABLE_KIND = 19;

struct TextStyle {
    uint32_t given = 0;
    uint32_t color = 0;
    uint32_t number_format = 0;
    uint16_t record_flags = 0;
    uint16_t kind = 0;
    uint8_t trigger = 0;
    uint8_t kept_byte = 0;
    uint16_t face = 0;
    uint16_t alignment = 0;
    int16_t indent = 0, left = 0, right = 0;
    int16_t tab_count = 0;
    int16_t cursor = 0;
    uint16_t kept_word = 0;
    uint16_t linked_icon = 0;
    uint16_t font_name_id = 0;
    uint16_t font_id = 0;
    uint8_t kept40[40] = {};
    uint16_t kept_last = 0;
    std::vector<int32_t> tabs;   // sign: a decimal stop
    int16_t size = 0;            // points
};

int txt_styles_init();
void txt_styles_shutdown();
// Reads the file's stored style table: 0, or 5000 (damaged), 5001 (not a
// style table), 5002 (missing), 8, the store's or the font map's error.
int txt_load_styles(int file);
// The same from a stored table in this program's byte order.
int txt_read_style_table(int file, const uint8_t* table, int32_t size);
void txt_free_styles(int file);
// The converter of stored style tables (record type 25).
int txt_swap_style_table(uint8_t* block, int32_t size, int to_native);

int txt_style_count(int file);
uint16_t txt_default_style(int file);
uint16_t txt_file_flags(int file);
// The record, or null for an id the file does not have.
TextStyle* txt_style_record(uint16_t style, int file);
uint16_t txt_new_style(uint16_t kind, int file);
uint16_t txt_new_temp_style(uint16_t kind, int file);
void txt_free_style(uint16_t style, int file);

uint32_t txt_style_flags(uint16_t style, int file);
uint32_t txt_style_color(uint16_t style, int file);
uint32_t txt_style_number_format(uint16_t style, int file);
uint16_t txt_style_face(uint16_t style, int file);
int txt_style_size(uint16_t style, int file);
int txt_style_trigger(uint16_t style, int file);
int txt_style_alignment(uint16_t style, int file);
int txt_style_indent(uint16_t style, int file);
int txt_style_left_margin(uint16_t style, int file);
int txt_style_right_margin(uint16_t style, int file);
// The record's tab stops (they stay the record's) and their count.
const int32_t* txt_style_tabs(uint16_t style, int file, int* count);
uint16_t txt_style_linked_icon(uint16_t style, int file);
CursRef txt_style_cursor(uint16_t style, int file);
uint16_t txt_style_font_id(uint16_t style, int file);
void txt_style_font_name(uint16_t style, int file, char* buffer, int size);

void txt_style_set_face(uint16_t style, int file, uint16_t mask, uint16_t bits);
void txt_style_clear_attrs(uint16_t style, int file, uint32_t flags);
void txt_style_overlay(uint16_t source, uint16_t target, int file);
void txt_style_overlay_set(KeySet styles, uint16_t target, int file);
uint32_t txt_style_differences(uint16_t a, int file_a, uint16_t b, int file_b);
uint16_t txt_find_same_style(uint16_t style, int file);

// The style's font; without one the entry's font is null.
void txt_style_make_font(uint16_t style, int file, FontEntry* out);
int txt_style_text_width(pf::HDC dc, uint16_t style, int file, const char* text, int length);
int txt_style_ascent(uint16_t style, int file, int set);
int txt_style_descent(uint16_t style, int file, int set);
int txt_style_leading(uint16_t style, int file, int set);
int txt_style_needs_char_mapping(uint16_t style, int file, int fallback);
