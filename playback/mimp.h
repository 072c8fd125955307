// Imported-media objects: the piece's record of one media item that a
// reader shows or plays.  One owns a media object (where the bytes are),
// a short name, an optional block of added data, a placement mode and
// alignment and an optional placement rectangle; it is stored as one
// record inside the icon's data, and attached to display objects to be
// drawn through a sprite actor.
#pragma once
#include <cstdint>

#include "playback/mobj.h"
#include "shell/rect.h"

// The stored record: u32 2, char[32] name, i16 source type, u32 source
// size, u32 source offset (56), u32 data length, u32 data offset, u8
// placement mode, u8 alignment, then the source part and the data.
constexpr uint32_t MIMP_HEADER = 56;
constexpr int MIMP_NAME_MAX = 31;
constexpr int MIMP_OFF_TYPE = 36, MIMP_OFF_SOURCE_SIZE = 38, MIMP_OFF_SOURCE = 42, MIMP_OFF_DATA_LENGTH = 46,
              MIMP_OFF_DATA = 50, MIMP_OFF_MODE = 54, MIMP_OFF_ALIGN = 55;
// The media-information record: six u32, then char[40] format.
constexpr int MIMP_INFO_SIZE = 64;
constexpr int32_t MIMP_RATE_ONE = 0x10000;

struct ImportedMedia;

// The 20 operations, in slot order.
struct MimpOps {
    int (*lead0)(ImportedMedia* o);
    int (*lead1)(ImportedMedia* o);
    // The size the record announces (its three size words); 0 when the
    // `length` bytes there cannot hold its header.
    uint32_t (*stored_size)(ImportedMedia* o, const uint8_t* record, uint32_t length);
    int (*load)(ImportedMedia* o, const uint8_t* record, uint32_t length);
    uint32_t (*write_size)(ImportedMedia* o, int mode);
    int (*write)(ImportedMedia* o, uint8_t* buffer, int mode);
    int (*reserved6)(ImportedMedia* o);
    int (*set_icon)(ImportedMedia* o, NodeId icon);
    int (*reserved8)(ImportedMedia* o);
    void (*destroy)(ImportedMedia* o, int flag);
    int (*watch_file_name)(ImportedMedia* o);
    int (*preload)(ImportedMedia* o, int flag);
    int (*unload)(ImportedMedia* o);
    int (*prefetch)(ImportedMedia* o);
    int (*attach_to_display)(ImportedMedia* o, int32_t kernel_value, uint8_t* display);
    uint32_t (*record_word)(ImportedMedia* o);
    int (*on_attach_failed)(ImportedMedia* o, uint8_t* display, int32_t kernel_value, int status);
    int32_t (*play_rate)(ImportedMedia* o);
    int32_t (*play_count)(ImportedMedia* o);
    int (*data_size)(ImportedMedia* o, uint32_t* out, int flag);
};

struct ImportedMedia {
    const MimpOps* ops = nullptr;
    MediaObject* source = nullptr;   // owned
    NodeId icon = 0;
    char name[MIMP_NAME_MAX + 1] = {};
    uint32_t data_length = 0;
    MemHandle data = 0;              // owned; 0 when the length is 0
    uint8_t mode = 0;
    uint8_t align = 0;
    uint8_t has_rect = 0;
    Rect rect{};
    uint32_t record_word = 0;
};

// Construct an empty object with the plain table; done destroys the
// source and frees the data block.
void media_imported_init(ImportedMedia* o);
void media_imported_done(ImportedMedia* o);
// A new plain object (null without memory); freed with destroy (flag 1).
ImportedMedia* media_imported_new();
// The plain table, for variants that start from a copy of it.
const MimpOps* media_imported_plain_ops();

void media_imported_set_source(ImportedMedia* o, MediaObject* source, int destroy_old);
int media_imported_get_rect(ImportedMedia* o, Rect* out);
void media_imported_set_rect(ImportedMedia* o, const Rect* rect);
int media_imported_get_format(ImportedMedia* o, char* buffer, int size);
int media_imported_source_is_file(ImportedMedia* o);
int media_imported_use_icon_data(ImportedMedia* o, NodeId icon);
int media_imported_use_block(ImportedMedia* o, MemHandle block);
int media_imported_use_block_same_format(ImportedMedia* o, MemHandle block);
// The block becomes the source, read as the Vea format named.
int media_imported_use_block_in_format(ImportedMedia* o, MemHandle block, const char* format);

// ---- placement ------------------------------------------------------------------------------

// S (the part of the asset drawn) and T (where it goes) for the mode and
// alignment, from the asset's natural rectangle N and the display
// rectangle D.
void media_imported_place(int mode, int align, const Rect& n, const Rect& d, Rect* s, Rect* t);
