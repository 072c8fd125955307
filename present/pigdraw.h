// Drawing a PIG stream into a device context: the graphic is placed by
// moving the DC's window origin, shapes are drawn with the walk's current
// attributes through the drawing primitives, and bitmaps (inline, or from
// another stored object) through StretchDIBits with the raster operation
// of the current mode.  Every shape and bitmap first asks the caller's
// visibility callback.  Records 152-154 go to handlers of the caller.
//
// Hit testing walks the same streams and answers whether a probe rect
// touches a visible part of a shape or an opaque pixel of a bitmap.
#pragma once
#include <cstdint>

#include "present/pig.h"

// nonzero to draw; *out receives the visible part of `rect`.
using PigVisibleFn = int (*)(const Rect* rect, void* user, Rect* out);
using PigSecondFn = void (*)(PigStream* s, void* user);
using PigAppFn = void (*)(const uint8_t* record, uint16_t kind, void* user, PigVisibleFn visible);
// Nonzero when it freed memory.
using PigMemoryFn = int (*)();

struct PigDrawRequest {
    pf::HDC dc = 0;
    int caller_sets_origin = 0;     // the origin is the caller's; 152 and 84 are skipped
    MemHandle block = 0;
    uint32_t caller_value = 0;      // the stream's file slot
    const Point* position = nullptr;
    PigVisibleFn visible = nullptr;
    PigSecondFn second = nullptr;
    uint32_t word = 0;
    PigHandler text = nullptr, ole = nullptr, picture = nullptr;
    PigAppFn app = nullptr;
    void* user = nullptr;
};

// The reader state of a drawing walk, for the caller's handlers.
struct PigDrawState {
    PigAttributes attrs;
    pf::HDC dc = 0;
    void* user = nullptr;
    PigVisibleFn visible = nullptr;
    PigSecondFn second = nullptr;
    uint32_t word = 0;
    PigAppFn app = nullptr;
};

int pig_draw(const PigDrawRequest& request);
// The drawing table (built on first use).  While a walk runs, its slots
// 152-154 hold that walk's handlers.
const PigTable* pig_draw_table();
// pig_draw walking with another table (null: the drawing table); that
// table's handlers may hand records on to pig_draw_table()'s.  Without a
// dc the walk draws nothing and the origin is left alone.
int pig_draw_with(const PigDrawRequest& request, const PigTable* walk_table);
// The colour mode 3 shapes take (the piece's background).  A walk can
// instead name where to read it: `source` is then asked on the first mode 3
// shape of each walk, so a graphic without one never looks it up (the
// piece's colour lives in its root icon, read from the node store, and a
// repaint draws hundreds of graphics).  The setters return what was set
// before, for the caller to put back.
struct PigBackground {
    pf::COLORREF color = 0;
    pf::COLORREF (*source)() = nullptr;
};
pf::COLORREF pig_set_draw_background(pf::COLORREF color);
PigBackground pig_set_draw_background_source(pf::COLORREF (*source)());
void pig_restore_draw_background(const PigBackground& saved);
pf::COLORREF pig_get_draw_background();
void pig_set_memory_callback(PigMemoryFn callback);
int pig_release_memory();
// StretchDIBits with the source cut to the image, retried while the
// memory-release callback frees something and the target is visible:
// 0, or 4 when nothing more can be freed.
int pig_stretch_dib(pf::HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                    const uint8_t* bits, size_t bits_size, uint8_t* info, size_t info_size,
                    pf::DWORD rop, pf::UINT usage);

// A bitmap of a record: the image (a 40-byte header and its bits, colours
// from the walk's palette block) and an optional packed mask DIB, each with
// the bytes the record or object holds from its start.
struct PigBitmap {
    const uint8_t* image = nullptr;
    size_t image_avail = 0;
    const uint8_t* mask = nullptr;
    size_t mask_avail = 0;
    Rect src{}, dst{};
};
int pig_draw_bitmap(PigStream* s, const PigBitmap& b);
// The rects of record 96 or 101 and, for 101, its image and mask; 0 or
// 11 when a fixed field or a part lies outside the record.
int pig_record_bitmap(const PigStream* s, PigBitmap* out);
// The image and mask of record 96's stored object; 0 or 11.
int pig_stored_bitmap(const PigStream* s, const uint8_t* object, size_t size, PigBitmap* out);
// The mask record 96 carries itself (covering the rect at 30); 0 or 11,
// with out->mask null when there is none.
int pig_record_mask(const PigStream* s, PigBitmap* out, Rect* covers);
// Loads and locks record 96's object; false when it cannot be loaded.
struct PigObject {
    uint32_t id = 0;
    MemHandle block = 0;
    const uint8_t* data = nullptr;
    size_t size = 0;
};
bool pig_load_stored(const PigStream* s, PigObject* out);
void pig_release_stored(const PigObject& o);

// 13 hit, 0 none, or an error.  The offset is added to the graphic's
// bitmap rects; the probe is in the graphic's coordinates.
int pig_hit_test(MemHandle block, uint32_t caller_value, int32_t offset_x, int32_t offset_y,
                 const Rect& probe, int skip_text);
