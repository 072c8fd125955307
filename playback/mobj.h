// Media objects: where the bytes of one media item live (an external file
// or URL, a store object of the piece, the icon's own node data, a block
// handed over at run time, or bytes embedded in the stored record) and
// how to reach them.  A media object writes that description into a piece
// record and reads it back, opens a Vea byte stream over the bytes, finds
// the Vea format name a reader understands, and hands the stream to a
// reader that turns it into an asset.
//
// Every class answers the same 30 operations through its table; the
// class is fixed by the stored source type.
#pragma once
#include <cstdint>

#include "plugin/include/vea.h"
#include "plugin/xfsp.h"
#include "shell/keyset.h"
#include "shell/mem.h"
#include "store/fspec.h"
#include "store/nd.h"

// Source types as stored (4 is never stored).
constexpr int MOBJ_FILE = 1, MOBJ_STORE = 2, MOBJ_ICON_DATA = 3, MOBJ_MEMORY = 4, MOBJ_EMBEDDED = 6;

constexpr int MOBJ_ERR_NOT_FOUND = 2;
constexpr int MOBJ_ERR_NO_MEMORY = 8;
constexpr int MOBJ_ERR_DAMAGED = 5000;
constexpr int MOBJ_ERR_NULL = 8004;
constexpr int MOBJ_ERR_FAILED = 8006;
constexpr int MOBJ_ERR_NO_SERVICES = 8011;

// The longest format name a named class keeps (the buffer holds one more).
constexpr int MOBJ_FORMAT_MAX = 255;
// Sizes of the stored parts that follow the file reference's part.
constexpr uint32_t MOBJ_STORE_TAIL = 260, MOBJ_ICON_TAIL = 256, MOBJ_EMBED_HEAD = 264;

struct MediaObject;

// The 30 operations, in slot order.
struct MobjOps {
    int (*lead0)(MediaObject* m);
    int (*lead1)(MediaObject* m);
    // The size of the stored form at `record`, of which `length` bytes are
    // there; 0 when the form does not fit them.
    uint32_t (*stored_size)(MediaObject* m, const uint8_t* record, uint32_t length);
    int (*load)(MediaObject* m, const uint8_t* record, uint32_t size);
    uint32_t (*write_size)(MediaObject* m, int mode);
    int (*write)(MediaObject* m, uint8_t* buffer, int mode);
    int (*reserved6)(MediaObject* m);
    int (*init)(MediaObject* m, NodeId icon, uint16_t word);
    int (*attach)(MediaObject* m, MemHandle block);
    int (*reinit)(MediaObject* m, int32_t ignored, NodeId icon, uint16_t word);
    int (*clear)(MediaObject* m);
    void (*destroy)(MediaObject* m, int flag);
    int (*type_code)(MediaObject* m);
    int (*make_reader)(MediaObject* m, IVeaAsset** out, char* name, int size);
    int (*open_stream)(MediaObject* m, IVeaStream** out);
    int (*create_reader)(MediaObject* m, IVeaStream* stream, const char* format, IVeaAsset** out, char* name,
                         int size);
    NodeId (*context)(MediaObject* m);
    int (*format_name)(MediaObject* m, char* buffer, int size);
    uint16_t (*stored_word)(MediaObject* m);
    int (*describe)(MediaObject* m, char* buffer, int size);
    int (*is_url)(MediaObject* m);
    int (*download_state)(MediaObject* m);
    FileSpec* (*get_file_spec)(MediaObject* m);
    int (*set_file)(MediaObject* m, FileSpec* spec);
    int (*preload)(MediaObject* m, int flag);
    int (*unload)(MediaObject* m);
    int (*prefetch)(MediaObject* m);
    int (*set_stream_option)(MediaObject* m, int32_t value);
    int (*data_size)(MediaObject* m, uint32_t* out, int flag);
    int (*set_format_name)(MediaObject* m, const char* text);
};

// One object of any class: the base fields, then what the classes add
// (each class uses its own part).
struct MediaObject {
    const MobjOps* ops = nullptr;
    NodeId context = 0;
    ExtFileRef* file = nullptr;     // owned; null before Init
    uint32_t id = 0;                // process-wide serial number, for Describe
    char format[MOBJ_FORMAT_MAX + 1] = {};
    // The stream over the bytes and the instance that set it up (a memory
    // stream, a callback stream, a download stream or a local file).
    IVeaStream* stream = nullptr;
    VeaUnknown* setup = nullptr;
    VeaUnknown* download = nullptr;
    uint32_t object = 0;            // type 2: the store object's id
    LongList chunks = 0;            // type 3: the icon's chunk list
    MemHandle block = 0;            // type 4: the attached block
};

// A new object of a stored source type (1, 2, 3, 4 or 6), null for any
// other type or without memory.  Destroy it with its destroy slot (flag 1).
MediaObject* mobj_new(int type);
inline void mobj_free(MediaObject* m) {
    if (m) m->ops->destroy(m, 1);
}

// ---- the format lookup ------------------------------------------------------------------

// 1 when `ext` is one of the words of `list` (split at blanks, commas and
// semicolons), both compared without case.
int mobj_ext_in_list(const char* ext, const char* list);
// The Vea format name registered for a file name's extension, into the
// buffer: 0; 8004 without a name or buffer; 8011 without the media
// services; 8006 when no reader class lists the extension.
int mobj_format_for_name(const char* file_name, char* buffer, int size);

// ---- the parts the classes share (mobjstrm.cpp) ---------------------------------------

// The media services object (the viewer), null when there is none.
VeaUnknown* mobj_media_services();
int mobj_named_make_reader(MediaObject* m, IVeaAsset** out, char* name, int size);
int mobj_create_reader(MediaObject* m, IVeaStream* stream, const char* format, IVeaAsset** out, char* name,
                       int size);
int mobj_open_stream(MediaObject* m, IVeaStream** out);
int mobj_data_size(MediaObject* m, uint32_t* out, int flag);
// Releases the stream, its set-up instance and the download; a download
// that became complete is kept in the run's cache under its URL first.
void mobj_drop_streams(MediaObject* m);
// Type 6: a memory stream holding the bytes; 0 or the mapped error.
int mobj_fill_memory_stream(MediaObject* m, const uint8_t* data, uint32_t size);
// Type 6: the bytes of the memory stream read to `out` (n of them).
int mobj_read_all(MediaObject* m, uint8_t* out, uint32_t n);
// Type 1.
int mobj_file_open_stream(MediaObject* m, IVeaStream** out);
int mobj_file_make_reader(MediaObject* m, IVeaAsset** out, char* name, int size);
int mobj_file_format_name(MediaObject* m, char* buffer, int size);
int mobj_file_preload(MediaObject* m, int flag);
int mobj_file_unload(MediaObject* m);
int mobj_file_download_state(MediaObject* m);
int mobj_file_set_stream_option(MediaObject* m, int32_t value);
