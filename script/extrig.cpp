// Event triggers: the list of trigger records, its walk, registration,
// removal and compaction, and each trigger's value and flags.
#include "script/extrig.h"

#include <cstring>
#include <vector>

#include "script/exstate.h"
#include "script/extask.h"
#include "script/extrigint.h"
#include "script/exvars.h"
#include "store/clib.h"

namespace {

// Bit n is set when a trigger lists event code n. extrig_add ORs new bits in; they are cleared by
// trig_rebuild_mask or by freeing the list, not by trig_remove_at itself.
uint32_t g_mask = 0;
ExtrigChangeRecorder g_recorder = nullptr;
TrigList g_list;

// Event codes whose first word names an icon of the trigger's file.
bool names_icon(int code) {
    switch (code) {
    case 2: case 4: case 5: case 13: case 16: case 21: case 22: case 24: case 25:
        return true;
    default:
        return false;
    }
}

// The end record has a normal length and header, so trig_read can read it like the others and
// walks stop on its kind.
void put_end_record(uint8_t* p) {
    std::memset(p, 0, EXTRIG_RECORD_SIZE);
    mem_put_u16(p + TR_LENGTH, EXTRIG_RECORD_SIZE);
    mem_put_u32(p + TR_KIND, EXTRIG_KIND_END);
}

}  // namespace

// ---- the combined mask and the changed-variable notice ---------------------------

uint32_t extrig_get_mask() { return g_mask; }
void extrig_set_mask(uint32_t mask) { g_mask = mask; }

void extrig_set_change_recorder(ExtrigChangeRecorder recorder) { g_recorder = recorder; }

// The pass waits on the marked flag, so a recorded change raises it too:
// otherwise a trigger on a variable would wait for some unrelated mark.
void extrig_note_variable_changed(uint32_t scope_icon, uint16_t variable_id) {
    // With no trigger listing the variable event, the change is neither recorded nor marked.
    if (!(g_mask & (1u << EXTRIG_EVENT_VARIABLE))) return;
    if (g_recorder) g_recorder(scope_icon, variable_id);
    g_list.marked = true;
}

// ---- the list ----------------------------------------------------------------------

TrigList& trig_list() { return g_list; }

// Holds the block locked for one scope; p is null when there is no block or the lock fails. The
// handle is copied so that the destructor unlocks the block it locked. Code outside such a scope
// refers to records by offset, since the block is moveable.
TrigLock::TrigLock() : p(nullptr), block_(g_list.block) {
    if (block_) p = static_cast<uint8_t*>(mem_lock(block_));
}
TrigLock::~TrigLock() {
    if (p) mem_unlock(block_);
}

bool trig_is_live(int32_t kind) { return kind != EXTRIG_KIND_FREE && kind != EXTRIG_KIND_END; }

bool trig_read(int32_t at, TrigHeader* out) {
    // Rejects the -1 that trig_find returns for no match, so callers may pass its result straight
    // in.
    if (at < 0 || at + EXTRIG_RECORD_SIZE > g_list.used) return false;
    TrigLock l;
    if (!l.p) return false;
    const uint8_t* r = l.p + at;
    out->length = mem_get_u16(r + TR_LENGTH);
    out->kind = static_cast<int32_t>(mem_get_u32(r + TR_KIND));
    out->expr = mem_get_u32(r + TR_EXPR);
    out->property = static_cast<int16_t>(mem_get_u16(r + TR_PROPERTY));
    out->flags = mem_get_u16(r + TR_FLAGS);
    out->data = static_cast<int32_t>(mem_get_u32(r + TR_DATA));
    out->icon = mem_get_u32(r + TR_ICON);
    out->period = static_cast<int32_t>(mem_get_u32(r + TR_PERIOD));
    out->mask = mem_get_u32(r + TR_MASK);
    // A length of at least one record guarantees that a walk advances, and the second test keeps
    // the record within the used bytes. On a false result out may already be filled and must not
    // be used.
    return out->length >= EXTRIG_RECORD_SIZE && at + out->length <= g_list.used;
}

void trig_put_flags(int32_t at, uint16_t flags) {
    if (at < 0 || at + EXTRIG_RECORD_SIZE > g_list.used) return;
    TrigLock l;
    if (l.p) mem_put_u16(l.p + at + TR_FLAGS, flags);
}

