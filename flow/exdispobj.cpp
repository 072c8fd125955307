// Building the display-graphics object from an icon's graphic, its kind
// handler (kind 1), and the picture object of the drawing functions (kind
// 6).  Only embedded text, OLE and imported-media records become members:
// the graphic's shapes and bitmaps are drawn from its stream.
#include <cstring>

#include "flow/exdisp.h"
#include "flow/exerase.h"
#include "flow/exidle.h"
#include "flow/exobj.h"
#include "flow/extext.h"
#include "present/color.h"
#include "present/grpobj.h"
#include "present/oleobj.h"
#include "present/pigutl.h"
#include "present/rl.h"
#include "present/scr.h"
#include "script/extrig.h"
#include "shell/rect.h"
#include "store/clib.h"
#include "store/rm.h"

namespace {

// An embedded record's own header; what follows is its payload.
constexpr uint32_t kEmbeddedHeader = 14;
constexpr uint32_t kOutOfMemory = 8;

// Carries the state of one stream run between exdisp_create_graphic_object and the record
// handlers, which reach it through the stream's reader pointer. The bounds start as the graphic's
// stored bounds and grow with the members. The member list belongs to the builder until the
// registry accepts the finished record, so each failure path after the run must free it.
struct Builder {
    DisplayList members{};
    Rect bounds{};
    uint16_t flags = 0;
    uint16_t member_flags = 0;   // the icon's property, 0 when not set
    NodeId icon = 0;
    int file = 0;
    int texts = 0;               // text records seen
};

// Appends a member and unites its bounds into the object's.
int add_member(PigStream* s, uint8_t* member) {
    auto* b = static_cast<Builder*>(s->reader);
    // On failure the member is still the caller's to dispose of, which is why ole_member sends
    // message 12 when it gets an error back.
    if (!dml_append_copy(&b->members, member)) return kOutOfMemory;
    DisplayMessage q;
    dobj_send(member, 25, &q);
    if (!rect_is_empty(q.rect)) pf::UnionRect(&b->bounds, &b->bounds, &q.rect);
    return 0;
}

// Record 153: an OLE object from the stored form in its payload; OLE
// stays off, so the member shows the stored picture.
int ole_member(PigStream* s) {
    // Tested before the size is reduced by the header: a 10-byte record would otherwise give 10 -
    // 14, which wraps to a huge unsigned length.
    if (s->record_size < kEmbeddedHeader) return 0;
    auto* b = static_cast<Builder*>(s->reader);
    uint8_t record[OLE_RECORD_SIZE];
    oleobj_init(record, b->flags);
    // A stored form that does not load returns 0, not an error, so the rest of the graphic is
    // still built without this member.
    if (!oleobj_load_record(s->record + kEmbeddedHeader, s->record_size - kEmbeddedHeader, record)) return 0;
    extrig_mark_event(EXTRIG_EVENT_FUNCTION, 0);
    const int r = add_member(s, record);
    if (r) dobj_send(record, 12, nullptr);
    return r;
}

// Record 152: a text member from the stored text in its payload; a text
// that cannot be rebuilt is not created.
int text_member(PigStream* s) {
    auto* b = static_cast<Builder*>(s->reader);
    // Counted before any check, so an empty or unusable text record still uses up its index: with
    // the second of three texts empty, the others keep 0 and 2.
    const int index = b->texts++;
    if (s->record_size <= kEmbeddedHeader) return 0;
    // The text builder works from a copy of the payload, and that copy is freed below whether or
    // not a text came out of it.
    MemHandle stored = mem_alloc_copy(s->record + kEmbeddedHeader, static_cast<int32_t>(s->record_size - kEmbeddedHeader));
    if (!stored) return kOutOfMemory;
    Rect bounds{};
    const uint32_t id = extext_create_text_object(stored, b->icon, b->file, b->member_flags, 1, &b->members, &bounds, index);
    mem_free(stored);
    if (id && !rect_is_empty(bounds)) pf::UnionRect(&b->bounds, &b->bounds, &bounds);
    return 0;
}

// Record 154 (imported media) builds its member through the media layer's
// hook; without it the stream only passes the record.
int later_member(PigStream* s) {
    const PigMediaHooks& h = pig_media_hooks();
    if (!h.member) return 0;
    auto* b = static_cast<Builder*>(s->reader);
    return h.member(s, &b->members, b->icon, b->flags, &b->bounds);
}

PigTable member_table() {
    PigTable t;
    t.slot[PIG_OP_TEXT] = text_member;
    t.slot[PIG_OP_OLE] = ole_member;
    t.slot[PIG_OP_PICTURE] = later_member;
    return t;
}

// The stored graphic is painted first and the members over it by the group handler. The graphic is
// clipped to the object's bounds but positioned by its placement, because members can make the
// bounds larger than the graphic. If the clip cannot be selected, the graphic is skipped and the
// members are still drawn.
int32_t draw(uint8_t* r, DisplayMessage* m) {
    const Rect bounds = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    if (!m || !m->dc) return 0;
    if (rl_select_clip(mem_get_u16(r + DOBJ_OFF_DRAW), &bounds, m->dc)) {
        const Rect place = dobj_get_rect(r, EXDISP_OFF_PLACE);
        const Point at{place.left, place.top};
        // Read from the root icon only if the graphic has a mode 3 shape.
        const PigBackground saved = pig_set_draw_background_source(color_get_background);
        PigGraphicRequest q;
        q.object = pig_graphic_object(exobj_icon_of(r));
        q.dc = m->dc;
        q.position = &at;
        q.flags = (dobj_flags(r) & DOBJ_LEVEL2) ? 0 : PIG_GRAPHIC_CACHE;
        const int error = q.object ? pig_draw_graphic(q) : 0;
        // Restored before any error is reported, so the background source never outlives this one
        // drawing.
        pig_restore_draw_background(saved);
        // A null region removes the clip, so the members drawn next are not cut by it.
        pf::SelectClipRgn(m->dc, 0);
        if (error) {
            DisplayMessage e;
            grpobj_proc(r, 23, &e);
            // Reported against the icon the tail names as having shown the object, which need not
            // be the icon that owns the graphic. The members are still drawn afterwards.
            ex_report_display_error(mem_get_u32(exobj_tail(r) + EXOBJ_T_SHOWN_BY), error);
        }
    }
    return grpobj_proc(r, 0, m);
}

// A hit of the stored graphic, the probe inflated by 2 pixels.
bool graphic_hit(const uint8_t* r, int32_t x, int32_t y) {
    const uint32_t object = pig_graphic_object(exobj_icon_of(r));
    if (!object) return false;
    MemHandle block = rm_load_object(object);
    if (!block) return false;
    const Rect place = dobj_get_rect(r, EXDISP_OFF_PLACE), stored = dobj_get_rect(r, EXDISP_OFF_STORED);
    // Moves the point from screen into the graphic's own coordinates. With the placement's left at
    // 100 and the stored left at 20, x = 130 becomes 130 - 80 = 50, and the probe runs from 48 up
    // to but not including 53.
    const int32_t gx = x - (place.left - stored.left), gy = y - (place.top - stored.top);
    const Rect probe{gx - 2, gy - 2, gx + 3, gy + 3};
    const int hit = pig_hit_test(block, object >> 16, 0, 0, probe, 0);
    rm_unlock_object(object, 0);
    return hit == 13;
}

// A null message counts as outside, which lets callers use the message freely after this test. The
// right and bottom edges are exclusive.
bool point_in(const uint8_t* r, const DisplayMessage* m) {
    const Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    return m && m->x >= b.left && m->x < b.right && m->y >= b.top && m->y < b.bottom;
}

// Cuts a copy of the bounds to the screen area, so the record's own bounds stay whole; the offset
// picks the draw or the erase region.
void mark(uint8_t* r, int offset) {
    Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    scr_cut_to_area(&b);
    dobj_add_update(r, offset, b);
}

// Widens the bounds to cover the graphic as well as the members. Bounds of 10,10,50,50 with a
// placement of 0,20,40,90 become 0,10,50,90; empty bounds simply take the placement.
void unite_placement(uint8_t* r) {
    Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    const Rect place = dobj_get_rect(r, EXDISP_OFF_PLACE);
    if (rect_is_empty(b)) b = place;
    else pf::UnionRect(&b, &b, &place);
    dobj_put_rect(r, DOBJ_OFF_BOUNDS, b);
}

bool has_members(const uint8_t* r) {
    DisplayList list = grpobj_members(r);
    return list.block && list.used > 4;
}

// Compares all four coordinates at once: as soon as a member stretches the bounds past the
// graphic, the object no longer answers as opaque.
bool opaque_in_place(const uint8_t* r) {
    return mem_get_u32(r + EXDISP_OFF_OPAQUE) && (dobj_flags(r) & DOBJ_DRAWS) &&
           std::memcmp(r + DOBJ_OFF_BOUNDS, r + EXDISP_OFF_PLACE, 16) == 0;
}

}  // namespace

