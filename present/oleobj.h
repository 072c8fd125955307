// OLE objects as display objects, and their stored form: the bytes that
// record 153 of PIG streams and saved OLE objects carry.
//
// Stored form: 0 u32 total length, 4 u16 0, 6 u32 0, 10 bounds (four
// i16), 18 four u16 settings (activation trigger first), 26 u32 picture
// offset, 30 u32 picture length (0: none), 34 u32 data offset (42), 38 u32
// data length, 42 the object's data, then the picture (a packed DIB).
#pragma once
#include <cstdint>

#include "media/ole.h"
#include "present/dobj.h"

constexpr int OLE_STORED_HEADER = 42;

int32_t oleobj_proc(uint8_t* record, int code, DisplayMessage* msg);
// Gives the OLE layer the display objects' messages and bounds.
void oleobj_connect();
void oleobj_init(uint8_t* out, uint16_t flags);
// Loads the stored form of `size` bytes into the record: the object from
// its data, bounds and settings from the header, the picture into the
// record's picture block.  1 when the record has an object; a form whose
// offsets or lengths lie outside its total length gives none.
int oleobj_load_record(const uint8_t* stored, size_t size, uint8_t* record);
int oleobj_load_block(MemHandle stored, uint8_t* record);
// The record's stored form; 0 without an object or memory.
MemHandle oleobj_make_stored(uint8_t* record);
// Byte-order conversion of a stored form in place (SWAP_FROM_OTHER reads
// the header after converting it, SWAP_TO_OTHER before): the header and
// the picture's DIB header.  0, or 5000 when it does not fit `size`.
int oleobj_swap(uint8_t* stored, size_t size, int direction);