// The raised depth holds off extrig_compact, so offsets stay valid while visitors run. A visitor
// may remove its own record: removal leaves the length in place, and the step uses the length read
// before the visit. A record appended during the walk takes the old end position and is visited
// too.
void trig_walk(TrigVisit visit, void* argument) {
    ++g_list.depth;
    int32_t at = 0;
    TrigHeader h;
    while (trig_read(at, &h) && h.kind != EXTRIG_KIND_END) {
        if (visit(at, argument)) break;
        at += h.length;
    }
    --g_list.depth;
}

namespace {

struct FindArg {
    // With by_data false, data is ignored and the first live record of the icon and property
    // matches.
    uint32_t icon;
    int property;
    bool by_data;
    int32_t data;
    int32_t found;
};

bool find_visit(int32_t at, void* argument) {
    auto* f = static_cast<FindArg*>(argument);
    TrigHeader h;
    if (!trig_read(at, &h) || !trig_is_live(h.kind)) return false;
    if (h.icon != f->icon || h.property != f->property || (f->by_data && h.data != f->data)) return false;
    f->found = at;
    return true;
}

int32_t find_record(uint32_t icon, int property, bool by_data, int32_t data) {
    FindArg f{icon, property, by_data, data, -1};
    trig_walk(find_visit, &f);
    return f.found;
}

}  // namespace

// Several records can share an icon and property and differ in data. The value and flag functions
// below go through here, so they act on the first of them.
int32_t trig_find(uint32_t icon, int property) { return find_record(icon, property, false, 0); }

// Makes room for extra bytes beyond the used ones. Growth adds TR_GROWTH on top, and the limit is
// tested with that slack included, so a request can fail slightly before need itself reaches
// EXTRIG_MAX_BYTES. Call it with no TrigLock held, because the block may move.
bool trig_reserve(int32_t extra) {
    int32_t need = g_list.used + extra;
    if (!g_list.block) return false;
    if (need <= g_list.allocated) return true;
    int32_t size = need + TR_GROWTH;
    if (size > EXTRIG_MAX_BYTES || !mem_realloc(g_list.block, size, MEM_MOVEABLE)) return false;
    g_list.allocated = size;
    return true;
}

// ---- removal ---------------------------------------------------------------------------

void trig_drop_value(int32_t at) {
    // The value is taken out of the record and its flag cleared under the lock, and it is freed
    // only after the lock has ended. The record therefore never shows a value whose storage is
    // gone.
    ScriptValue old;
    {
        TrigLock l;
        if (!l.p || at + EXTRIG_RECORD_SIZE > g_list.used) return;
        uint8_t* r = l.p + at;
        uint16_t flags = mem_get_u16(r + TR_FLAGS);
        if (!(flags & EXTRIG_FLAG_HAS_VALUE)) return;
        std::memcpy(old.bytes, r + TR_VALUE, sizeof old.bytes);
        std::memset(r + TR_VALUE, 0, sizeof old.bytes);
        mem_put_u16(r + TR_FLAGS, flags & ~EXTRIG_FLAG_HAS_VALUE);
    }
    ev_value_free(&old);
}

