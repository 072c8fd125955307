// Group display objects and GroupMemberKindTable (see grpobj.h).
#include "present/grpobj.h"

#include <cstring>

#include "media/ole.h"
#include "present/scr.h"
#include "present/shapeobj.h"

using namespace pf;

namespace {

// Passes the messages a group record gets on to the records in its member list, and turns that
// list into its saved form and back. grpobj_proc chooses by code: send to the whole list, send
// until a member answers nonzero, or leave it to the default handler, before, after or instead.
// The list's header lives inside the group record, so helpers copy it out, lock and walk the
// block, then write the header back. Saving replaces handler ids by table indexes in a copy of the
// block; loading checks the framing and restores the ids before members are told to load.
enum : int {
    kDraw = 0, kHit = 1, kPress = 6, kMarkDraw = 7, kMarkErase = 8, kGiveErase = 9, kSetBounds = 11, kFree = 12,
    kForward = 17, kSkipped = 23, kGetBounds = 25, kCallback = 29, kPointHit = 47, kSave = 66, kLoad = 67,
};

constexpr uint8_t kOutOfMemory = 8;

// Line, rectangle, DLL-hosted object, ellipse, text object, OLE object,
// imported media.
constexpr uint32_t kKindTable[GRP_KIND_COUNT] = {DOBJ_HANDLER_LINE, DOBJ_HANDLER_RECT, DOBJ_HANDLER_DLL, DOBJ_HANDLER_ELLIPSE,
                                                 DOBJ_HANDLER_TEXT, DOBJ_HANDLER_OLE, DOBJ_HANDLER_MEDIA};

// The least length of each kind's record: a member read back shorter than
// its kind would be read past its end.
constexpr uint16_t kKindSize[GRP_KIND_COUNT] = {LINE_RECORD_SIZE, SHAPE_RECORD_SIZE, DOBJ_HEADER_SIZE,
                                                SHAPE_RECORD_SIZE, DOBJ_HEADER_SIZE, OLE_RECORD_SIZE,
                                                DOBJ_HEADER_SIZE};

bool deleted(const uint8_t* r) { return dobj_flags(r) & DOBJ_DELETED; }

// Calls `fn` on each member, first to last, until it answers nonzero; the
// list is locked meanwhile and its header written back after.
template <typename Fn>
int32_t each_member(uint8_t* r, Fn fn) {
    // The walk uses a copy of the header, and the copy is written back at the end; fn must not
    // replace this group's header itself, or that change is overwritten.
    DisplayList list = grpobj_members(r);
    if (!dml_lock(&list)) return 0;
    int32_t answer = 0;
    // The step is taken from the record just handled, so fn must leave that record in place.
    for (uint8_t* m = dml_first(&list); m && !answer; m = dml_next(m)) answer = fn(m);
    dml_unlock(&list);
    grpobj_set_members(r, list);
    return answer;
}

// Every member gets the message; nothing stops the walk.
void send_all(uint8_t* r, int code, DisplayMessage* m) {
    each_member(r, [&](uint8_t* member) {
        dobj_send(member, code, m);
        return 0;
    });
}

int32_t send_until(uint8_t* r, int code, DisplayMessage* m) {
    return each_member(r, [&](uint8_t* member) { return dobj_send(member, code, m); });
}

// A block without records still uses 4 bytes, the leading zero word and the terminator, so only
// more than 4 means there are members.
bool has_records(const uint8_t* r) {
    DisplayList list = grpobj_members(r);
    return list.block && list.used > 4;
}

// Asks the members for their bounds and joins them; an empty or inverted answer is left out.
// Members at 10,10-20,20 and 30,5-40,15 give 10,5-40,20, and a group without usable answers gets a
// zero rect.
void recompute_bounds(uint8_t* r) {
    Rect all{};
    bool any = false;
    each_member(r, [&](uint8_t* member) {
        DisplayMessage q;
        dobj_send(member, kGetBounds, &q);
        if (q.rect.right > q.rect.left && q.rect.bottom > q.rect.top) {
            if (!any) all = q.rect;
            else UnionRect(&all, &all, &q.rect);
            any = true;
        }
        return 0;
    });
    dobj_put_rect(r, DOBJ_OFF_BOUNDS, all);
}

// Each member's saved rect is mapped from the group's saved rect to the new one, not from its
// current bounds. The group's own bounds then come from what the members report, so they can
// differ from the rect asked for.
void set_rect(uint8_t* r, DisplayMessage* m) {
    const Rect frame = dobj_get_rect(r, DOBJ_OFF_SAVED);
    each_member(r, [&](uint8_t* member) {
        DisplayMessage q;
        q.rect = dobj_get_rect(member, DOBJ_OFF_SAVED);
        rect_map(&q.rect, frame, m->rect, 0);
        q.word = m->word;
        q.x = m->x;
        q.y = m->y;
        dobj_send(member, kSetBounds, &q);
        return 0;
    });
    recompute_bounds(r);
}

int32_t give_erase(uint8_t* r, DisplayMessage* m) {
    RectList region = static_cast<RectList>(dobj_default_proc(r, kGiveErase, m));
    if (!has_records(r)) return region;
    // The draw list gets its own copy of the region, because the region itself goes on into
    // dobj_collect_erase and back to the caller.
    mem_put_u16(r + DOBJ_OFF_DRAW, rl_concat(rl_copy(region), mem_get_u16(r + DOBJ_OFF_DRAW)));
    DisplayList list = grpobj_members(r);
    region = dobj_collect_erase(&list, 0x0E, region);
    grpobj_set_members(r, list);
    return region;
}

// A message to each member about its own saved data, with the io
// callback and its argument as the group got them.
void members_io(uint8_t* r, int code, const DisplayMessage* m) {
    each_member(r, [&](uint8_t* member) {
        DisplayMessage q;
        q.io = m->io;
        q.argument = m->argument;
        dobj_send(member, code, &q);
        return 0;
    });
}

// Writes the block first and the members' own data after it, the order in which load_members reads
// them. Ids are changed in a copy, so the live members keep working handlers. A group without a
// block writes nothing; a failed copy is reported in the message's word and the members are not
// asked to save.
void save_members(uint8_t* r, DisplayMessage* m) {
    DisplayList list = grpobj_members(r);
    if (!list.block) return;
    const uint8_t* base = dml_lock(&list);
    const MemHandle copy = base ? mem_alloc_copy(base, static_cast<int32_t>(list.used)) : 0;
    dml_unlock(&list);
    if (!copy) {
        m->word = kOutOfMemory;
        return;
    }
    DisplayList saved{copy, nullptr, list.used, 0};
    dml_lock(&saved);
    for (uint8_t* p = dml_first(&saved); p; p = dml_next(p))
        mem_put_u32(p + DOBJ_OFF_HANDLER, static_cast<uint32_t>(grpobj_kind_index(mem_get_u32(p + DOBJ_OFF_HANDLER))));
    dml_unlock(&saved);
    // The copy is freed right after this call, so the callback must be finished with the handle
    // when it returns.
    if (m->io) reinterpret_cast<DobjIo>(m->io)(copy, 1, m->argument, dml_rec_id(r));
    mem_free(copy);
    members_io(r, kSave, m);
}

// The block read back replaces the saved handle, which belonged to
// another run: it is never freed or read.
void load_members(uint8_t* r, DisplayMessage* m) {
    // Remembered before the header is cleared: reading no block is correct for a group saved
    // without one, but a failure when the saved header named one.
    const bool had = grpobj_members(r).block != 0;
    // Cleared first, so that an early return leaves an empty group and not a foreign handle.
    grpobj_set_members(r, DisplayList{});
    const MemHandle block = m->io ? reinterpret_cast<DobjIo>(m->io)(0, 1, m->argument, dml_rec_id(r)) : 0;
    const int32_t size = block ? mem_get_size(block) : 0;
    const uint8_t* base = block ? static_cast<const uint8_t*>(mem_lock(block)) : nullptr;
    // The block's whole size counts as used, so the terminator must be its last word.
    const bool sound = base && grpobj_check_block(base, static_cast<uint32_t>(size), static_cast<uint32_t>(size));
    if (base) mem_unlock(block);
    if (!sound) {
        if (block) mem_free(block);
        if (had || block) m->word = kOutOfMemory;
        return;
    }
    DisplayList list{block, nullptr, static_cast<uint32_t>(size), 0};
    dml_lock(&list);
    for (uint8_t* p = dml_first(&list); p; p = dml_next(p)) {
        const uint32_t index = mem_get_u32(p + DOBJ_OFF_HANDLER);
        // The index is range-checked before it is used in kKindSize. A bad record stays in the
        // block, since the framing depends on it, but is marked deleted and given the default
        // handler.
        const bool bad = index >= GRP_KIND_COUNT || dml_rec_length(p) < kKindSize[index];
        mem_put_u32(p + DOBJ_OFF_HANDLER, bad ? DOBJ_HANDLER_DEFAULT : grpobj_kind_handler(static_cast<int>(index)));
        if (bad) dobj_set_flags(p, static_cast<uint16_t>(dobj_flags(p) | DOBJ_DELETED));
        mem_put_u16(p + DOBJ_OFF_DRAW, 0);
        mem_put_u16(p + DOBJ_OFF_ERASE, 0);
        mem_put_u16(p + DOBJ_OFF_RESERVED, 0);
    }
    dml_unlock(&list);
    grpobj_set_members(r, list);
    // Comes last because members_io finds the members through the header just stored and reaches
    // them by their restored handlers.
    members_io(r, kLoad, m);
}

}  // namespace

