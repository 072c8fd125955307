// Inside the external movie drivers: the driver list, the movie handles
// and the command calls shared by the open, play and display code.
#pragma once
#include <cstdint>

#include "flow/xmo.h"

// ---- the driver list: a block of 142-byte records ----
constexpr int XMO_DRV_RECORD = 142;
constexpr int XMO_DRV_PATH = 0,        // u32 block holding the library's full path (owned)
    XMO_DRV_RESERVED = 4,              // 22 bytes, empty for drivers found by the scan
    XMO_DRV_NAME = 26,                 // 22 bytes, NUL-terminated
    XMO_DRV_ID = 48,                   // i16
    XMO_DRV_VALUE = 50,                // u32
    XMO_DRV_FILTER = 54,               // 80 bytes, NUL-terminated
    XMO_DRV_USES = 134,                // u32 use count
    XMO_DRV_BOUND = 138;               // u32 1 while bound, else 0
constexpr int XMO_DRV_NAME_SIZE = 22, XMO_DRV_FILTER_SIZE = 80;

// The list's block (0 until made) and its number of records before the end
// record.
MemHandle xmo_driver_list();
int xmo_driver_count();
// A copy of a record's fields (false for an index outside the list).
struct XmoDriverInfo {
    char name[XMO_DRV_NAME_SIZE];
    int16_t id;
    uint32_t value;
    char filter[XMO_DRV_FILTER_SIZE];
    uint32_t uses;
    uint32_t bound;
};
bool xmo_driver_info(int index, XmoDriverInfo* out);
// Every record's filter that ends with '|' and fits, one after the other;
// whether the result is not empty.
int xmo_all_filters(char* buffer, int size);
// Discovery of one library (a full path) into the growing list; 1 when it
// was a driver of ours.  For the list's own making and its tests.
int xmo_discover_library(const char* path);
// Drops the list (each record's path block) and every binding.
void xmo_free_driver_list();

// ---- movie handles: 24-byte blocks ----
// u32 the driver record's index, u32 1 while bound, 8 reserved, 16 bytes of
// driver context (copied to an aligned context around each call).
constexpr int XMO_H_DRIVER = 0, XMO_H_BOUND = 4, XMO_H_CONTEXT = 8;
constexpr int32_t XMO_HANDLE_SIZE = 24;

// Finds the driver of the spec's extension and binds it to the handle: 1,
// or 0 (no extension, no list, no matching record, or no entry point).
int xmo_find_driver(MemHandle handle, DiskFileSpec* spec);
int xmo_bind_driver(MemHandle handle, int record);
void xmo_release_driver(MemHandle handle);

// What the handle's driver does with the player's services (XMO_CAN_
// bits its xmo_host answered; 0 for a driver without it).
uint32_t xmo_driver_caps(MemHandle handle);
// The services handed to drivers that export xmo_host, and the closing of
// every voice they left open (when the driver list goes).
const XmoHost* xmo_host_services();
void xmo_close_driver_voices();

// One command to the handle's driver; -1 without a bound driver.
int xmo_call(MemHandle handle, int32_t command, intptr_t argument);
// A discovery command (null context) to an entry point.
int16_t xmo_call_entry(XmoEntry entry, int32_t command, intptr_t argument);

// Commands 5 and 6: 1 when both answered 0.
int xmo_close_handle(MemHandle handle);
// Closes, releases the driver and frees the handle.
void xmo_drop_handle(MemHandle handle);

// ---- the record and its block ----
MemHandle xmo_handle_of(const uint8_t* record);
// Reads and writes of the external block's fields (0 without a block).
uint32_t xmo_block_u32(const uint8_t* record, int offset);
void xmo_block_put_u32(uint8_t* record, int offset, uint32_t value);
int16_t xmo_block_i16(const uint8_t* record, int offset);
void xmo_block_put_i16(uint8_t* record, int offset, int16_t value);

// Showing (1) or hiding (0) the movie; placing it (commands 13 and 22)
// at its rectangle, or nowhere.
void xmo_show(uint8_t* record, int on);
void xmo_place(uint8_t* record, int shown);
// Entries of the preload table (tests).
int xmo_preload_count();
// The record's display rectangle in window coordinates.
void xmo_window_rect(const uint8_t* record, int32_t out[4]);
// Step (message 15).
int32_t xmo_step(uint8_t* record);

// The options record of command 11, cleared first; 1 when the command
// answered 0.  After a failure the record holds only word 16 = 1.
int xmo_read_options(MemHandle handle, XmoOptions* out);
// A NaN or out-of-range rate counts as 0; else truncated.
uint16_t xmo_rate_word(double rate);
// Copies at most size - 1 bytes of text and ends it with a NUL.
void xmo_copy_bounded(char* dest, const char* src, int size);