namespace {

struct WatchArg {
    uint32_t icon;
    bool watched;
};

// Some live record lists event 16 for the icon.
bool watch_visit(int32_t at, void* argument) {
    auto* w = static_cast<WatchArg*>(argument);
    TrigHeader h;
    // The mask is tested first, so the entries are scanned only for records that list the event at
    // all.
    if (!trig_read(at, &h) || !trig_is_live(h.kind) || !(h.mask & (1u << EXTRIG_EVENT_WATCHED))) return false;
    TrigLock l;
    if (!l.p) return false;
    // Entries run from TR_ENTRIES to the record's end. Each starts with a 16-bit code, followed by
    // two 32-bit words at +2 and +6.
    for (int32_t e = at + TR_ENTRIES; e + EXTRIG_ENTRY_SIZE <= at + h.length; e += EXTRIG_ENTRY_SIZE)
        if (mem_get_u16(l.p + e) == EXTRIG_EVENT_WATCHED && mem_get_u32(l.p + e + 2) == w->icon) {
            w->watched = true;
            return true;
        }
    return false;
}

void set_watched(uint32_t icon, bool on) {
    // The word is read and written back so that its other bits survive.
    uint16_t word = exdata_get_word2(icon);
    exdata_set_word2(icon, on ? word | EXTRIG_WATCHED_BIT : word & ~EXTRIG_WATCHED_BIT);
}

// The icons that the record's event-16 entries name.
std::vector<uint32_t> watched_icons(int32_t at, const TrigHeader& h) {
    // Returns a copy, which lets the caller walk the list and change icons without holding the
    // lock.
    std::vector<uint32_t> icons;
    TrigLock l;
    if (!l.p) return icons;
    for (int32_t e = at + TR_ENTRIES; e + EXTRIG_ENTRY_SIZE <= at + h.length; e += EXTRIG_ENTRY_SIZE)
        if (mem_get_u16(l.p + e) == EXTRIG_EVENT_WATCHED) icons.push_back(mem_get_u32(l.p + e + 2));
    return icons;
}

}  // namespace

// Turns the record into a free one in place: its bytes stay until extrig_compact, and its length
// stays valid for walks. The combined mask is not updated here, so callers rebuild or clear it
// when they have finished removing.
void trig_remove_at(int32_t at) {
    TrigHeader h;
    if (!trig_read(at, &h) || !trig_is_live(h.kind)) return;
    g_list.dirty = true;
    trig_drop_value(at);
    {
        TrigLock l;
        if (!l.p) return;
        mem_put_u32(l.p + at + TR_KIND, EXTRIG_KIND_FREE);
        uint16_t flags = mem_get_u16(l.p + at + TR_FLAGS);
        mem_put_u16(l.p + at + TR_FLAGS, flags & ~(EXTRIG_FLAG_HAS_VALUE | EXTRIG_FLAG_MARKED));
    }
    if (!(h.mask & (1u << EXTRIG_EVENT_WATCHED))) return;
    for (uint32_t icon : watched_icons(at, h)) {
        // An icon named by an entry may no longer exist, and then has no bit to clear.
        if (!nd_is_valid(icon)) continue;
        WatchArg w{icon, false};
        trig_walk(watch_visit, &w);
        // The record is already free and does not count in this walk. If two triggers watch an
        // icon, removing the first leaves the bit set, and removing the second clears it.
        if (!w.watched) set_watched(icon, false);
    }
}

namespace {

bool mask_visit(int32_t at, void* argument) {
    TrigHeader h;
    if (trig_read(at, &h) && trig_is_live(h.kind)) *static_cast<uint32_t*>(argument) |= h.mask;
    return false;
}

struct RemoveArg {
    uint32_t icon;
    bool by_kind;
    int32_t value;   // the kind or the property id
};

bool remove_visit(int32_t at, void* argument) {
    auto* r = static_cast<RemoveArg*>(argument);
    TrigHeader h;
    if (!trig_read(at, &h) || !trig_is_live(h.kind) || h.icon != r->icon) return false;
    if ((r->by_kind ? h.kind : h.property) == r->value) trig_remove_at(at);
    // Goes on after a match, so records differing only in data are all removed. Nothing moves
    // meanwhile, because the walk holds the depth up.
    return false;
}

void remove_matching(uint32_t icon, bool by_kind, int32_t value) {
    RemoveArg r{icon, by_kind, value};
    trig_walk(remove_visit, &r);
    trig_rebuild_mask();
}

}  // namespace

// An OR cannot be undone bit by bit, so the mask is computed afresh from the live records. With
// masks 6 and 2, removing the first must give 2, since the other trigger still needs that bit.
void trig_rebuild_mask() {
    uint32_t mask = 0;
    trig_walk(mask_visit, &mask);
    g_mask = mask;
}

void extrig_remove_kind(NodeId icon, int32_t kind) { remove_matching(icon, true, kind); }
void extrig_remove_property(NodeId icon, int property) { remove_matching(icon, false, property); }

