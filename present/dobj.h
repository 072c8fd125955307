// Display objects: records of a display list that answer numbered
// messages through a handler.  Each kind's handler takes the codes it cares
// about and passes the rest to dobj_default_proc.  Also the list-wide
// operations built on messages (broadcast, send by id, callback search,
// purge, restack) and the level pass that the painter runs once per paint
// level.
//
// Record layout (raw bytes; no pointers):
//   0 u16 length, 2 u32 id, 6 u32 handler id, 10 u16 flags,
//   12 bounds (four i32), 28 u16 draw list, 30 u16 erase list,
//   32 u16 reserved, 34 saved bounds (four i32), 50 the kind's data.
#pragma once
#include <cstdint>

#include "platform/gdi/gdi.h"
#include "present/dml.h"
#include "present/rl.h"
#include "shell/rect.h"

constexpr int DOBJ_OFF_HANDLER = 6, DOBJ_OFF_FLAGS = 10, DOBJ_OFF_BOUNDS = 12, DOBJ_OFF_DRAW = 28,
              DOBJ_OFF_ERASE = 30, DOBJ_OFF_RESERVED = 32, DOBJ_OFF_SAVED = 34;
constexpr int DOBJ_HEADER_SIZE = 50;

constexpr uint16_t DOBJ_LEVEL2 = 0x0002, DOBJ_LEVEL4 = 0x0004, DOBJ_LEVEL8 = 0x0008, DOBJ_DRAWS = 0x0010,
                   DOBJ_DELETED = 0x0020, DOBJ_COVERS = 0x0040, DOBJ_OUTLINE = 0x0100, DOBJ_MOUSE_OVER = 0x0200;

struct DisplayMessage;
using DobjHandler = int32_t (*)(uint8_t* record, int code, DisplayMessage* msg);
using DobjCallback = int32_t (*)(uint8_t* record, void* data);
using DobjReport = void (*)(int kind, const uint8_t* data, int size);

// The parameter block of a message, cleared before every use.  It lives
// only in memory, so it may hold pointers.
struct DisplayMessage {
    int32_t x = 0, y = 0;
    RectList region = 0;
    int16_t word = 0;
    pf::HDC dc = 0;
    Rect rect{};
    uint32_t target_id = 0;
    uint32_t result = 0;
    DobjCallback callback = nullptr;   // message 29
    uint8_t mode = 0;
    void* argument = nullptr;
    void* io = nullptr;
    uint32_t key = 0;
};

// The io callback of messages 66 (save) and 67 (load), in the message's
// `io`, with the message's argument.  Saving hands over a block that the
// callee copies (the answer is then unused); loading passes no block and
// gets back the block read, which the caller then owns, or 0.  `flag` is
// 1.  `key` is the id of the record whose data it is, so that a group's
// block and each member's own data are kept apart.
using DobjIo = MemHandle (*)(MemHandle block, int flag, void* argument, uint32_t key);

// Handler ids stored in records.  0 is none; an id with no handler is
// answered by the default handler.  The group kind's id is the one the
// deep search of display lists looks for.
constexpr uint32_t DOBJ_HANDLER_DEFAULT = 1;
constexpr uint32_t DOBJ_HANDLER_LINE = 2, DOBJ_HANDLER_RECT = 3, DOBJ_HANDLER_ELLIPSE = 4;
constexpr uint32_t DOBJ_HANDLER_GROUP = 6;
constexpr uint32_t DOBJ_HANDLER_OLE = 7, DOBJ_HANDLER_MOVIE = 8;
// Kinds of group members built elsewhere: text objects and imported media.
constexpr uint32_t DOBJ_HANDLER_TEXT = 5, DOBJ_HANDLER_MEDIA = 9;
// Objects a user code library draws (filled by the media layer).
constexpr uint32_t DOBJ_HANDLER_DLL = 10;
static_assert(DOBJ_HANDLER_GROUP == DML_GROUP_HANDLER_ID);
constexpr uint32_t DOBJ_HANDLER_LIMIT = 64;
void dobj_set_handler(uint32_t id, DobjHandler handler);
DobjHandler dobj_get_handler(uint32_t id);