namespace {
ExdispSpriteMaker g_sprite_maker = nullptr;
}  // namespace

void exdisp_set_sprite_maker(ExdispSpriteMaker maker) { g_sprite_maker = maker; }

uint32_t exdisp_create_graphic_object(NodeId icon, uint16_t sub) {
    if (nd_get_type(icon) == ICON_SPRITE) return g_sprite_maker ? g_sprite_maker(icon, sub) : 0;
    // Worked out before the graphic is loaded, because the path with nothing to show needs it too.
    const int32_t layer = exdisp_layer_of(icon);
    const uint16_t content = clib_get_content_id(icon);
    const uint32_t object = content ? pig_graphic_object(icon) : 0;
    MemHandle block = object ? rm_load_object(object) : 0;
    if (!block) {
        // The last error is read only when there was an object to load; an icon without content is
        // not a failure and falls through to the erase-previous test.
        const int error = object ? rm_last_error() : 0;
        if (error) {
            ex_report_icon_error(icon, error);
            return 0;
        }
        // Nothing to show: only the icon's erase-previous option clears
        // the layers below, as it would before showing a graphic.
        if (sub == EXOBJ_SUB_MAIN && nd_get_prop(icon, EXDISP_PROP_ERASE_PREVIOUS)) exobj_erase_to_layer(layer);
        return 0;
    }
    Rect stored{};
    pig_get_bounds(block, object >> 16, &stored);
    Builder b;
    b.bounds = stored;
    const uint16_t member_flags = static_cast<uint16_t>(nd_get_prop(icon, EXDISP_PROP_MEMBER_FLAGS));
    // An unset property gives the default 0x12, while a set one is combined with 0x10, so 0x05
    // becomes 0x15. The raw value goes to the text members separately, where 0 still means not
    // set.
    b.flags = member_flags ? static_cast<uint16_t>(0x10 | member_flags) : 0x12;
    b.member_flags = member_flags;
    b.icon = icon;
    // The high word of the object id is the file number, passed on to the stream and hit-test
    // calls as well.
    b.file = static_cast<int>(object >> 16);
    PigStream s;
    int error = pig_open(block, object >> 16, &s);
    if (!error) {
        s.reader = &b;
        const PigTable table = member_table();
        error = pig_run(&s, &table, PIG_LIMIT);
        pig_close(&s, nullptr);
    }
    // Released before the error test, so success and failure both let go of the block.
    rm_unlock_object(object, 0);
    if (error) {
        // One failed record gives up the whole object: the members gathered so far are freed and
        // nothing is registered.
        dml_free(&b.members);
        ex_report_icon_error(icon, error);
        return 0;
    }
    uint8_t record[EXDISP_RECORD_SIZE] = {};
    dobj_init_record(record, EXDISP_RECORD_SIZE, 0, 0, b.bounds);
    grpobj_set_members(record, b.members);
    // Placement and stored bounds start equal, so the graphic first appears at its stored position
    // with an offset of 0. Later moves change only the placement, and the difference between the
    // two is the graphic's displacement.
    dobj_put_rect(record, EXDISP_OFF_PLACE, stored);
    dobj_put_rect(record, EXDISP_OFF_STORED, stored);
    mem_put_u32(record + EXDISP_OFF_OPAQUE, nd_get_prop(icon, EXDISP_PROP_OPAQUE) & 0xFFFF);
    const uint32_t id = exobj_create(record, EXDISP_HANDLER_GRAPHIC, icon, sub,
                                     static_cast<uint16_t>(exdisp_mode_of(icon, layer)), layer);
    // Without an object nobody else holds the member list, so it is freed here.
    if (!id) dml_free(&b.members);
    return id;
}