void extrig_compact() {
    // During a walk the visitors hold offsets, which moving records would invalidate.
    if (g_list.depth > 0 || !g_list.block) return;
    TrigLock l;
    if (!l.p) return;
    int32_t at = 0, out = 0;
    while (at + EXTRIG_RECORD_SIZE <= g_list.used) {
        int32_t length = mem_get_u16(l.p + at + TR_LENGTH);
        int32_t kind = static_cast<int32_t>(mem_get_u32(l.p + at + TR_KIND));
        if (length < EXTRIG_RECORD_SIZE || at + length > g_list.used) break;
        if (kind != EXTRIG_KIND_FREE) {
            // Kept records slide down over the freed ones. With lengths 200 live, 150 free and 180
            // live, the third moves from 350 to 200. Source and target can overlap, which is why
            // this is memmove.
            if (out != at) std::memmove(l.p + out, l.p + at, static_cast<size_t>(length));
            out += length;
        }
        // Tested after the copy, so the end record has moved along and still closes the list.
        if (kind == EXTRIG_KIND_END) break;
        at += length;
    }
    g_list.used = out;
    g_list.dirty = false;
}

void trig_free_list() {
    if (g_list.block) {
        ++g_list.depth;   // removal only: nothing moves
        int32_t at = 0;
        TrigHeader h;
        while (trig_read(at, &h) && h.kind != EXTRIG_KIND_END) {
            // Going through trig_remove_at releases each value and clears the watched bits of
            // icons, which freeing the block alone would not do.
            trig_remove_at(at);
            at += h.length;
        }
        --g_list.depth;
        mem_free(g_list.block);
    }
    uint32_t generation = g_list.generation + 1;
    // An enclosing walk will still decrement the depth when it returns. Resetting it to 0 here
    // would take it to -1.
    int depth = g_list.depth;
    g_list = TrigList{};
    g_list.generation = generation;
    g_list.depth = depth;
    g_mask = 0;
}

// A new list: the end record alone.
bool trig_new_list() {
    // The old list goes first, so after a failed allocation there is no list at all and extrig_add
    // answers 0.
    trig_free_list();
    MemHandle block = mem_alloc(TR_INITIAL_BYTES, MEM_MOVEABLE | MEM_ZEROINIT);
    auto* p = block ? static_cast<uint8_t*>(mem_lock(block)) : nullptr;
    if (!p) {
        if (block) mem_free(block);
        return false;
    }
    std::memset(p, 0, TR_INITIAL_BYTES);
    put_end_record(p);
    mem_unlock(block);
    g_list.block = block;
    g_list.used = EXTRIG_RECORD_SIZE;
    g_list.allocated = TR_INITIAL_BYTES;
    return true;
}

// ---- registration ----------------------------------------------------------------------

