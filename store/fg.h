// Keyed items: single items of store objects whose data is a TagList,
// read, written, locked, deleted and enumerated by the object's id.  The
// object is loaded and unlocked around each call and stored back through
// the store when it changed.  Failed reads return empty data and leave 0
// in the store's last error.
#pragma once
#include <cstdint>

#include "shell/mem.h"

// Called by a failing read with the operation's name and the id; clears
// the store's last error.  A replacement (for a log) must clear it too.
using FgErrorHook = void (*)(const char* operation, uint32_t id);
void fg_set_error_hook(FgErrorHook hook);

uint32_t fg_get_block(uint32_t id, uint16_t tag, void* buffer, uint32_t size);
uint16_t fg_get_item_size(uint32_t id, uint16_t tag);
uint32_t fg_get_str(uint32_t id, uint16_t tag, char* buffer, uint32_t size);
MemHandle fg_get_hand_g(uint32_t id, uint16_t tag);
int fg_set_item(uint32_t id, uint16_t type, uint16_t tag, const void* data, uint32_t length);
uint8_t* fg_lock_item(uint32_t id, uint16_t tag, uint16_t* length);
void fg_unlock_item(uint32_t id, uint16_t tag, int changed, uint8_t* address);
int fg_delete_item(uint32_t id, uint16_t tag);
int fg_delete_item_typed(uint32_t id, uint16_t tag, uint16_t type);
// callback(tag, data, length, argument, out changed) for each item until it
// answers 0; changed lists are stored back.
using FgVisit = int (*)(uint16_t tag, uint8_t* data, uint16_t length, void* argument, int* changed);
int fg_enumerate_items(uint32_t id, FgVisit callback, void* argument);