// Quiet records let the painter pass them by.  A kind's test answers 1 for
// a record of the kind whose answers to messages 9, 23, 37 and 85 change
// nothing while its draw and erase lists are empty, and which draws
// nothing under message 0 when the area being repainted misses its
// bounds.  The test holds only while `handler` is the id's handler; the
// default handler's records are quiet unless outlined.  Kinds that set no
// test are visited on every paint.
using DobjQuietTest = int (*)(const uint8_t* record);
void dobj_set_quiet_test(uint32_t id, DobjHandler handler, DobjQuietTest test);
// 1 when a record with handler `id` is quiet by its kind's test.
int dobj_handler_quiet(uint32_t id, const uint8_t* record);
int dobj_is_quiet(const uint8_t* record);

// A record whose update words, bounds, flags or members may have changed
// in place: the painter's index of the presentation list looks at it on the
// next paint (records of other lists are ignored).  Messages other than the
// painter's own, new flags, new bounds and dobj_add_update note the record
// themselves.
void dobj_note_change(const uint8_t* record);

// ---- record fields ----
inline uint16_t dobj_flags(const uint8_t* r) { return mem_get_u16(r + DOBJ_OFF_FLAGS); }
inline void dobj_set_flags(uint8_t* r, uint16_t f) {
    mem_put_u16(r + DOBJ_OFF_FLAGS, f);
    dobj_note_change(r);
}
Rect dobj_get_rect(const uint8_t* r, int offset);
void dobj_put_rect(uint8_t* r, int offset, const Rect& rect);
// Adds the rect to the record's draw or erase list (DOBJ_OFF_DRAW or
// DOBJ_OFF_ERASE) and sets the repaint-pending flag.
void dobj_add_update(uint8_t* r, int offset, const Rect& rect);
// A new header in `r` (DOBJ_HEADER_SIZE bytes at least, `length` the whole).
void dobj_init_record(uint8_t* r, uint16_t length, uint32_t handler_id, uint16_t flags, const Rect& bounds);

// ---- messages ----
int32_t dobj_send(uint8_t* record, int code, DisplayMessage* msg);
int32_t dobj_default_proc(uint8_t* record, int code, DisplayMessage* msg);

// The registry's change of paint level (message 77); without one the
// level bits of the record change.
using DobjLevelHook = int32_t (*)(uint8_t* record, int level);
void dobj_set_level_hook(DobjLevelHook hook);
// Sound work run between restoring and drawing (none until media exists).
void dobj_set_sound_poll(void (*poll)());
// Runs that poll now (transitions poll between their steps).
void dobj_poll_sound();

// ---- lists ----
void dobj_broadcast(DisplayList* list, uint16_t mask, int code, DisplayMessage* msg);
uint32_t dobj_send_by_id(uint32_t id, int code, void* argument);
uint32_t dobj_find_by_callback(DisplayList* list, DobjCallback callback, void* data);
void dobj_mark_deleted(uint8_t* record);
int dobj_purge_deleted(DisplayList* list, int forward);
void dobj_invalidate_rect(uint8_t* record, const Rect& r);
void dobj_mark_draw_rect(uint8_t* record, const Rect& r);
uint32_t dobj_restack(DisplayList* list, uint32_t id, uint32_t before_id);
// The drawing pass of one list (message 0 to each object at the mask's
// levels, the running region threaded through), and the collection of the
// list's erase lists (message 9, last to first) onto a region.
RectList dobj_draw_pass(DisplayList* list, uint16_t mask, RectList region, pf::HDC dc);
RectList dobj_collect_erase(DisplayList* list, uint16_t mask, RectList region);
RectList dobj_paint_level(DisplayList* list, uint16_t mask, RectList region, pf::HDC src, pf::HDC dst);

// The painter's index of the presentation list (see dobjidx.cpp): dropped
// (and built again when next needed) when handlers change; the check
// answers 1 when it agrees with a walk of the list and with an index built
// afresh; builds counts the times a paint had to build it whole (tests).
void dobj_index_drop();
int dobj_index_check();
int dobj_index_builds();

// ---- background ----
void dobj_set_background_color(uint32_t color);
uint32_t dobj_get_background_color();
void dobj_rebuild_background_brush();
void dobj_free_background_brush();
pf::HBRUSH dobj_background_brush();

// The repaint flash: each level's restored area shown in its colour for
// 200 ms of the platform's clock.
void dobj_set_repaint_flash(int on);
int dobj_repaint_flash();
