// Text layer: every routine that steps, cuts, searches or compares text.
//
// Text is 8-bit ANSI text of the system code page, NUL-terminated.  When the
// code page is double-byte (Shift-JIS and the like) a character may take two
// bytes, and these routines never split one.  With single-byte text every
// routine takes its plain byte path.
//
// A double-byte character as a value is 16 bits: low byte the lead byte,
// high byte the trail byte (the two bytes read in place, little-endian).
#pragma once
#include <cstdint>

#include "shell/mem.h"

// Module state, set by str_init and not changed afterwards.
extern int str_dbcs;            // 1: step text by character
extern char str_language;       // the build's language letter ('E')
extern int str_japanese_font;   // 1: the system font is Shift-JIS

// The ANSI code page text is stepped by (932 is Shift-JIS).  str_init takes
// the system's (pf::GetACP, 1252 unless set otherwise) unless one was chosen
// here before; tests choose one here before str_init.  0 goes back to the
// system's.
void str_set_code_page(unsigned code_page);
unsigned str_get_code_page();

// Start-up and resources.
int str_init(int base_id, int index);
int str_is_dbcs_code_page();
int str_system_font_charset();
int str_is_japanese_font();
int str_is_japanese_mode();
int str_load(char* buffer, int size, int base_id, int index);

// Character stepping of the current code page.
int str_is_lead_byte(unsigned char c);
const char* str_next_char(const char* p);
unsigned str_char_value(const char* p);   // 1- or 2-byte value at p

// Stepping and measuring.
int str_is_single_byte(const char* pos);
const char* str_prev_char(const char* start, const char* pos, int near_limit);
int str_char_count(const char* text);
int str_chars_to_bytes(const char* text, int byte_length, int n);
int str_bytes_to_chars(const char* text, int byte_length, int n);
int str_fit_length(const char* text, int n);
int str_count_by_width(const char* text, int byte_limit, int single_flag);
int str_count_cr(const char* text);

// Result of the routines that build text in a caller's buffer.
constexpr int kStrOk = 0;
constexpr int kStrOverflow = -1;   // the result would not fit; text unchanged

// Copying and building.
int str_copy(char* dest, const char* src, int size);
char* str_append(char* buffer, const char* src, int size);
int str_quote(char* text, int size);
int str_escape(char* text, int scan_size, int capacity, const char* chars,
               const char* replacements, int* count_out);
// New movable blocks holding a copy of the text (length + 1 bytes), or of
// n bytes and a NUL; 0 when out of memory.
MemHandle str_dup_block(const char* text);
MemHandle str_dup_block_n(const char* src, int n);
char* str_number_chars(char* dest, int size, const char* text);
char* str_cr_to_crlf(char* text, int size);
char* str_crlf_to_cr(char* text, int lone_lf);
char* str_replace_char(char* text, char old_char, char new_char);
int32_t str_to_int(const char* text);

// Comparing and searching.
int str_compare_bytes(const char* a, const char* b);
int str_compare_bytes_nocase(const char* a, const char* b);
int str_locale_compare(const char* a, const char* b, int nocase);
int str_compare(const char* a, const char* b);
int str_compare_nocase(const char* a, const char* b);
// The character at p with its case folded as str_locale_compare ignores
// it (the lower-case form of a letter; a double-byte character's trail
// byte folded): its length in bytes (1 or 2), the bytes in out.  Texts
// that compare equal without case fold to the same bytes.
int str_fold_char(const char* p, char out[2]);
int str_compare_n(const char* a, const char* b, int n);
int str_char_equal(const char* a, const char* b);
int str_char_equal_locale(const char* a, const char* b, int flag);
int str_char_in_set(const char* pos, const char* set);
const char* str_find_char(const char* text, unsigned ch);
const char* str_find_last_char(const char* text, unsigned ch);
const char* str_find_any(const char* text, const char* set);
const char* str_find_string(const char* text, const char* sought);
char* str_tokenize(char* text, const char* delimiters);

// Character classes (bit 0x80: double-byte; low bits: 1 letter, 0x41 digit,
// 3 other, 4 katakana, 5 hiragana, 6 kanji, 7 blank, 8 not classified).
int str_char_class(const char* pos);

// Width conversion flags.
constexpr int kWidthLetters = 1;
constexpr int kWidthDigits = 2;
constexpr int kWidthPunct = 4;
constexpr int kWidthKana = 8;
unsigned str_char_to_fullwidth(const char* pos, int flags);
unsigned str_char_to_halfwidth(const char* pos, int flags);
char* str_to_fullwidth(const char* text, char* dest, int size, int flags);
char* str_to_halfwidth(const char* text, char* dest, int size, int flags);