int exdisp_graphic_quiet(const uint8_t* r) { return has_members(r) ? 0 : 1; }

int32_t exdisp_graphic_proc(uint8_t* r, int code, DisplayMessage* m) {
    if (code > 47) return grpobj_proc(r, code, m);
    switch (code) {
    case 0: return draw(r, m);
    case 1:
        if (!point_in(r, m)) return 0;
        // Members are asked first, and the graphic is loaded for a hit test only when none of them
        // answered -1. Either way the hit is credited to this object.
        if (grpobj_proc(r, 1, m) == -1 || graphic_hit(r, m->x, m->y)) {
            m->argument = r;
            return 1;
        }
        return 0;
    case 7: mark(r, DOBJ_OFF_DRAW); return 0;
    case 8: mark(r, DOBJ_OFF_ERASE); return 0;
    case 11: {
        if (!m) return 0;
        exobj_move_only_bounds(r, code, m);
        Rect place = dobj_get_rect(r, EXDISP_OFF_SAVED_PLACE);
        // Starts from the placement saved by message 13 when there is one, otherwise from the
        // current placement.
        if (rect_is_empty(place)) place = dobj_get_rect(r, EXDISP_OFF_PLACE);
        // Must be read before the new rectangle is written into the bounds below, since the
        // placement is mapped from the old frame to the new one.
        const Rect from = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
        rect_map(&place, from, m->rect, m->word);
        dobj_put_rect(r, EXDISP_OFF_PLACE, place);
        grpobj_proc(r, 11, m);
        dobj_put_rect(r, DOBJ_OFF_BOUNDS, m->rect);
        // Comes last because the bounds were just set to the requested rectangle, which may not
        // cover the mapped placement.
        unite_placement(r);
        return 0;
    }
    case 12:
        // The member test has to come before the group handler gets the message, while the list
        // can still be examined.
        if (has_members(r)) extrig_remove_kind(exobj_icon_of(r), EXTRIG_KIND_DISPLAY);
        return grpobj_proc(r, code, m);
    case 13:
        std::memcpy(r + EXDISP_OFF_SAVED_PLACE, r + EXDISP_OFF_PLACE, 16);
        return grpobj_proc(r, code, m);
    case 21:
        grpobj_proc(r, 21, m);
        unite_placement(r);
        return 0;
    case 32: return opaque_in_place(r) ? 1 : 0;
    case 40: {
        if (!m || !m->dc) return 0;
        const uint32_t object = pig_graphic_object(exobj_icon_of(r));
        MemHandle block = object ? rm_load_object(object) : 0;
        if (!block) return 0;
        const Rect place = dobj_get_rect(r, EXDISP_OFF_PLACE), stored = dobj_get_rect(r, EXDISP_OFF_STORED);
        // Draws the stored graphic alone, without members or clipping, shifted by the distance
        // between its stored and its current position.
        const int error = pig_draw_stored(m->dc, block, object >> 16, object, place.left - stored.left,
                                          place.top - stored.top);
        rm_unlock_object(object, 0);
        if (error) ex_report_display_error(exobj_icon_of(r), error);
        return 0;
    }
    case 47:
        if (!m || m->word != 0 || !point_in(r, m)) return 0;
        // A member's hit leaves the message's result as the group handler set it; a hit on the
        // graphic itself stores all one bits instead.
        if (grpobj_proc(r, 1, m) == -1) return 1;
        if (graphic_hit(r, m->x, m->y)) {
            m->result = static_cast<uint32_t>(-1);
            return 1;
        }
        return 0;
    default: return grpobj_proc(r, code, m);
    }
}