DisplayList grpobj_members(const uint8_t* r) {
    DisplayList list;
    dml_read_header(r + GRP_OFF_MEMBERS, &list);
    return list;
}

void grpobj_set_members(uint8_t* r, const DisplayList& list) { dml_write_header(list, r + GRP_OFF_MEMBERS); }

void grpobj_init(uint8_t* out, const Rect& bounds, uint16_t flags) {
    dobj_init_record(out, GRP_RECORD_SIZE, DOBJ_HANDLER_GROUP, flags, bounds);
    grpobj_set_members(out, DisplayList{});
}

uint32_t grpobj_kind_handler(int index) {
    if (index < 0 || index >= GRP_KIND_COUNT || !kKindTable[index]) return DOBJ_HANDLER_DEFAULT;
    return kKindTable[index];
}

int grpobj_kind_index(uint32_t handler_id) {
    for (int i = 0; i < GRP_KIND_COUNT; ++i)
        if (kKindTable[i] && kKindTable[i] == handler_id) return i;
    return 0;
}

// Example with one 50-byte record: zero word at 0, record at 2, trailing length at 52, terminator
// at 54, used 56. The walk reads 50 at 2, finds the same 50 at 52, moves to 54, reads 0 and
// accepts because 54 + 2 is 56.
int grpobj_check_block(const uint8_t* base, uint32_t size, uint32_t used) {
    if (used < 4 || used > size || (used & 1) || mem_get_u16(base) != 0) return 0;
    uint32_t at = 2;
    for (;;) {
        if (at + 2 > used) return 0;
        const uint32_t n = mem_get_u16(base + at);
        if (n == 0) return at + 2 == used;   // the terminator ends the block
        // Checked before the trailing copy is read, and summed in 64 bits so that a large offset
        // cannot wrap.
        if ((n & 1) || n < DOBJ_HEADER_SIZE || uint64_t{at} + n + 2 > used) return 0;
        if (mem_get_u16(base + at + n) != n) return 0;
        at += n + 2;
    }
}

