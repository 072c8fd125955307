// The stored text record: how edit records travel in pieces, graphics
// streams, user records and saved object states.  A 76-byte header and
// five parts, little-endian here (converted on load when a piece comes
// from the other byte order):
//
//    0 u32 version (10; 9 is read as 10)
//    4 4 x i16 view rectangle (left, top, right, bottom)
//   12 4 x i16 layout rectangle (bottom 32000: no bottom)
//   20 u16 0   22 u16 line spacing   24 i16 draw mode
//   26 u32 size of part 1 (runs)   30, 34 u32 0   38 u32 size of part 5 (text)
//   42 u32 background colour   46 u16 0   48 i16 frame width
//   50 i16 added height   52 u16 1: a scroll record   54 i16 scroll position
//   56 u16 scrolling option   58 u16 0
//   60 u32 size of part 2 (lines)   64 u32 size of part 3 (marks)
//   68 u32 size of part 4 (reserved, 0)
//   72 u8 origin platform (1 this system)   73 u8 flags   74 u16 plug-in rendering
//
// Parts, in order: runs (u16 entry size 8, then per run u16 first, i16
// raise, u16 style, u16 flags); lines (only for a whole text: per entry u16
// first, i16 top, i16 x, i16 baseline, count + 1 entries); marks (10 bytes:
// i16 start, i16 end, u32 data, u8 kind, u8 0); part 4 (empty); the text.
// Positions are relative to the start of the packed range.
#pragma once
#include <cstdint>

#include "present/ed.h"

constexpr int ED_STORED_HEADER = 76;
constexpr uint32_t ED_STORED_VERSION = 10;
constexpr uint8_t ED_STORED_ASCII_ONLY = 0x01;    // no single-byte character above 0x7F
constexpr uint8_t ED_STORED_KEEP_METRICS = 0x02;
constexpr int ED_STORED_RUN_SIZE = 8;
constexpr int ED_STORED_LINE_SIZE = 8;
constexpr int ED_STORED_MARK_SIZE = 10;

// A new block holding the stored record of [start, end), 0 when out of
// memory; *size its length.
MemHandle ed_pack(EdHandle handle, int start, int end, int32_t* size);
// A new edit record from a stored record of `size` bytes (this program's
// byte order), or 0 when it is not one or is damaged.
EdHandle ed_unpack_record(uint8_t* record, int32_t size, int file, pf::HWND owner);
EdHandle ed_unpack_handle(MemHandle block, int file, pf::HWND owner);
// Converts a stored record in place between byte orders (`to_native` 1:
// it is in the other order now) and reads version 9 as 10.  0, or 5000
// when the record is damaged or its runs are not of entry size 8.
// *parts receives the size of the parts when not null.
int ed_swap_stored_text(uint8_t* record, int32_t size, int to_native, int32_t* parts = nullptr);
// The text part of a stored record without unpacking it: its address and
// length, or null when the record is damaged.
const char* ed_stored_text_chars(uint8_t* record, int32_t size, int* length);