namespace {

// Icon words get the file in their high half; variable ids of a library's
// expression are rebound to the trigger's file.
void fix_entries(int32_t at, int32_t length, NodeId expr, NodeId icon) {
    // Gathers the watched icons while the block is locked; their bits are set after the lock has
    // ended.
    std::vector<uint32_t> watch;
    {
        TrigLock l;
        if (!l.p) return;
        for (int32_t e = at + TR_ENTRIES; e + EXTRIG_ENTRY_SIZE <= at + length; e += EXTRIG_ENTRY_SIZE) {
            uint8_t* p = l.p + e;
            uint16_t code = mem_get_u16(p);
            uint32_t first = mem_get_u32(p + 2), second = mem_get_u32(p + 6);
            if (code == EXTRIG_EVENT_VARIABLE) {
                mem_put_u32(p + 6, (second & 0xFFFF) | (static_cast<uint32_t>(nd_file_of(expr)) << 16));
                // When the icon holds its own expression, both are in the same file and the id is
                // already right.
                if (expr != icon) {
                    int id = static_cast<int>(first);
                    exvar_translate_variable(nd_file_of(expr), id, nd_file_of(icon), &id);
                    mem_put_u32(p + 2, static_cast<uint32_t>(id));
                }
            } else if (names_icon(code) && first) {
                // Keeps the low half and replaces the high one: in file 3, 0x00050012 becomes
                // 0x00030012.
                first = (first & 0xFFFF) | (static_cast<uint32_t>(nd_file_of(icon)) << 16);
                mem_put_u32(p + 2, first);
                if (code == EXTRIG_EVENT_WATCHED) watch.push_back(first);
            }
        }
    }
    for (uint32_t w : watch) set_watched(w, true);
}

// Writes the record over the end record and the end record after it.
void append_record(const TrigHeader& h, const uint8_t* entries, int32_t entry_bytes) {
    TrigLock l;
    if (!l.p) return;
    // Needs h.length free bytes beyond the used ones, which trig_reserve must have provided. The
    // new record starts where the end record was, and the new end record finishes at at + h.length
    // + EXTRIG_RECORD_SIZE, which is used + h.length.
    int32_t at = g_list.used - EXTRIG_RECORD_SIZE;
    put_end_record(l.p + at + h.length);
    uint8_t* r = l.p + at;
    // Also clears the value area, so a new record starts without a value.
    std::memset(r, 0, EXTRIG_RECORD_SIZE);
    mem_put_u16(r + TR_LENGTH, static_cast<uint16_t>(h.length));
    mem_put_u32(r + TR_KIND, static_cast<uint32_t>(h.kind));
    mem_put_u32(r + TR_EXPR, h.expr);
    mem_put_u16(r + TR_PROPERTY, static_cast<uint16_t>(h.property));
    mem_put_u16(r + TR_FLAGS, h.flags);
    mem_put_u32(r + TR_DATA, static_cast<uint32_t>(h.data));
    mem_put_u32(r + TR_ICON, h.icon);
    mem_put_u32(r + TR_PERIOD, static_cast<uint32_t>(h.period));
    mem_put_u32(r + TR_MASK, h.mask);
    if (entry_bytes) std::memcpy(r + TR_ENTRIES, entries, static_cast<size_t>(entry_bytes));
    g_list.used += h.length;
}

// The trigger attribute of the expression icon: {unused, period, mask,
// entries}.  Empty when missing or not whole entries.
std::vector<uint8_t> read_attribute(NodeId expr, int property) {
    // The attribute's tag follows from the property: 1500 gives 3500.
    uint16_t tag = static_cast<uint16_t>(property + EXTRIG_ATTR_OFFSET);
    uint16_t length = 0;
    uint8_t* a = nd_lock_attr(expr, tag, &length);
    if (!a) return {};
    std::vector<uint8_t> bytes;
    // An attribute with a header and no entries passes; a partial entry at the end rejects it
    // whole.
    if (length >= EXTRIG_ATTR_HEADER && (length - EXTRIG_ATTR_HEADER) % EXTRIG_ENTRY_SIZE == 0)
        bytes.assign(a, a + length);
    nd_unlock_attr(expr, tag, 0, a);
    return bytes;
}

}  // namespace

int extrig_add(int32_t kind, NodeId icon, int property, uint16_t flags, int32_t data) {
    // Trigger attributes are 3000-4999: properties 1000-2999.
    if (!g_list.block || property < 1000 || property > 2999 || !nd_is_valid(icon)) return 0;
    NodeId expr = clib_resolve_for_property(icon, static_cast<uint32_t>(property));
    if (!expr || !nd_is_valid(expr)) return 0;
    std::vector<uint8_t> attr = read_attribute(expr, property);
    if (attr.empty()) return 0;
    // A trigger with the same icon, property and data counts as added. Its kind and flags are not
    // changed to the new ones.
    if (find_record(icon, property, true, data) >= 0) return 1;
    TrigHeader h;
    // The record carries the attribute's entries behind its own header, so the attribute header's
    // size is swapped for the record header's.
    h.length = static_cast<int32_t>(attr.size()) + EXTRIG_RECORD_SIZE - EXTRIG_ATTR_HEADER;
    h.kind = kind;
    h.expr = expr;
    h.property = property;
    // The low four bits are kept for the list's own use, here and in extrig_set_flags. A caller's
    // 0x1235 is stored as 0x1230.
    h.flags = flags & 0xFFF0;
    h.data = data;
    h.icon = icon;
    h.period = static_cast<int32_t>(mem_get_u32(attr.data() + 4));
    h.mask = mem_get_u32(attr.data() + 8);
    // Must come before the append offset is taken, because compaction moves the end record. Inside
    // a walk it is skipped and the freed space stays for now.
    if (g_list.depth == 0 && g_list.dirty) extrig_compact();
    if (!trig_reserve(h.length)) return 0;
    int32_t at = g_list.used - EXTRIG_RECORD_SIZE;
    append_record(h, attr.data() + EXTRIG_ATTR_HEADER, static_cast<int32_t>(attr.size()) - EXTRIG_ATTR_HEADER);
    g_mask |= h.mask;
    // Works on the record in the list, so the expression's attribute keeps its original ids.
    fix_entries(at, h.length, expr, icon);
    // Tasks are told apart by icon and property but not by data, so triggers that differ only in
    // data share one task with the period it was first given.
    if (h.period) extask_add(EXTASK_TRIGGER, static_cast<int32_t>(icon), property, h.period);
    return 1;
}