int32_t grpobj_proc(uint8_t* r, int code, DisplayMessage* m) {
    DisplayMessage blank;
    // The cases below read fields of the message, so a null one is replaced by a blank.
    if (!m) m = &blank;
    switch (code) {
    case kDraw: {
        // Members draw with their group at whatever level it is painted:
        // they keep the level bits they were built with (2 unless the
        // icon gives others).
        DisplayList list = grpobj_members(r);
        // Most groups have no member block (a Display icon's shapes and
        // bitmaps are drawn from its graphic): the pass would give the
        // draw list back as it is.
        if (!list.block) return mem_get_u16(r + DOBJ_OFF_DRAW);
        const RectList region =
            dobj_draw_pass(&list, static_cast<uint16_t>(m->word ? 0x0E : 0), mem_get_u16(r + DOBJ_OFF_DRAW), m->dc);
        grpobj_set_members(r, list);
        return region;
    }
    case kHit:
    case kPress: return deleted(r) ? 0 : send_until(r, code, m);
    case kMarkDraw:
    case kMarkErase:
        // A quiet or deleted group neither tells its members nor asks for a repaint.
        if (dobj_flags(r) & (DOBJ_DELETED | GRP_FLAG_QUIET)) return 0;
        send_all(r, code, m);
        scr_set_repaint_pending();
        return 0;
    case kGiveErase: return give_erase(r, m);
    case kSetBounds:
        if (!deleted(r)) set_rect(r, m);
        return 0;
    case kFree: {
        // Members are told while their records still exist; freeing the block first would leave
        // nothing to send to.
        send_all(r, kFree, m);
        DisplayList list = grpobj_members(r);
        dml_free(&list);
        grpobj_set_members(r, list);
        return dobj_default_proc(r, code, m);
    }
    case kForward:
        // The group's own default answer goes first, and a nonzero answer from a member is reduced
        // to 1, unlike kCallback, which returns it unchanged.
        if (dobj_default_proc(r, code, m)) return 1;
        return send_until(r, code, m) ? 1 : 0;
    case 20:
    case 21:
        if (!deleted(r)) {
            // The members act first, since the bounds are recomputed from what they answer
            // afterwards.
            send_all(r, code, m);
            recompute_bounds(r);
        }
        return dobj_default_proc(r, code, m);
    case kSkipped:
        // Sent to the members even when the group is deleted, unlike the codes listed further
        // down.
        send_all(r, code, m);
        return dobj_default_proc(r, code, m);
    case kCallback: {
        const int32_t answer = dobj_default_proc(r, code, m);
        return answer ? answer : send_until(r, code, m);
    }
    case kPointHit: return (m->word != 0 || deleted(r)) ? 0 : send_until(r, code, m);
    case 3: case 4: case 13: case 14: case 18: case 19: case 22: case 24: case 26: case 27: case 38: case 39:
    case 48: case 54: case 55: case 56: case 77:
        // A deleted group keeps these from its members, but the default handler still sees them.
        if (!deleted(r)) send_all(r, code, m);
        return dobj_default_proc(r, code, m);
    case kSave:
        save_members(r, m);
        return 0;
    case kLoad:
        load_members(r, m);
        return 0;
    default: return dobj_default_proc(r, code, m);
    }
}
