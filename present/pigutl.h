// Stored graphics: drawing a graphic given by its store object, with an
// optional memory budget and with its bitmap records kept as prepared
// device bitmaps in the bitmap cache (a graphic drawn again is blitted,
// not decoded; a graphic of one bitmap is drawn without opening its
// stream); the handlers of the records that PIG drawing leaves to its
// callers; the common ways of drawing a graphic (at a rect inside an area,
// stretched, as a silhouette, into a bitmap or DIB); and the start-up of
// the PIG handler tables.
#pragma once
#include <cstdint>

#include "present/dml.h"
#include "present/pigdraw.h"
#include "store/nd.h"

// Results beyond those of the PIG walk.
constexpr int PIG_ERR_BUDGET = 20;

// Request flags: keep to the memory budget (user data is then the address
// of the remaining budget, an int32 of bytes); use the bitmap cache.
constexpr uint16_t PIG_GRAPHIC_BUDGET = 1, PIG_GRAPHIC_CACHE = 2;

struct PigGraphicRequest {
    uint32_t object = 0;            // the graphic's store object
    pf::HDC dc = 0;                 // none: a pass that only charges or prepares
    const Point* position = nullptr;
    PigVisibleFn visible = nullptr;
    PigSecondFn second = nullptr;
    void* third = nullptr;          // kept for the callers' handlers
    PigHandler text = nullptr, ole = nullptr, picture = nullptr;
    uint32_t word = 0;
    void* user = nullptr;
    uint16_t flags = 0;
    const uint32_t* aux = nullptr;  // copied into the state
};

// Installs the memory-release callback of PIG drawing (the flow's, handed
// in at start-up) and builds the drawing, cached-pass, silhouette and hit
// tables.  1, or 0 when a table cannot be made.
int pig_utl_init(PigMemoryFn release);
void pig_utl_exit();

// 0, 3, 4, 11, 15, 20 or a handler's result.
int pig_draw_graphic(const PigGraphicRequest& request);
// The drawing table with the bitmap records cached and the other drawing
// records counted.
const PigTable* pig_cached_table();

// The state of the current pig_draw_graphic walk, for its handlers (none
// outside one).
struct PigGraphicState {
    const PigGraphicRequest* request = nullptr;
    uint32_t aux = 0;
    int16_t variant = 0;     // bitmap records seen so far
    int counted = 0;         // records counted by the cached pass
    int32_t budget = 0;
};
PigGraphicState* pig_graphic_state();
// Frees the work dcs kept for the next graphic (pig_utl_exit calls it).
void pig_graphic_free_work();

// Imported pictures (record 154) belong to the media layer, which fills
// this table at start-up: `member` builds a group member of the record for
// the icon in `members` (flags for its record, its bounds united into
// `bounds`; 0 or a PIG error), `draw` draws the record into the dc at its
// rectangle, `preload` loads its media ahead (0, or a media error).
// Unset: the records are passed over.
struct PigMediaHooks {
    int (*member)(PigStream* s, DisplayList* members, uint32_t icon, uint16_t flags, Rect* bounds) = nullptr;
    int (*draw)(PigStream* s, pf::HDC dc, uint32_t icon) = nullptr;
    int (*preload)(PigStream* s, uint32_t icon) = nullptr;
};
void pig_set_media_hooks(const PigMediaHooks* hooks);
const PigMediaHooks& pig_media_hooks();

// The handlers of records 152-154 that drawing callers pass: embedded
// text is unpacked, its embedded values filled in, laid out and drawn
// (a damaged text is skipped); an OLE object is drawn from
// its stored picture (no object: 4); an imported picture through the
// media layer's hook.
int pig_text_record(PigStream* s);
int pig_ole_record(PigStream* s);
int pig_picture_record(PigStream* s);
// pig_draw with those handlers.
int pig_draw_stream_into(MemHandle block, uint32_t caller_value, pf::HDC dc, uint32_t word, uint32_t icon,
                         int text_mode, const Point* position);

// Draws a stream (or a stored graphic) so that `rect`'s corner lands on
// the area's; without the caller's visibility callback the drawing stays
// inside the area.
int pig_draw_stream_at(pf::HDC dc, MemHandle block, uint32_t caller_value, const Rect& area, const Rect& rect,
                       const PigDrawRequest* request);
int pig_draw_object_at(pf::HDC dc, uint32_t object, const Rect& area, const Rect& rect,
                       const PigGraphicRequest* request);
// The graphic drawn into a white bitmap of its bounds, and `source` of it
// stretched onto `dest`; 4 when the bitmap cannot be made.
int pig_draw_stream_stretched(pf::HDC dc, MemHandle block, uint32_t caller_value, const Rect& dest,
                              const Rect& source);
// Drawing at a scale through the dc's mapping rather than a stretched
// copy: each shape is mapped to device pixels and filled there (a line as
// its pen's rectangle), and text is set in the font of the scaled size,
// where a stretch samples rows and columns of a copy made at full size.
// pig_set_map_mode_scaled maps `source` (the logical units the graphic is
// drawn in) onto `dest` (in the dc's units before the call): map mode 8
// (anisotropic); 0 when either rectangle is empty, the dc unchanged.
// pig_set_map_mode_text puts the dc back to map mode 1 (text) with both
// origins 0.
int pig_set_map_mode_scaled(pf::HDC dc, const Rect& dest, const Rect& source);
void pig_set_map_mode_text(pf::HDC dc);
// Shapes filled black, bitmaps inverted through their masks: the
// graphic's outline over what is there, with the origin moved by (-x, -y).
int pig_draw_silhouette(pf::HDC dc, MemHandle block, uint32_t caller_value, int x, int y);
// A white device bitmap of the bounds' size with the graphic drawn at its
// origin (0 on any failure), or that bitmap as a packed DIB.  The icon and
// text mode are those of embedded texts.
pf::HBITMAP pig_render_to_bitmap(MemHandle block, uint32_t caller_value, uint32_t icon, int text_mode,
                                 pf::HPALETTE palette);
MemHandle pig_render_to_dib(MemHandle block, uint32_t caller_value, uint32_t icon, int text_mode,
                            pf::HPALETTE palette);
// Metafiles do not exist here: always none.
MemHandle pig_render_to_metafile(MemHandle block, uint32_t caller_value, uint32_t icon, int text_mode);

// Media errors of imported pictures as drawing results.
int pig_map_media_error(int media_error);

// The store object of an icon's graphic (through its library link), 0
// when it has none.
uint32_t pig_graphic_object(NodeId icon);
// Loads ahead the stored objects of the bitmap records of an icon's
// graphic and the media of its imported pictures (record 154).  0, or 11
// when the stream cannot be read or an object refused; a picture's media
// error mapped by pig_map_media_error.
int pig_preload_media(NodeId icon);
// A stored graphic drawn into a dc at an offset (no cache, no budget).
int pig_draw_stored(pf::HDC dc, MemHandle block, uint32_t caller_value, uint32_t object, int dx, int dy);
// Loads an icon's graphic ahead: 0 when it is in memory (or the icon has
// none), 4 out of memory, 15 other store errors.
int pig_prefetch_graphic(NodeId icon);
