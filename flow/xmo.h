// External movies: movie files played by driver libraries ("*.xmo" beside
// the program).  The drivers are found once and each movie type they
// report becomes a record of the driver list; a movie file picks its
// driver by extension, and from then on is driven only through the
// numbered commands of the driver's entry point (media/include/xmo.h).
//
// The play state is the movie display object's record (present/movieobj.h)
// with MOVIE_KIND_EXTERNAL in its movie block.  For an external movie that
// block is XMO_BLOCK_SIZE bytes: the icon's reference record (type 33:
// u16 kind 0x2000, u32 frames, u16 rate, i16 width, i16 height, u16
// flags) followed by what the driver's answers decided.  The record's
// reserved i32 at 76 is the next frame (-1 for none), and its
// flags byte holds 0x10 (the driver draws through message 0) and 0x20
// (the movie shows itself) beside the hold flag.
#pragma once
#include <cstdint>

#include "present/dobj.h"
#include "media/include/xmo.h"
#include "present/movieobj.h"
#include "store/nd.h"

class DiskFileSpec;

// ---- the external movie block ----
constexpr int XMO_B_KIND = 0, XMO_B_FRAMES = 2, XMO_B_RATE = 6, XMO_B_WIDTH = 8, XMO_B_HEIGHT = 10,
              XMO_B_REF_FLAGS = 12;               // the reference record's 14 bytes
constexpr int XMO_B_HANDLE = 16,                  // u32 the movie handle (0: none)
    XMO_B_OPT16 = 20,                             // u32 the options record's word 16
    XMO_B_SOUND = 24,                             // u32 the sound word
    XMO_B_OPT28 = 28,                             // u32 the options' property word
    XMO_B_MOUSE = 32, XMO_B_KEYS = 36,            // u32 mouse and key events wanted
    XMO_B_CONTROLLER = 40,                        // i16 controller height
    XMO_B_PLAY_MODE = 42,                         // i16 2 once the player stopped the movie
    XMO_B_VARIANT = 44,                           // i16 the display variant (sound mode 5 or 6, else 0)
    XMO_B_PENDING = 46,                           // u16 set by the icon: at start the object takes the movie's size
    XMO_B_ICON = 48,                              // u32 the Movie icon
    XMO_B_RESERVED = 52,                          // u16 0 (the preload table alone says who owns a handle)
    XMO_B_RATE_SET = 54,                          // u16 a rate was given (XMO_B_RATE_VALUE holds it)
    XMO_B_RATE_VALUE = 56;                        // f64 bits, little-endian
constexpr int32_t XMO_BLOCK_SIZE = 64;
constexpr int XMO_REFERENCE_SIZE = 14;
constexpr int XMO_OFF_NEXT = 76;
constexpr uint8_t XMO_FLAG_DRAWS = 0x10, XMO_FLAG_SHOWS_ITSELF = 0x20;

// The reference record's flags: 0x20 selects display mode 4, bit 0 asks
// for command 41 at open.
constexpr uint16_t XMO_REF_MODE4 = 0x20, XMO_REF_COMMAND41 = 0x01;

// Makes the movie block of an external movie from the icon's reference
// record (at least XMO_REFERENCE_SIZE bytes); 0 for a short record or
// without memory.  The block goes into the record at MOVIE_OFF_BLOCK and
// is freed by message 12.
MemHandle xmo_new_movie_block(const uint8_t* reference, int32_t length, NodeId icon, int16_t display_variant);

// ---- the movie file ----
// The icon's movie file (its file property 1700): 0, 8004 when the icon
// gives no spec, 8 without memory.
int xmo_get_icon_file(NodeId icon, DiskFileSpec* out);
// Where the movie file is: 1 found where the spec says, 2 chosen by the
// user in the Open dialog (the spec then names the choice), 0 cancelled.
int xmo_locate_or_ask(DiskFileSpec* spec);
// The hook behind xmo_get_icon_file, filled by the media layer's start.
using XmoIconFileHook = int (*)(NodeId icon, int property, DiskFileSpec* out);
void xmo_set_icon_file_hook(XmoIconFileHook hook);
// Where a file the user chose for a preload is kept as the icon's file
// (filled beside the icon-file hook); 0 or an error.
using XmoStoreFileHook = int (*)(NodeId icon, int property, DiskFileSpec* spec);
void xmo_set_store_file_hook(XmoStoreFileHook hook);

// ---- playing ----
// The Movie icon's order: xmo_new_movie_block into its record, the movie
// file (xmo_get_icon_file, xmo_locate_or_ask), xmo_open_for_icon, the
// object registered with a handler around xmo_display_proc (message 12
// closes the movie and frees the block), then xmo_start on the registered
// record.  xmo_release_movie undoes an open whose object was never made.
// Opens the icon's movie (taking its preloaded handle when there is one)
// into the record's movie block; 1 on success, 0 when the movie cannot be
// played (no driver, a failing command: nothing stays open).
int xmo_open_for_icon(NodeId icon, uint8_t* record, DiskFileSpec* spec);
// Command 7 into a 14-byte movie record: kind 0x2000, frames, rate,
// width, height, 0; 1 on success.
int xmo_fill_movie_record(uint8_t* record, uint8_t* movie_record);
// Prepares and starts playing; 1 when the driver went to the current frame.
int xmo_start(uint8_t* record);
// The driver's current frame, or -1.
int32_t xmo_get_frame(uint8_t* record);
// Goes to the frame; the frame the driver reports becomes current.
void xmo_seek_frame(uint8_t* record, int32_t frame);
// Command 15 with the list; 1 on success.
int xmo_send_option(uint8_t* record, void* options);
// The rate through command 15 (kept for the start); 1 on success.
int xmo_send_rate(uint8_t* record, double rate);
// Command 42 with the flow's paused flag; nothing without a movie.
void xmo_send_pause_state(uint8_t* record);
// Closes the movie and releases its driver, unless the preload table owns
// it; the record keeps its block (message 12 frees that).
void xmo_release_movie(uint8_t* record);
// The display-object handler of external movies.  It answers message 65
// (pause and resume) by telling the driver the flow's paused state.
int32_t xmo_display_proc(uint8_t* record, int code, DisplayMessage* msg);

// ---- preloading and the driver list ----
int xmo_preload(NodeId icon);                 // 1 on success or already there
void xmo_unload_icon_movie(NodeId icon);      // an icon, or (NodeId)-1 for all
void xmo_unload_all();
int32_t xmo_instance_value(NodeId icon);      // command 26, 0 on failure
// The driver callback handed over at open (code 0: focus).
int32_t xmo_driver_callback(XmoContext* context, int32_t code, uint32_t value);
int xmo_ensure_drivers();
void xmo_shutdown();
// Start-up: the scripting services' preload, unload and instance hooks.
void xmo_install();
