// The program-wide font-name and font tables that text styles name their
// fonts through.  A font-name entry pairs a font's name on this system
// (kind 1) with its name on the other platform (kind 2); a font entry is a
// font record per distinct name and size.  Ids are 1-based and stay valid
// until the last file frees its styles.
//
// Stored font-name table (inside a stored style table), little-endian:
//   current form: u16 0xFFFF, u16 version (entries carry flags from 1),
//     u16 count, u16 entry size, 120 reserved bytes, then 128-byte entries;
//   older form: u16 count, u16 entry size, then entries of at most 64 bytes.
//   Entry: kind-2 name (32 bytes), kind-1 name (32 bytes), u16 flags at 64
//   (current form only).
// Stored font table: u16 count, u16 entry size, then entries of a u16 and a
// stored font record, entry id at 4 + (id - 1) x entry size.
#pragma once
#include <cstdint>

#include "present/font.h"

constexpr int FNAME_THIS = 1;    // the name usable on this system
constexpr int FNAME_OTHER = 2;   // the name on the other platform

constexpr uint16_t FNAME_FROM_OTHER = 0x10, FNAME_FROM_THIS = 0x20;
constexpr uint16_t FNAME_CHARMAP = 0x40, FNAME_LOOKED_UP = 0x80;
constexpr int FNAME_DAMAGED = -1;   // a stored table that cannot be read

uint16_t fname_find(int kind, const char* name);
uint16_t fname_add(int kind, const char* name);
void fname_set(uint16_t id, int kind, const char* name, uint16_t flags);
// The kind's name, derived through the font map when missing.
void fname_get(uint16_t id, int kind, char* buffer, int size);
uint16_t fname_flags(uint16_t id);
void fname_set_flags(uint16_t id, uint16_t bits);
int fname_count();
// The program-wide id of stored entry `stored_id` (0 for 0 or no memory),
// FNAME_DAMAGED when the entry lies outside the table or past its count.
int fname_map_stored(uint16_t stored_id, const uint8_t* table, int32_t size);
// Converts a stored font-name table: 0, or 5000 when it is damaged.
int fname_swap_stored(uint8_t* table, int32_t size, int to_native);
void fname_free_all();

uint16_t tfont_add(uint16_t font_name_id, const FontRecord* record);
uint16_t tfont_find_by_points(uint16_t font_name_id, int points);
uint16_t tfont_find_by_pixels(uint16_t font_name_id, int pixels);
// The entry's record (null for an unknown id); every tfont_get is followed
// by one tfont_release.
FontRecord* tfont_get(uint16_t id);
void tfont_release();
uint16_t tfont_name_id(uint16_t id);
int tfont_count();
int tfont_map_stored(uint16_t stored_id, const uint8_t* table, int32_t size, uint16_t font_name_id);
int tfont_swap_stored(uint8_t* table, int32_t size, int to_native);
void tfont_free_all();