// ---- each trigger's value and flags -------------------------------------------------------

int extrig_get_value(NodeId icon, int property, ScriptValue* out) {
    // Cleared first, so the caller has an empty value whenever 0 is returned.
    ev_value_clear(out);
    int32_t at = trig_find(icon, property);
    if (at < 0) return 0;
    TrigLock l;
    if (!l.p || !(mem_get_u16(l.p + at + TR_FLAGS) & EXTRIG_FLAG_HAS_VALUE)) return 0;
    // The record keeps its flag and stays the owner; out is a copy of the bytes, and the caller
    // must not free it.
    std::memcpy(out->bytes, l.p + at + TR_VALUE, sizeof out->bytes);
    return 1;
}

// Without a record the value has no owner and is released here.
void extrig_set_value(NodeId icon, int property, const ScriptValue* value) {
    // The caller gives the value up: it ends in the record or is freed when no record matches.
    ScriptValue v = *value;
    int32_t at = trig_find(icon, property);
    if (at < 0) {
        ev_value_free(&v);
        return;
    }
    {
        // The value the record already holds stays; releasing it first
        // would leave the record holding freed storage.
        TrigLock l;
        if (l.p && (mem_get_u16(l.p + at + TR_FLAGS) & EXTRIG_FLAG_HAS_VALUE) &&
            std::memcmp(l.p + at + TR_VALUE, v.bytes, sizeof v.bytes) == 0)
            return;
    }
    // Takes its own lock and frees the old value, so it runs between the two lock scopes.
    trig_drop_value(at);
    TrigLock l;
    if (!l.p) return;
    std::memcpy(l.p + at + TR_VALUE, v.bytes, sizeof v.bytes);
    mem_put_u16(l.p + at + TR_FLAGS, mem_get_u16(l.p + at + TR_FLAGS) | EXTRIG_FLAG_HAS_VALUE);
}

uint16_t extrig_get_flags(NodeId icon, int property) {
    TrigHeader h;
    // 0 can mean either no record or a record with no flags set.
    return trig_read(trig_find(icon, property), &h) ? h.flags : 0;
}

void extrig_set_flags(NodeId icon, int property, uint16_t flags) {
    int32_t at = trig_find(icon, property);
    TrigHeader h;
    // Only the upper twelve bits come from the caller: stored 0x0013 with a new 0x00F5 gives
    // 0x00F3.
    if (trig_read(at, &h)) trig_put_flags(at, static_cast<uint16_t>((h.flags & 0x000F) | (flags & 0xFFF0)));
}

void extrig_mark(NodeId icon, int property) {
    int32_t at = trig_find(icon, property);
    TrigHeader h;
    if (!trig_read(at, &h)) return;
    trig_put_flags(at, h.flags | EXTRIG_FLAG_MARKED);
    // The record's flag says which trigger is marked; the list's flag tells the pass that there is
    // something to look at.
    g_list.marked = true;
}

namespace {

bool count_visit(int32_t at, void* argument) {
    TrigHeader h;
    if (trig_read(at, &h) && trig_is_live(h.kind)) ++*static_cast<int*>(argument);
    return false;
}

}  // namespace

int extrig_count_live() {
    int n = 0;
    trig_walk(count_visit, &n);
    return n;
}
// Includes the end record, and freed records until the next compaction, so it does not shrink at
// once when triggers are removed.
int32_t extrig_bytes_used() { return g_list.used; }
int32_t extrig_bytes_allocated() { return g_list.allocated; }
