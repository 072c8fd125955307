// Tagged-record lists: records {u16 tag, u16 length, data padded to even}
// back to back in one block, ended by a zero tag; no header.  Attribute
// groups and the keyed items of store objects use this layout, so it is
// also a file format: everything here walks a list within the bytes it was
// given and treats a list that runs past them as damaged (no records).
//
// Operations on list data take the locked address and the number of bytes
// available there; operations on a list block lock and unlock it
// themselves.  A list's handle never changes when it grows or shrinks.
#pragma once
#include <cstdint>

#include "shell/mem.h"

constexpr uint32_t TAGL_MAX_ITEM = 65498;     // data bytes in one record
constexpr uint32_t TAGL_MAX_SIZE = 0xFFE0;    // an ordinary list stays below this
constexpr MemHandle TAGL_NO_MEMORY = 0xFFFFFFFF;  // tagl_copy_item: out of memory

// Callback of tagl_enumerate: may change the data in place (not its
// length), sets *flag to report a change, answers 0 to stop.
using TaglVisit = int (*)(uint16_t tag, uint8_t* data, uint16_t length, void* user, int* flag);

MemHandle tagl_create();
void tagl_free(MemHandle list);
uint32_t tagl_end_size();
uint32_t tagl_get_size(const uint8_t* data, uint32_t avail);
int tagl_is_empty(MemHandle list);

const uint8_t* tagl_find(const uint8_t* data, uint32_t avail, uint16_t tag);
const uint8_t* tagl_find_end(const uint8_t* data, uint32_t avail);
uint16_t tagl_get_item_size(const uint8_t* data, uint32_t avail, uint16_t tag);
uint32_t tagl_get_item(const uint8_t* data, uint32_t avail, uint16_t tag, void* dest, uint32_t dest_size);
uint32_t tagl_get_item_text(const uint8_t* data, uint32_t avail, uint16_t tag, char* dest, uint32_t dest_size);
MemHandle tagl_copy_item(MemHandle list, uint16_t tag);
MemHandle tagl_copy_item(const uint8_t* data, uint32_t avail, uint16_t tag);

int tagl_set_item(MemHandle list, uint16_t tag, const void* src, uint32_t length);
int tagl_set_item_ex(MemHandle* list, uint16_t tag, const void* src, uint32_t length, int large);
int tagl_set_item_block(MemHandle list, uint16_t tag, MemHandle src, uint32_t length);
int tagl_set_item_text(MemHandle list, uint16_t tag, const char* text);
int tagl_delete_item(MemHandle list, uint16_t tag);

uint8_t* tagl_lock_item(MemHandle list, uint16_t tag, uint16_t* length_out);
void tagl_unlock_item(MemHandle list, uint16_t tag, uint16_t length, uint8_t* data);
uint16_t tagl_enumerate(MemHandle list, TaglVisit callback, void* user, int* changed_out);
