// The interpreter's instruction loop over a decoded program (evdec.h).
// Each handler does its instruction (or its fused run) directly when the
// values are plain (numbers, symbols, references, variables of the running
// icon) and there is room on the stack; anything else goes to the general
// opcode code (evstep.cpp), one stored instruction at a time, so both paths
// give the same values, errors and stack.
//
// The presentation window and the run's suspension can change only inside
// code the run calls (functions, the variable store), so they are checked
// after every instruction that calls out, and on every jump backwards, so
// that a probe that counts its calls still sees each pass of a loop.  The
// error word is checked after every instruction that may set it.
//
// Variables that only the run's own assignments can change between two of
// its instructions are read from the store once and then kept in a small
// per-run cache until the run calls out (see ReadCache below).
#include <bit>
#include <climits>
#include <cstring>

#include "script/evdec.h"
#include "script/evlock.h"
#include "script/evname.h"
#include "script/evrun.h"
#include "script/evrunint.h"
#include "script/evsf.h"
#include "script/exarray.h"
#include "script/exvar.h"
#include "script/list.h"
#include "shell/wbs.h"

namespace {

inline bool owns_nothing(const ScriptValue* v) {
    uint8_t t = v->bytes[1];
    return t == EV_INT || t == EV_REAL || t == EV_SYMBOL || t == EV_REF ||
           (t == EV_STRING && v->bytes[2] != EV_TEXT_BLOCK);
}

// Values pushed as they are lent: nothing to copy.
inline bool plain_value(const ScriptValue* v) {
    uint8_t t = v->bytes[1];
    return t == EV_INT || t == EV_REAL || t == EV_SYMBOL || t == EV_REF;
}

inline bool is_int(const ScriptValue* v) { return v->bytes[1] == EV_INT; }
inline int32_t int_of(const ScriptValue* v) { return static_cast<int32_t>(mem_get_u32(v->bytes + 2)); }

// A whole value written with one 16-byte store, so that the next copy of
// the slot (a 16-byte load) is served from the store buffer.
using Words = uint64_t __attribute__((vector_size(16)));
static_assert(std::endian::native == std::endian::little, "value words are laid out little-endian");

inline void put_words(ScriptValue* v, uint64_t low, uint64_t high) {
    Words w = {low, high};
    std::memcpy(v->bytes, &w, sizeof w);
}

inline void put_int(ScriptValue* v, int32_t i) {
    put_words(v, uint64_t{EV_INT} << 8 | uint64_t{static_cast<uint32_t>(i)} << 16, 0);
}

inline void put_ref(ScriptValue* v, const EvVarRef& r) {
    put_words(v, uint64_t{EV_REF} << 8 | uint64_t{r.id} << 16 | uint64_t{static_cast<uint16_t>(r.flag)} << 32 |
                     uint64_t{r.icon_index} << 48, 0);
}

// Slot i of ArrayGet/ArraySet's slot table, when it holds an integer.
inline bool slot_int(const ScriptValue* slots, int32_t i, int32_t* v) {
    if (i < 0 || i >= EXARRAY_SLOTS || !is_int(&slots[i])) return false;
    *v = int_of(&slots[i]);
    return true;
}

// ArraySet(i, v) of a number over a slot that owns nothing; false (nothing
// changed) for a slot out of range or owning a value.
inline bool slot_put_int(ScriptValue* slots, int32_t i, int32_t v) {
    if (i < 0 || i >= EXARRAY_SLOTS || !owns_nothing(&slots[i])) return false;
    put_int(&slots[i], v);
    return true;
}

// Element i (from 1, already checked against the count) of an element
// table's data, when it is an integer.
inline bool element_int(const uint8_t* base, uint8_t log2_stride, int32_t i, int32_t* v) {
    ScriptValue e;
    std::memcpy(e.bytes, base + (static_cast<size_t>(i - 1) << log2_stride), sizeof e.bytes);
    if (!is_int(&e)) return false;
    *v = int_of(&e);
    return true;
}

// A reference to a variable of the running icon itself: its id, else -1.
inline int plain_ref_id(const ScriptValue* v) {
    if (v->bytes[1] != EV_REF || mem_get_u16(v->bytes + 4) || mem_get_u16(v->bytes + 6)) return -1;
    return mem_get_u16(v->bytes + 2);
}

// x op y for op * + -, false when the result leaves 32 bits.
inline bool int_arith(int op, int32_t x, int32_t y, int32_t* out) {
    int64_t r = op == TK_PLUS ? int64_t{x} + y : op == TK_MINUS ? int64_t{x} - y : int64_t{x} * y;
    if (r < INT32_MIN || r > INT32_MAX) return false;
    *out = static_cast<int32_t>(r);
    return true;
}

inline bool is_relation(int op) { return op >= TK_EQ && op <= TK_NE; }

inline bool int_relation(int op, int32_t x, int32_t y) {
    switch (op) {
        case TK_EQ: return x == y;
        case TK_GT: return x > y;
        case TK_LT: return x < y;
        case TK_LE: return x <= y;
        case TK_GE: return x >= y;
        default: return x != y;
    }
}

inline bool changed_under_run(const EvRun* run) {
    return (run->window_probe && run->window_probe() != run->window) ||
           (run->suspended_probe && (run->suspended_probe() != 0) != run->suspended);
}

// After a call out: true when the run must stop (the error word is set,
// or -6 has just been set).
inline bool must_stop(const EvRun* run) {
    if (ev_get_error()) return true;
    if (changed_under_run(run)) {
        ev_set_error(EVR_ERR_ABANDONED);
        return true;
    }
    return false;
}

// The variable's value as opcode 8 pushes it: plain values as lent, others
// copied so that the slot owns its text or list reference.
inline void push_lent(ScriptValue* slot, const ScriptValue* lent) {
    if (plain_value(lent)) {
        *slot = *lent;
    } else if (ev_value_copy(slot, lent) == EV_ERR_NO_MEMORY) {
        ev_set_error(EVR_ERR_MEMORY);
    }
}

// Lending a variable's text to a function call: a text variable of the
// running icon read as an argument of a function that only reads its texts
// (SF_READS_IN_PLACE) is pushed as a pointer to the variable's own block,
// not as a copy, when only constants and such variables' reads come
// between it and the call.  None of those can assign the variable, and the
// call cannot either, so the block stays where it is until the call is
// done; the pointer owns nothing, so dropping the argument frees nothing.
constexpr int kLendReach = 8;

// A list is lent the same way (the variable keeps it alive, and the call
// cannot assign it) when the function takes the argument unconverted: a
// conversion would drop the reference the slot does not hold.  A lent
// list's slot is marked in the run's LentLists until the call is done.
bool lends_to_call(const EvdInstr* next, uint16_t id, bool list) {
    if (!evd_kept_variable(id)) return false;
    int between = 0;
    for (;; ++next, ++between) {
        if (between > kLendReach) return false;
        uint8_t k = next->kind;
        if (k == EVD_SHORT || k == EVD_LONG || k == EVD_REAL || k == EVD_STRING) continue;
        if (k == EVD_VAR && evd_kept_variable(next->ref.id)) continue;
        break;
    }
    if (next->kind != EVD_CALL) return false;
    int argc = static_cast<int16_t>(mem_get_u16(next->constant));
    int fn = mem_get_u16(next->constant + 2);
    if (argc <= between || !evsf_reads_in_place(fn)) return false;
    return !list || evsf_arg_type(fn, argc - 1 - between) == EV_ANY;
}

// What the read at `in` may lend (bit 1: a text, bit 2: a list), worked
// out once per program while the function table stays the same.
constexpr uint8_t kLendText = 1, kLendList = 2;

inline uint8_t lend_kind(const EvdProgram* program, const EvdInstr* in) {
    uint8_t& k = program->lends[static_cast<size_t>(in - program->code.data())];
    if (k == kEvdLendUnknown) {
        const bool text = lends_to_call(in + 1, in->ref.id, false);
        k = static_cast<uint8_t>((text ? kLendText : 0) | (text && lends_to_call(in + 1, in->ref.id, true) ? kLendList : 0));
    }
    return k;
}

// Stack slots (by index) that hold a list lent without a reference of
// their own.  Anything but the call that takes them makes them owned
// first (own_all), so every other path sees ordinary values.
struct LentLists {
    uint64_t slots = 0;

    void lend(const ScriptValue* slot) { slots |= uint64_t{1} << (slot - evr_stack_slots); }
    // True (and the mark gone) when the slot was lent.
    bool take(const ScriptValue* slot) {
        const uint64_t bit = uint64_t{1} << (slot - evr_stack_slots);
        const bool was = (slots & bit) != 0;
        slots &= ~bit;
        return was;
    }
    // Each lent list still on the stack takes its own reference.
    void own_all() {
        for (; slots; slots &= slots - 1) {
            ScriptValue* v = evr_stack_slots + std::countr_zero(slots);
            if (v < evr_stack_slots + evr_sp && list_value_is_current(v)) list_value_add_ref(v);
        }
    }
    ~LentLists() { own_all(); }
};

// The variable's value pushed for the call that follows: a text block lent
// in place when lends_to_call allows, else as push_lent pushes it.
inline void push_for_call(ScriptValue* slot, const ScriptValue* lent, const EvdInstr* in, LentLists* lists,
                          const EvdProgram* program) {
    if (ev_is_list_type(lent) && evr_stack_slots + EV_STACK_SLOTS - slot > kLendReach + 1 &&
        (lend_kind(program, in) & kLendList)) {
        *slot = *lent;
        lists->lend(slot);
        return;
    }
    if (lent->bytes[1] == EV_STRING && lent->bytes[2] == EV_TEXT_BLOCK && (lend_kind(program, in) & kLendText)) {
        // Read as a lock of the block reads it: a text without its NUL is "".
        // The memory layer measures the block once while nothing writes it,
        // so a loop that lends one long text does not scan it every time.
        int32_t length;
        const char* data = mem_peek_text(ev_text_block(lent), &length);
        if (data) {
            if (length >= 0) ev_value_set_pointer_length(slot, data, static_cast<size_t>(length));
            else ev_value_set_pointer_length(slot, "", 0);
            slot->bytes[3] = lent->bytes[3];
            return;
        }
    }
    push_lent(slot, lent);
}

// The store and what the run gives it.  The running icon and the
// assignment lock are the same for the whole run: nested runs restore both.
struct Store {
    const EvVariableStore* table;
    NodeId icon;
    bool can_read;
    bool can_assign;
};

Store store_of_run() {
    const EvVariableStore* t = ev_variable_store();
    return Store{t, evr_icon(), t && t->get_value, t && t->set_value && !ev_assign_locked()};
}

inline void read_lent(const Store& s, uint16_t id, ScriptValue* lent) {
    put_words(lent, 0, 0);
    s.table->get_value(s.icon, 0, id, lent);
}

// The run's cache of the values of user and run-time variables of the
// running icon that own nothing as the store lends them (numbers, symbols,
// references, and lists, which the variable keeps alive), as last read
// from or assigned through the store.  Only the run's own assignments
// change such a variable between two of its instructions, so the cache
// holds until the run calls out (a function, the general opcode path),
// which empties it.
//
// A number or symbol assigned to a variable that took a number or symbol
// from an earlier assignment of the run is kept in the cache alone and
// marked pending, and written to the store before anything else
// can look at the store: before the run calls out or reads a variable the
// cache cannot serve, when its slot is taken, and when the run ends.  Such
// a write cannot fail, and the store's change notes are sets, so a loop
// that assigns its variables on every pass gives the store the same values
// and the same notes as writing each assignment through.
//
// The same slots remember where the store keeps user variables (their
// places), so that a number assigned over a number is written straight
// into the store, as long as the store's stamp says the place holds.
struct ReadCache {
    static constexpr int kSlots = 16;
    bool on;
    uint16_t pending;   // slots whose value the store has not been given yet
    uint16_t taken;     // slots whose number or symbol the store took from an assignment
    uint16_t ids[kSlots];
    alignas(16) ScriptValue values[kSlots];
    uint16_t place_ids[kSlots];
    EvPlace places[kSlots];
    // The linear list last resolved for element access: its value, its
    // object, and the list store's generation then (see list.h).
    ScriptValue list_value;
    ListObject* list_object;
    const ElementTable* list_elements;
    uint32_t list_generation;
    // The slot of a list whose elements the run set and whose holders have
    // not been told yet (0: none).  Setting plain elements changes no
    // holder, and notices are sets, so one notice before anything else can
    // look serves every set since.
    int32_t unnoticed_list;
};

inline bool cacheable(uint16_t id) { return evd_kept_variable(id); }

inline bool is_number_or_symbol(const ScriptValue* v) {
    uint8_t t = v->bytes[1];
    return t == EV_INT || t == EV_REAL || t == EV_SYMBOL;
}

// A number or symbol assigned over one, written straight into the user
// variable's place (which the store's assignment would do, with the same
// change note); false when the place is not known or holds anything else.
inline bool write_place(const Store& s, ReadCache* c, uint16_t id, const ScriptValue* value) {
    if (!c->on || id < 1 || id > 8192 || !s.table->place_of || !is_number_or_symbol(value)) return false;
    const int slot = id % ReadCache::kSlots;
    EvPlace* p = &c->places[slot];
    if (c->place_ids[slot] != id || *p->stamp != p->valid) {
        c->place_ids[slot] = 0;
        if (!s.table->place_of(s.icon, id, p)) return false;
        c->place_ids[slot] = id;
    }
    if (!is_number_or_symbol(p->value)) return false;
    *p->value = *value;
    s.table->place_written(p);
    return true;
}

// Gives the store the pending value of a slot.
void cache_write_back(const Store& s, ReadCache* c, int slot) {
    c->pending = static_cast<uint16_t>(c->pending & ~(1u << slot));
    ScriptValue value = c->values[slot];
    uint16_t id = c->ids[slot];
    if (write_place(s, c, id, &value)) return;
    int e = s.table->set_value(s.icon, 0, id, &value);
    if (e == EV_ERR_NO_MEMORY || e == EVR_ERR_MEMORY) ev_set_error(EVR_ERR_MEMORY);
}

inline void cache_notice_list(ReadCache* c) {
    if (int32_t slot = c->unnoticed_list) {
        c->unnoticed_list = 0;
        list_value_changed(slot);
    }
}

inline void cache_flush(const Store& s, ReadCache* c) {
    while (c->pending) cache_write_back(s, c, std::countr_zero(c->pending));
    cache_notice_list(c);
}

// Frees the slot `id` uses of another variable's pending value.
inline void cache_make_room(const Store& s, ReadCache* c, uint16_t id) {
    int slot = id % ReadCache::kSlots;
    if ((c->pending >> slot & 1) && c->ids[slot] != id) cache_write_back(s, c, slot);
}

inline void cache_forget(const Store& s, ReadCache* c) {
    cache_flush(s, c);
    c->taken = 0;
    std::memset(c->ids, 0, sizeof c->ids);
    std::memset(c->place_ids, 0, sizeof c->place_ids);
}

// The store is about to be asked about `id` directly.
inline void cache_flush_variable(const Store& s, ReadCache* c, uint16_t id) {
    int slot = id % ReadCache::kSlots;
    if ((c->pending >> slot & 1) && c->ids[slot] == id) cache_write_back(s, c, slot);
}

inline void cache_drop(const Store& s, ReadCache* c, uint16_t id) {
    cache_flush_variable(s, c, id);
    if (c->ids[id % ReadCache::kSlots] == id) c->ids[id % ReadCache::kSlots] = 0;
}

// A list is noted only as read: the store may keep an assigned list in
// another form than the value it was given.  The slot holds no other
// variable's pending value (cache_make_room).
inline void cache_note(ReadCache* c, uint16_t id, const ScriptValue* v, bool read) {
    int slot = id % ReadCache::kSlots;
    const uint16_t bit = static_cast<uint16_t>(1u << slot);
    c->taken = static_cast<uint16_t>(c->taken & ~bit);
    if (c->on && (plain_value(v) || (read && ev_is_list_type(v))) && cacheable(id)) {
        c->ids[slot] = id;
        c->values[slot] = *v;
        if (!read && is_number_or_symbol(v)) c->taken = static_cast<uint16_t>(c->taken | bit);
    } else if (c->ids[slot] == id) {
        c->ids[slot] = 0;
    }
}

// read_var when the cache does not hold the variable.
__attribute__((noinline)) bool read_var_from_store(const Store& s, ReadCache* c, uint16_t id, ScriptValue* lent) {
    if (!cacheable(id)) {
        // A system variable's code may read others, and change them.
        cache_flush(s, c);
        read_lent(s, id, lent);
        cache_forget(s, c);
        return true;
    }
    cache_make_room(s, c, id);
    read_lent(s, id, lent);
    cache_note(c, id, lent, true);
    return true;
}

// The variable's value as the store lends it, from the cache when it is
// there; true when the store was asked (the run then checks itself).
inline bool read_var(const Store& s, ReadCache* c, uint16_t id, ScriptValue* lent) {
    int slot = id % ReadCache::kSlots;
    if (c->ids[slot] == id && id != 0) {   // 0 marks an empty slot
        *lent = c->values[slot];
        return false;
    }
    return read_var_from_store(s, c, id, lent);
}

// The variable's value where it is held: in the cache, or read from the
// store into *lent.  Numbers are then read where they are, without
// copying the whole value out first.
inline const ScriptValue* held_value(const Store& s, ReadCache* c, uint16_t id, ScriptValue* lent, bool* asked) {
    int slot = id % ReadCache::kSlots;
    if (c->ids[slot] == id && id != 0) return &c->values[slot];
    *asked |= read_var(s, c, id, lent);
    return lent;
}

// store_assign when the value cannot wait in the cache.  `owned` is the
// value when the run drops it after the assignment and the store may take
// it instead of a copy (null: a copy); true when the store took it.
__attribute__((noinline)) bool store_assign_through(const Store& s, ReadCache* c, uint16_t id,
                                                    const ScriptValue* value, ScriptValue* owned = nullptr) {
    const int slot = id % ReadCache::kSlots;
    if (!cacheable(id)) {
        cache_flush(s, c);   // a system variable's code may read others
    } else {
        cache_notice_list(c);   // the assignment may change the list's holders
        cache_make_room(s, c, id);
        // This assignment replaces a pending one of the same variable.
        if (c->ids[slot] == id) c->pending = static_cast<uint16_t>(c->pending & ~(1u << slot));
    }
    if (write_place(s, c, id, value)) {
        cache_note(c, id, value, false);
        return false;
    }
    int e = owned ? s.table->take_value(s.icon, 0, id, owned) : s.table->set_value(s.icon, 0, id, value);
    if (e == EV_ERR_NO_MEMORY || e == EVR_ERR_MEMORY) ev_set_error(EVR_ERR_MEMORY);
    if (!cacheable(id)) {
        cache_forget(s, c);   // a system variable's code may have changed others
    } else if (e == 0) {
        cache_note(c, id, value, false);
    } else if (c->ids[slot] == id) {
        c->ids[slot] = 0;
        c->taken = static_cast<uint16_t>(c->taken & ~(1u << slot));
    }
    return owned && e == 0;
}

// Opcode 32's assignment through the store: error 11 when it ran out of
// memory.  The cache keeps the value only when the store took it.
inline void store_assign(const Store& s, ReadCache* c, uint16_t id, const ScriptValue* value) {
    const int slot = id % ReadCache::kSlots;
    if ((c->taken >> slot & 1) && c->ids[slot] == id && is_number_or_symbol(value)) {
        c->values[slot] = *value;   // the store took one before: kept pending
        c->pending = static_cast<uint16_t>(c->pending | 1u << slot);
        return;
    }
    store_assign_through(s, c, id, value);
}

// store_assign of the integer v, which needs no look at the value's type;
// true when the store was called (the run then checks itself).
inline bool store_assign_int(const Store& s, ReadCache* c, uint16_t id, int32_t v) {
    const int slot = id % ReadCache::kSlots;
    if ((c->taken >> slot & 1) && c->ids[slot] == id) {
        put_int(&c->values[slot], v);   // the store took one before: kept pending
        c->pending = static_cast<uint16_t>(c->pending | 1u << slot);
        return false;
    }
    ScriptValue value;
    put_int(&value, v);
    store_assign_through(s, c, id, &value);
    return true;
}

// The assignment of a statement, whose value the run drops after it: a
// text block (a function's result, a joined text) is moved into a store
// that can take it, else the store gets a copy and the value is freed.
inline void store_assign_drop(const Store& s, ReadCache* c, uint16_t id, ScriptValue* value) {
    if (value->bytes[1] == EV_STRING && value->bytes[2] == EV_TEXT_BLOCK && s.table->take_value) {
        if (store_assign_through(s, c, id, value, value)) return;
    } else {
        store_assign(s, c, id, value);
    }
    if (!owns_nothing(value)) ev_value_free(value);
}

// Gives the store every pending value when the run's loop returns.
struct FlushOnReturn {
    const Store& store;
    ReadCache* cache;
    ~FlushOnReturn() { cache_flush(store, cache); }
};

// The text of a string value, read as exvar_lock_text reads it (text
// without its NUL reads as ""), with its length.  Inline, block and
// constant texts are read here directly; the others through the store's
// lock.  Every read is paired with text_done.
struct TextRead {
    const char* text;
    size_t length;
    MemHandle block;     // a block locked here
    bool store_locked;
    char inline_text[8];
};

void text_read(const ScriptValue* v, TextRead* r) {
    r->block = 0;
    r->store_locked = false;
    r->text = "";
    switch (v->bytes[2]) {
        case EV_TEXT_INLINE:
            if (std::memchr(v->bytes + 8, 0, 8)) {
                std::memcpy(r->inline_text, v->bytes + 8, 8);
                r->text = r->inline_text;
            }
            break;
        case EV_TEXT_POINTER: r->text = ev_text_pointer(v); break;
        case EV_TEXT_BLOCK: {
            MemHandle h = ev_text_block(v);
            const char* data = static_cast<const char*>(mem_lock(h));
            if (!data) break;
            r->block = h;
            size_t size = static_cast<size_t>(mem_get_size(h));
            size_t n = strnlen(data, size);
            r->text = n < size ? data : "";
            r->length = n < size ? n : 0;
            return;
        }
        default:
            r->text = exvar_lock_text(v);
            r->store_locked = true;
            break;
    }
    r->length = std::strlen(r->text);
}

void text_done(const ScriptValue* v, TextRead* r) {
    if (r->block) mem_unlock(r->block);
    if (r->store_locked) exvar_unlock_text(v);
}

// The lent string v joined with text as the general concatenation makes it
// (at most 30000 bytes; a joined text over 7 characters is a block, which
// keeps the left text's character-set mark when the left was a block).
void concat_lent(const ScriptValue* v, const char* text, ScriptValue* out) {
    TextRead left;
    text_read(v, &left);
    size_t la = left.length, lb = std::strlen(text);
    uint8_t mark = la > 7 && la <= EV_MAX_CONCAT ? v->bytes[3] : 0;
    if (la > EV_MAX_CONCAT) la = EV_MAX_CONCAT;
    if (lb > EV_MAX_CONCAT - la) lb = EV_MAX_CONCAT - la;
    put_words(out, 0, 0);
    if (la + lb < 8) {
        char small[8];
        std::memcpy(small, left.text, la);
        std::memcpy(small + la, text, lb);
        small[la + lb] = 0;
        ev_value_set_text(out, small);
    } else if (MemHandle h = mem_alloc(static_cast<int32_t>(la + lb + 1), MEM_MOVEABLE)) {
        char* p = static_cast<char*>(mem_lock(h));
        std::memcpy(p, left.text, la);
        std::memcpy(p + la, text, lb);
        p[la + lb] = 0;
        mem_unlock(h);
        out->bytes[1] = EV_STRING;
        out->bytes[2] = EV_TEXT_BLOCK;
        out->bytes[3] = mark;
        mem_put_u32(out->bytes + 4, static_cast<uint32_t>(la + lb + 1));
        mem_put_u32(out->bytes + 8, h);
    } else {
        ev_set_error(EVR_ERR_MEMORY);
    }
    text_done(v, &left);
}

// The object of the linear list v, resolved again only when v is another
// list or some list has been destroyed since; null when v is none.
inline ListObject* linear_list(ReadCache* c, const ScriptValue* v) {
    uint32_t g = list_store_generation();
    if (g != 0 && g == c->list_generation && std::memcmp(v->bytes, c->list_value.bytes, sizeof v->bytes) == 0)
        return c->list_object;
    ListObject* l = list_value_linear(v);
    if (l) {
        c->list_value = *v;
        c->list_object = l;
        c->list_elements = list_linear_elements(l);
        c->list_generation = g;
    }
    return l;
}

// ---- statements in register form (EvdStatement) ---------------------------

constexpr int kArrayGet = SF_FIRST_ID + 58;
constexpr int kArraySet = SF_FIRST_ID + 59;
// Runs of a statement that fell back before it is no longer tried.
constexpr uint8_t kStatementMisses = 4;

// The function-table entry still runs the array handler h (a start-up step
// may put another handler there).
inline bool array_handler(int id, SfValueFn h) {
    const SystemFunctionEntry* e = evsf_entry(id);
    return e && e->category != SFC_UNAVAILABLE && e->handler.value == h;
}

struct Registers {
    const Store& store;
    ReadCache* cache;
    bool asked;          // the store was asked for a value
    int32_t r[EVD_REGISTERS];
    // The data of the element table last read, kept across the passes of a
    // counted loop so that an element read needs no handle look-up.  Only
    // a change of that table's size moves its data, and that takes a list
    // operation: an element set here, or code the run calls out to (the
    // store included), after each of which it is forgotten.
    const ElementTable* elements_of = nullptr;
    uint8_t* elements_base = nullptr;
    int64_t elements_have = -1;   // the block's size, -1 when not looked up
    // The run's cache names the linear list resolved for these registers,
    // with no call out since: no list can have gone in between.
    bool list_resolved = false;

    void forget_elements() { elements_of = nullptr; }
    // The array's slots and whether ArrayGet and ArraySet still run their
    // handlers (and assignments are allowed), looked up once while the
    // registers call nothing out: only code run outside can change them.
    bool array_known = false;
    ScriptValue* array_slots = nullptr;
    bool array_gets = false, array_sets = false;

    void forget_lists() {
        elements_of = nullptr;
        list_resolved = false;
        array_known = false;
    }

    void know_array() {
        if (array_known && !asked) return;
        array_slots = exarray_slots();
        array_gets = array_handler(kArrayGet, sf_array_get);
        array_sets = !ev_assign_locked() && array_handler(kArraySet, sf_array_set);
        array_known = !asked;
    }

    // linear_list, without asking the list store again for the list these
    // registers resolved last.
    ListObject* linear(const ScriptValue* v) {
        if (list_resolved && !asked && std::memcmp(v->bytes, cache->list_value.bytes, sizeof v->bytes) == 0)
            return cache->list_object;
        ListObject* l = linear_list(cache, v);
        list_resolved = l && !asked;
        return l;
    }

    bool fetch(const EvdOperand& o, int32_t* v) {
        if (o.kind == EVD_IN_REGISTER) {
            *v = r[o.value];
            return true;
        }
        if (o.kind == EVD_CONSTANT) {
            *v = o.value;
            return true;
        }
        ScriptValue lent;
        const ScriptValue* held = held_value(store, cache, static_cast<uint16_t>(o.value), &lent, &asked);
        *v = int_of(held);
        return is_int(held);
    }

    // Element y of the linear list in variable id, when it is an integer.
    bool element(uint16_t id, const EvdOperand& index, int32_t* v) {
        ScriptValue list;
        int32_t i;
        asked |= read_var(store, cache, id, &list);   // lent: reading the index cannot free it
        if (!fetch(index, &i) || list.bytes[1] != EV_LIST || !linear(&list)) return false;
        // Straight out of the list's element table: nothing runs between
        // finding the table's data and copying the element.
        const ElementTable* t = cache->list_elements;
        if (i < 1 || static_cast<uint32_t>(i) > t->count || t->element_size != sizeof list.bytes) return false;
        const uint8_t* base;
        if (t->lock_count) {
            base = t->base;
        } else if (t == elements_of && !asked) {
            base = elements_base;
        } else {
            elements_base = static_cast<uint8_t*>(mem_peek(t->block));
            elements_have = -1;
            elements_of = asked ? nullptr : t;
            base = elements_base;
        }
        return base && element_int(base, t->log2_stride, i, v);
    }

    // An element set of the linear list l that these registers resolved
    // (list_linear_put_plain's result); an append into the block's room
    // needs no handle look-up, and any other set forgets the table's data,
    // which a resize moves.
    int put(ListObject* l, int32_t i, const ScriptValue* value) {
        const ElementTable* t = cache->list_elements;
        if (t == elements_of && !asked && !t->lock_count && elements_have >= 0) {
            if (int done = list_linear_append_known(l, i, value, elements_base, elements_have)) return done;
        }
        const int done = list_linear_put_plain(l, i, value);
        forget_elements();
        if (done == 2 && static_cast<uint32_t>(i) == t->count && !asked && !t->lock_count) {   // an append
            elements_of = t;
            elements_base = static_cast<uint8_t*>(mem_peek(t->block));
            elements_have = elements_base ? mem_get_size(t->block) : -1;
        }
        return done;
    }

    bool array_get(const EvdOperand& index, int32_t* v) {
        int32_t i;
        if (!fetch(index, &i)) return false;
        know_array();
        return array_slots && array_gets && slot_int(array_slots, i, v);
    }

    // ArraySet(i, v) of a number over a slot that owns nothing, as the
    // handler does it, making the slots on the first set as the handler
    // does (so a loop that fills a new array never leaves this path);
    // false (nothing changed) for anything else.
    bool array_set(int32_t i, int32_t v) {
        know_array();
        if (i < 0 || i >= EXARRAY_SLOTS || !array_sets) return false;
        if (!array_slots) array_slots = exarray_make_slots();
        return array_slots && slot_put_int(array_slots, i, v);
    }

    bool run(const EvdRegisterOpcode& o) {
        int32_t x, y;
        switch (o.code) {
            case EVD_R_ARITH:
                return fetch(o.a, &x) && fetch(o.b, &y) && int_arith(o.op, x, y, &r[o.dst]);
            case EVD_R_RELATION:
                if (!fetch(o.a, &x) || !fetch(o.b, &y)) return false;
                r[o.dst] = int_relation(o.op, x, y) ? 1 : 0;
                return true;
            case EVD_R_ELEMENT: return element(static_cast<uint16_t>(o.a.value), o.b, &r[o.dst]);
            default: return array_get(o.a, &r[o.dst]);
        }
    }
};

// The statement's operations and its end; false, before any effect, when
// it must run instruction by instruction instead.
bool run_statement(const EvdStatement& st, Registers* regs) {
    int32_t a, b = 0;
    for (int k = 0; k < st.count; ++k)
        if (!regs->run(st.ops[k])) return false;
    if (!regs->fetch(st.a, &a) || (st.end != EVD_END_ASSIGN && !regs->fetch(st.b, &b))) return false;
    ScriptValue value;
    switch (st.end) {
        case EVD_END_ASSIGN:
            regs->asked |= store_assign_int(regs->store, regs->cache, st.variable, a);
            return true;
        case EVD_END_SET_ELEMENT: {
            ScriptValue list;
            regs->asked |= read_var(regs->store, regs->cache, st.variable, &list);
            put_int(&value, b);
            ListObject* l = list.bytes[1] == EV_LIST ? regs->linear(&list) : nullptr;
            if (!l) return false;
            int32_t slot = list_linear_slot(l);
            if (regs->cache->unnoticed_list != slot) cache_notice_list(regs->cache);
            int done = regs->put(l, a, &value);
            if (done == 2) regs->cache->unnoticed_list = slot;
            return done != 0;
        }
        default: return regs->array_set(a, b);
    }
}

// ---- a counted loop's passes on integers held in the frame ----------------

// A counted loop whose body assigns integer arithmetic (* + -) of integer
// variables, constants, array slots and elements of one linear list to a
// variable or an array slot runs its passes on the values themselves once every variable it reads and
// assigns is held by the run's cache, the assigned ones kept pending there:
// such a pass asks the store nothing, so the count, the variables and the
// registers can live in one array of integers in the frame, each operand
// resolved once to its place in it, and the array's slots and the list's
// element table are found once (nothing in such a pass can move them).
// The cache is given the count and the assigned value when the passes
// stop; a pass that would leave integers (overflow, a slot holding no
// integer or out of range) changes nothing and is run the ordinary way.
enum FlatOpKind : uint8_t { kFlatArith, kFlatArrayGet, kFlatElement };
struct FlatOp {
    uint8_t kind;        // FlatOpKind
    int16_t op;
    uint8_t dst, a, b;   // places in FlatLoop::cells (an element's index is a)
};

// Set up by flat_prepare.
struct FlatLoop {
    static constexpr int kCells = EVD_REGISTERS + 2 * EVD_REGISTER_OPS + 4;
    int count;   // operations
    FlatOp ops[EVD_REGISTER_OPS];
    uint8_t result;             // the place of the value assigned
    uint8_t counter, target;    // the places of the count and the variable assigned
    bool array_set;             // the body ends in ArraySet(result, value), not an assignment
    uint8_t value;              // the place of ArraySet's value
    ScriptValue* slots;         // the array's slots, when the body uses them
    uint16_t list_id;           // the variable whose list's elements the body reads (0: none)
    const uint8_t* elements;    // that list's element table: its data, count and stride
    uint32_t element_count;
    uint8_t log2_stride;
    uint16_t counter_id, target_id;
    int used;                   // places taken (the registers come first)
    uint16_t ids[kCells];       // the variable held at each place (0: none)
    int32_t cells[kCells];
};

enum FlatEnd { kFlatDone, kFlatStopped, kFlatIrregular };

// The cache's integer of variable id, when it holds one there and (for an
// assigned variable) an assignment keeps it pending there.
inline bool flat_held(const ReadCache* c, uint16_t id, bool assigned, int32_t* v) {
    const int slot = id % ReadCache::kSlots;
    if (c->ids[slot] != id || id == 0 || (assigned && !(c->taken >> slot & 1)) || !is_int(&c->values[slot])) return false;
    *v = int_of(&c->values[slot]);
    return true;
}

// The place of operand o; false when it has none (a variable not held).
bool flat_place(FlatLoop* f, const ReadCache* c, const EvdOperand& o, uint8_t* at) {
    if (o.kind == EVD_IN_REGISTER) {
        *at = static_cast<uint8_t>(o.value);
        return o.value >= 0 && o.value < EVD_REGISTERS;
    }
    if (o.kind == EVD_VARIABLE) {
        for (int k = EVD_REGISTERS; k < f->used; ++k) {
            if (f->ids[k] == o.value) {
                *at = static_cast<uint8_t>(k);
                return true;
            }
        }
    }
    if (f->used >= FlatLoop::kCells) return false;
    const uint16_t id = o.kind == EVD_VARIABLE ? static_cast<uint16_t>(o.value) : 0;
    if (o.kind == EVD_VARIABLE) {
        if (!flat_held(c, id, id == f->counter_id || id == f->target_id, &f->cells[f->used])) return false;
    } else {
        f->cells[f->used] = o.value;
    }
    f->ids[f->used] = id;
    *at = static_cast<uint8_t>(f->used++);
    return true;
}

// The element table of the linear list in variable id, which the passes
// neither assign nor call out to change: found as the body's own element
// reads find it.  One list per body.
bool flat_list(FlatLoop* f, Registers* regs, uint16_t id) {
    if (f->list_id) return f->list_id == id;
    const ReadCache* c = regs->cache;
    const int slot = id % ReadCache::kSlots;
    if (id == f->counter_id || id == f->target_id || c->ids[slot] != id || id == 0) return false;
    const ScriptValue list = c->values[slot];
    if (list.bytes[1] != EV_LIST || !regs->linear(&list)) return false;
    const ElementTable* t = c->list_elements;
    if (t->element_size != sizeof list.bytes) return false;
    f->elements = t->lock_count ? t->base : static_cast<const uint8_t*>(mem_peek(t->block));
    f->element_count = t->count;
    f->log2_stride = t->log2_stride;
    f->list_id = id;
    return f->elements != nullptr;
}

// Sets f up for the body st counted by variable counter_id; false when
// the body or the cache does not allow it.  With probes installed (code
// that runs after every pass) no list is read this way.
bool flat_prepare(FlatLoop* f, const EvdStatement& st, Registers* regs, uint16_t counter_id, bool probed) {
    const ReadCache* c = regs->cache;
    f->array_set = st.end == EVD_END_ARRAY_SET;
    if (!c->on || (st.end != EVD_END_ASSIGN && !f->array_set)) return false;
    f->list_id = 0;
    f->count = 0;
    f->used = EVD_REGISTERS;
    f->counter_id = counter_id;
    f->target_id = f->array_set ? counter_id : st.variable;
    if (!flat_place(f, c, EvdOperand{EVD_VARIABLE, counter_id}, &f->counter) ||
        !flat_place(f, c, EvdOperand{EVD_VARIABLE, f->target_id}, &f->target))
        return false;
    bool gets = false;
    for (int k = 0; k < st.count; ++k) {
        const EvdRegisterOpcode& o = st.ops[k];
        FlatOp& g = f->ops[k];
        g.op = o.op;
        g.dst = o.dst;
        if (o.dst >= EVD_REGISTERS) return false;
        if (o.code == EVD_R_ELEMENT) {
            g.kind = kFlatElement;
            if (probed || !flat_place(f, c, o.b, &g.a) || !flat_list(f, regs, static_cast<uint16_t>(o.a.value)))
                return false;
            continue;
        }
        if (o.code != EVD_R_ARITH && o.code != EVD_R_ARRAY_GET) return false;
        g.kind = o.code == EVD_R_ARITH ? kFlatArith : kFlatArrayGet;
        gets |= g.kind == kFlatArrayGet;
        if (!flat_place(f, c, o.a, &g.a) || !flat_place(f, c, o.b, &g.b)) return false;
    }
    f->count = st.count;
    f->slots = nullptr;
    if (gets || f->array_set) {
        // As the body's own reads and writes of the slots find them.
        regs->know_array();
        f->slots = regs->array_slots;
        if (!f->slots || (gets && !regs->array_gets) || (f->array_set && !regs->array_sets)) return false;
    }
    return flat_place(f, c, st.a, &f->result) && (!f->array_set || flat_place(f, c, st.b, &f->value));
}

// Element i of the list f reads, when it holds an integer.
inline bool flat_element_int(const FlatLoop* f, int32_t i, int32_t* v) {
    return i >= 1 && static_cast<uint32_t>(i) <= f->element_count && element_int(f->elements, f->log2_stride, i, v);
}

// One operation of a pass; false when its value is no integer.
inline bool flat_op(const FlatLoop* f, const FlatOp& o, const ScriptValue* slots, int32_t* cell) {
    switch (o.kind) {
        case kFlatArith: return int_arith(o.op, cell[o.a], cell[o.b], &cell[o.dst]);
        case kFlatArrayGet: return slot_int(slots, cell[o.a], &cell[o.dst]);
        default: return flat_element_int(f, cell[o.a], &cell[o.dst]);
    }
}

// Passes until the count leaves its range (kFlatDone), the run must stop
// after a pass (kFlatStopped), or a pass leaves integers (kFlatIrregular,
// with nothing of that pass done).  What the passes only read is copied
// into locals first: the places' integers could otherwise stand for any
// int of *f, to be read again after every write.
inline FlatEnd flat_run(FlatLoop* f, const EvRun* run, int step, int relation, int32_t last) {
    int32_t* const cell = f->cells;
    const FlatOp* const ops = f->ops;
    const int count = f->count;
    const uint8_t counter = f->counter, target = f->target, result = f->result, value = f->value;
    const bool array_set = f->array_set;
    ScriptValue* const slots = f->slots;
    for (;;) {
        int32_t r;
        if (!int_arith(step, cell[counter], 1, &r)) return kFlatIrregular;
        if (!int_relation(relation, r, last)) {
            cell[counter] = r;
            return kFlatDone;
        }
        const int32_t before = cell[counter];
        cell[counter] = r;
        for (int k = 0; k < count; ++k) {
            if (!flat_op(f, ops[k], slots, cell)) {
                cell[counter] = before;
                return kFlatIrregular;
            }
        }
        if (!array_set) {
            cell[target] = cell[result];
        } else if (!slot_put_int(slots, cell[result], cell[value])) {
            cell[counter] = before;
            return kFlatIrregular;
        }
        if (must_stop(run)) return kFlatStopped;
    }
}

// Assigns the count and the assigned value as the passes' own assignments
// would have: both were taken by the cache when the passes were set up and
// nothing since asked the store, so both are kept pending there.
void flat_write_back(const FlatLoop& f, const Store& s, ReadCache* c) {
    store_assign_int(s, c, f.counter_id, f.cells[f.counter]);
    if (f.target != f.counter) store_assign_int(s, c, f.target_id, f.cells[f.target]);
}

}  // namespace

void ev_interpret(EvRun* run, const EvdProgram* program) {
    static void* const handlers[] = {
        &&end, &&generic, &&push_short, &&push_long, &&push_real, &&push_string, &&var, &&varref,
        &&arith, &&compare, &&jump, &&jump_false, &&pop, &&drop_under, &&dup, &&assign, &&call,
        &&cmp_jf, &&cmpk_jf, &&arith_k, &&var_arith, &&assign_pop, &&for_step, &&var_index, &&var_concat,
        &&set_element_pop, &&varref_var, &&var_arith_k, &&for_step_k, &&assign_pop_jump,
        &&append_pop, &&statement, &&counted_loop,
    };
    static_assert(sizeof handlers / sizeof handlers[0] == EVD_KIND_COUNT, "one handler per kind, in order");
    const EvdInstr* const code = program->code.data();
    ScriptValue* const base = evr_stack_slots + run->base;
    ScriptValue* const limit = evr_stack_slots + EV_STACK_SLOTS;
    ScriptValue* sp = evr_stack_slots + evr_sp;
    Store store = store_of_run();
    const EvdInstr* in = code;
    ScriptValue lent;
    ReadCache cache;
    bool called = false;   // the instruction asked the store
    cache.on = program->fused;
    cache.pending = 0;
    cache.unnoticed_list = 0;
    cache.list_generation = 0;
    cache_forget(store, &cache);
    FlushOnReturn flush_on_return{store, &cache};
    LentLists lent_lists;   // owned before anything else runs at return
    if (program->lends_for != evsf_table_generation()) {
        program->lends.assign(program->code.size(), kEvdLendUnknown);
        program->lends_for = evsf_table_generation();
    }
    if (ev_get_error()) return;

#define DISPATCH() goto *handlers[in->kind]
#define ALONE() goto *handlers[in->base]
// Goes on at the entry `n` further after a call out, unless the run stops.
#define NEXT_CHECKED(n)                                      \
    do {                                                     \
        in += (n);                                           \
        if (must_stop(run)) {                                \
            evr_sp = static_cast<int>(sp - evr_stack_slots); \
            return;                                          \
        }                                                    \
        DISPATCH();                                          \
    } while (0)

// The same when `called` says that the instruction called out, else on
// at once.
#define NEXT_AFTER(n, called)        \
    do {                             \
        if (called) NEXT_CHECKED(n); \
        in += (n);                   \
        DISPATCH();                  \
    } while (0)

// Goes to instruction `target`; a jump backwards checks the run first.
#define JUMP_TO(target)                                      \
    do {                                                     \
        const EvdInstr* to = code + (target);                \
        if (to <= in && must_stop(run)) {                    \
            evr_sp = static_cast<int>(sp - evr_stack_slots); \
            return;                                          \
        }                                                    \
        in = to;                                             \
        DISPATCH();                                          \
    } while (0)

    DISPATCH();

end:
    evr_sp = static_cast<int>(sp - evr_stack_slots);
    return;

generic: {
    cache_flush(store, &cache);
    evr_sp = static_cast<int>(sp - evr_stack_slots);
    lent_lists.own_all();
    int next = evr_step(run, in->op, in->operand);
    sp = evr_stack_slots + evr_sp;
    store.can_assign = store.table && store.table->set_value && !ev_assign_locked();
    cache_forget(store, &cache);
    if (must_stop(run)) return;
    in = next >= 0 ? code + next : in + 1;
    DISPATCH();
}

push_short:
    if (sp >= limit) goto generic;
    put_int(sp++, in->operand);
    ++in;
    DISPATCH();

push_long:
    if (sp >= limit) goto generic;
    put_int(sp++, in->value);
    ++in;
    DISPATCH();

push_real:
    if (sp >= limit) goto generic;
    ev_value_set_real(in->real, sp++);
    ++in;
    DISPATCH();

push_string:
    if (sp >= limit) goto generic;
    ev_value_set_pointer(sp++, reinterpret_cast<const char*>(in->constant));
    ++in;
    DISPATCH();

var:
    if (sp >= limit || !store.can_read) goto generic;
    called = read_var(store, &cache, in->ref.id, &lent);
    push_for_call(sp++, &lent, in, &lent_lists, program);
    NEXT_AFTER(1, called);

varref:
    if (sp >= limit) goto generic;
    put_ref(sp++, in->ref);
    ++in;
    DISPATCH();

arith: {
    int32_t r;
    int op = in->operand;
    if (sp - base < 2 || (op != TK_MUL && op != TK_PLUS && op != TK_MINUS) || !is_int(sp - 1) || !is_int(sp - 2) ||
        !int_arith(op, int_of(sp - 2), int_of(sp - 1), &r))
        goto generic;
    --sp;
    put_int(sp - 1, r);
    ++in;
    DISPATCH();
}

compare:
    if (sp - base < 2 || !is_int(sp - 1) || !is_int(sp - 2) || !is_relation(in->operand)) goto generic;
    put_int(sp - 1, int_relation(in->operand, int_of(sp - 2), int_of(sp - 1)) ? 1 : 0);
    ++in;
    DISPATCH();

jump:
    JUMP_TO(in->operand);

jump_false:
    if (sp <= base || !is_int(sp - 1)) goto generic;
    --sp;
    if (int_of(sp)) {
        ++in;
        DISPATCH();
    }
    JUMP_TO(in->operand);

pop:
    if (sp <= base || !owns_nothing(sp - 1)) goto generic;
    --sp;
    ++in;
    DISPATCH();

drop_under:
    if (sp - base < 2 || !owns_nothing(sp - 2)) goto generic;
    sp[-2] = sp[-1];
    --sp;
    ++in;
    DISPATCH();

dup: {
    int n = in->operand;
    if (n <= 0 || sp - base < n || limit - sp < n) goto generic;
    for (int i = -n; i < 0; ++i)
        if (!plain_value(sp + i)) goto generic;
    for (int i = 0; i < n; ++i) sp[i] = sp[i - n];
    sp += n;
    ++in;
    DISPATCH();
}

assign: {
    int id;
    if (sp - base < 2 || !store.can_assign || !plain_value(sp - 1) || sp[-1].bytes[1] == EV_REF ||
        (id = plain_ref_id(sp - 2)) < 0)
        goto generic;
    store_assign(store, &cache, static_cast<uint16_t>(id), sp - 1);
    sp[-2] = sp[-1];
    --sp;
    NEXT_CHECKED(1);
}

call: {
    // A system function: the arguments are the top values, the first lowest.
    int argc = static_cast<int16_t>(mem_get_u16(in->constant));
    int id = mem_get_u16(in->constant + 2);
    if (argc < 0 || sp - base < argc || (argc == 0 && sp >= limit) || !evsf_entry(id)) goto generic;
    ScriptValue result;
    put_words(&result, 0, 0);
    // A handler that looks at no variable needs no pending value written
    // first; it may read a list, so the list's holders are told first.
    const bool keeps = evsf_keeps_variables(id);
    if (keeps) cache_notice_list(&cache);
    else cache_flush(store, &cache);
    evr_sp = static_cast<int>(sp - evr_stack_slots);
    evsf_call_if_system(store.icon, id, argc, sp - argc, &result);
    sp = evr_stack_slots + evr_sp;
    for (int i = 0; i < argc; ++i) {
        --sp;
        if (!owns_nothing(sp) && !lent_lists.take(sp)) ev_value_free(sp);
    }
    *sp++ = result;
    store.can_assign = store.table && store.table->set_value && !ev_assign_locked();
    if (!keeps) cache_forget(store, &cache);
    NEXT_CHECKED(1);
}

cmp_jf: {
    int op = in->operand;
    if (sp - base < 2 || !is_int(sp - 1) || !is_int(sp - 2) || !is_relation(op)) ALONE();
    bool holds = int_relation(op, int_of(sp - 2), int_of(sp - 1));
    sp -= 2;
    if (holds) {
        in += 3;
        DISPATCH();
    }
    JUMP_TO(in[2].operand);
}

cmpk_jf: {
    int op = in[1].operand;
    if (sp <= base || sp >= limit || !is_int(sp - 1) || !is_relation(op)) ALONE();
    bool holds = int_relation(op, int_of(sp - 1), in->operand);
    --sp;
    if (holds) {
        in += 4;
        DISPATCH();
    }
    JUMP_TO(in[3].operand);
}

arith_k: {
    int32_t r;
    if (sp <= base || sp >= limit || !is_int(sp - 1) || !int_arith(in[1].operand, int_of(sp - 1), in->operand, &r))
        ALONE();
    put_int(sp - 1, r);
    in += 2;
    DISPATCH();
}

var_arith: {
    if (sp >= limit || !store.can_read) ALONE();
    called = read_var(store, &cache, in->ref.id, &lent);
    int32_t r;
    if (sp > base && is_int(&lent) && is_int(sp - 1) && int_arith(in[1].operand, int_of(sp - 1), int_of(&lent), &r)) {
        put_int(sp - 1, r);
        NEXT_AFTER(2, called);
    }
    push_lent(sp++, &lent);
    NEXT_AFTER(1, called);
}

assign_pop: {
    int id;
    if (sp - base < 2 || !store.can_assign || (id = plain_ref_id(sp - 2)) < 0 || sp[-1].bytes[1] == EV_REF) ALONE();
    store_assign_drop(store, &cache, static_cast<uint16_t>(id), sp - 1);
    sp -= 2;
    NEXT_CHECKED(2);
}

for_step: {
    int id;
    if (sp <= base || limit - sp < 3 || !store.can_read || !store.can_assign || (id = plain_ref_id(sp - 1)) < 0)
        ALONE();
    read_var(store, &cache, static_cast<uint16_t>(id), &lent);
    int32_t r;
    if (is_int(&lent) && int_arith(in[3].operand, int_of(&lent), 1, &r)) {
        put_int(sp, r);
        store_assign(store, &cache, static_cast<uint16_t>(id), sp);
        ++sp;
        NEXT_CHECKED(5);
    }
    // Not a plain count: the state after {35 1} {35 -1}, and on from there.
    sp[0] = sp[-1];
    push_lent(sp + 1, &lent);
    sp += 2;
    NEXT_CHECKED(2);
}

var_index: {
    if (limit - sp < 2 || !store.can_read) ALONE();
    read_var(store, &cache, in->ref.id, &lent);
    ScriptValue list = lent;   // the list's reference, not held: reading the index cannot free it
    read_var(store, &cache, in[1].ref.id, &lent);
    uint8_t t = list.bytes[1];
    // A list that is gone reads as the empty value, as the general path's
    // element read of it does.
    if ((t == EV_LIST || t == EV_RECT || t == EV_POINT) && is_int(&lent)) {
        if (!list_value_get_plain(&list, int_of(&lent), sp)) list_value_get_at(&list, int_of(&lent), sp);
        ++sp;
        NEXT_CHECKED(3);
    }
    push_lent(sp, &list);
    push_lent(sp + 1, &lent);
    sp += 2;
    NEXT_CHECKED(2);
}

var_concat:
    if (limit - sp < 2 || !store.can_read) ALONE();
    if (cacheable(in->ref.id)) cache_flush_variable(store, &cache, in->ref.id);
    else cache_flush(store, &cache);
    read_lent(store, in->ref.id, &lent);
    if (!cacheable(in->ref.id)) cache_forget(store, &cache);
    if (lent.bytes[1] != EV_STRING) {
        push_lent(sp++, &lent);
        NEXT_CHECKED(1);
    }
    concat_lent(&lent, reinterpret_cast<const char*>(in[1].constant), sp++);
    NEXT_CHECKED(3);

set_element_pop: {
    // The container is a reference to a variable of the running icon: the
    // element is set in the list the variable holds (which needs no hold of
    // its own on the list); a container that is no list takes nothing.
    int id;
    if (sp - base < 3 || !store.can_read || (id = plain_ref_id(sp - 3)) < 0) ALONE();
    read_var(store, &cache, static_cast<uint16_t>(id), &lent);
    uint8_t t = lent.bytes[1];
    int e = 0;
    if (t == EV_PROPLIST || t == EV_EVENT) {
        e = list_value_set_prop(&lent, sp - 2, sp - 1);
    } else if (ev_type_is_list(t)) {
        ev_value_convert(sp - 2, EV_INT);
        if (!list_value_set_plain(&lent, int_of(sp - 2), sp - 1, &e)) e = list_value_set_at(&lent, int_of(sp - 2), sp - 1);
    }
    if (e == EV_ERR_NO_MEMORY) ev_set_error(EVR_ERR_MEMORY);
    if (!owns_nothing(sp - 1)) ev_value_free(sp - 1);
    if (!owns_nothing(sp - 2)) ev_value_free(sp - 2);
    sp -= 3;
    NEXT_CHECKED(2);
}

varref_var:
    if (limit - sp < 2 || !store.can_read) ALONE();
    put_ref(sp, in->ref);
    called = read_var(store, &cache, in[1].ref.id, &lent);
    push_for_call(sp + 1, &lent, in + 1, &lent_lists, program);
    sp += 2;
    NEXT_AFTER(2, called);

var_arith_k: {
    if (limit - sp < 2 || !store.can_read) ALONE();
    called = read_var(store, &cache, in->ref.id, &lent);
    int32_t r;
    if (is_int(&lent) && int_arith(in[2].operand, int_of(&lent), in[1].operand, &r)) {
        put_int(sp++, r);
        NEXT_AFTER(3, called);
    }
    push_lent(sp++, &lent);
    NEXT_AFTER(1, called);
}

for_step_k: {
    // The step, and the test against a constant end value that follows it.
    int id;
    int op = in[6].operand;
    if (sp <= base || limit - sp < 3 || !store.can_read || !store.can_assign || (id = plain_ref_id(sp - 1)) < 0 ||
        !is_relation(op))
        ALONE();
    called = false;
    const ScriptValue* count = held_value(store, &cache, static_cast<uint16_t>(id), &lent, &called);
    int32_t r;
    if (!is_int(count) || !int_arith(in[3].operand, int_of(count), 1, &r)) {
        sp[0] = sp[-1];
        push_lent(sp + 1, count);
        sp += 2;
        NEXT_CHECKED(2);
    }
    put_int(sp, r);
    // A count kept pending in the run's cache called nothing: no check is
    // due until the loop's jump back, which checks.
    called |= store_assign_int(store, &cache, static_cast<uint16_t>(id), r);
    ++sp;
    if (called && must_stop(run)) {
        in += 5;
        evr_sp = static_cast<int>(sp - evr_stack_slots);
        return;
    }
    --sp;
    if (int_relation(op, r, in[5].operand)) {
        in += 9;
        DISPATCH();
    }
    JUMP_TO(in[8].operand);
}

assign_pop_jump: {
    // An assignment statement that ends a loop's body: the check after the
    // store call is also the check of the jump back.
    int id;
    if (sp - base < 2 || !store.can_assign || (id = plain_ref_id(sp - 2)) < 0 || sp[-1].bytes[1] == EV_REF) ALONE();
    store_assign_drop(store, &cache, static_cast<uint16_t>(id), sp - 1);
    sp -= 2;
    in += 2;
    if (must_stop(run)) {
        evr_sp = static_cast<int>(sp - evr_stack_slots);
        return;
    }
    in = code + in->operand;
    DISPATCH();
}

append_pop:
    // t := t ^ "text" as a statement: the store joins the text to the one
    // the variable holds where it is, when it can; else the instructions
    // run one by one.
    if (limit - sp < 3 || !store.can_read || !store.can_assign || !store.table->append_text) ALONE();
    cache_flush_variable(store, &cache, in->ref.id);
    if (!store.table->append_text(store.icon, 0, in->ref.id, reinterpret_cast<const char*>(in[2].constant)))
        ALONE();
    cache_drop(store, &cache, in->ref.id);
    NEXT_CHECKED(6);

statement: {
    // A whole statement in register form: one check after its end, which
    // calls out (the store, a list's change notice), also serves its jump.
    const EvdStatement& st = program->statements[static_cast<size_t>(in->statement)];
    if (st.misses >= kStatementMisses || limit - sp < st.room || !store.can_read ||
        (st.end == EVD_END_ASSIGN && !store.can_assign))
        ALONE();
    Registers regs{store, &cache, false, {}};
    if (!run_statement(st, &regs)) {
        ++st.misses;
        if (regs.asked && must_stop(run)) {
            evr_sp = static_cast<int>(sp - evr_stack_slots);
            return;
        }
        ALONE();
    }
    const EvdInstr* const at = in;
    in += st.length;
    // An assignment that only reached the run's cache called nothing: no
    // check unless the statement's jump is due one.
    if ((regs.asked || st.end != EVD_END_ASSIGN || (st.jumps && code + st.target <= at)) && must_stop(run)) {
        evr_sp = static_cast<int>(sp - evr_stack_slots);
        return;
    }
    if (st.jumps) in = code + st.target;
    DISPATCH();
}

counted_loop: {
    // The for step with its test (as for_step_k) and the loop's body, a
    // statement in register form (as statement), pass after pass without
    // dispatch.  The checks that hold for the whole loop are made once;
    // the body's jump back checks the run on every pass, as a jump
    // backwards does.
    const EvdInstr* const top = in;
    const EvdInstr* const body = in + 9;
    const EvdStatement& st = program->statements[static_cast<size_t>(body->statement)];
    const int op = in[6].operand;
    int id;
    if (sp <= base || limit - sp < 3 || !store.can_read || !store.can_assign || (id = plain_ref_id(sp - 1)) < 0 ||
        !is_relation(op) || st.misses >= kStatementMisses || limit - sp < st.room)
        goto for_step_k;
    const bool probed = run->window_probe || run->suspended_probe;
    const int step = in[3].operand;
    const int32_t last = in[5].operand;
    const int16_t out = in[8].operand;
    // What every pass reads and writes sits in this frame (the statement
    // copied into it, the run's cache, the registers; the count is put on
    // the value stack only when the run may stop there): a store to the
    // value stack or the program's heap block whose address happens to
    // share its low 12 bits with a later load from the frame (which varies
    // from one process to the next) would otherwise stall that load.
    const EvdStatement pass = st;
    Registers regs{store, &cache, false, {}};
    FlatLoop flat;
    bool flat_ready = false;
    int flat_tries = 0;   // set-ups tried: once after the first pass, once after a pass run the ordinary way
    for (;;) {
        if (flat_ready) {
            const FlatEnd how = flat_run(&flat, run, step, op, last);
            flat_write_back(flat, store, &cache);
            if (probed) regs.forget_lists();
            if (how == kFlatDone) JUMP_TO(out);
            if (how == kFlatStopped) {
                in = body + pass.length;
                evr_sp = static_cast<int>(sp - evr_stack_slots);
                return;
            }
            flat_ready = false;   // this pass runs the ordinary way
        }
        called = false;
        const ScriptValue* count = held_value(store, &cache, static_cast<uint16_t>(id), &lent, &called);
        int32_t r;
        if (!is_int(count) || !int_arith(step, int_of(count), 1, &r)) {
            sp[0] = sp[-1];
            push_lent(sp + 1, count);
            sp += 2;
            NEXT_CHECKED(2);
        }
        called |= store_assign_int(store, &cache, static_cast<uint16_t>(id), r);
        if (called) {
            regs.forget_lists();
            put_int(sp, r);
            ++sp;
            if (must_stop(run)) {
                in += 5;
                evr_sp = static_cast<int>(sp - evr_stack_slots);
                return;
            }
            --sp;
        }
        if (!int_relation(op, r, last)) JUMP_TO(out);
        in = body;
        regs.asked = false;
        if (!run_statement(pass, &regs)) {
            ++st.misses;
            if (regs.asked && must_stop(run)) {
                evr_sp = static_cast<int>(sp - evr_stack_slots);
                return;
            }
            ALONE();
        }
        if (regs.asked || probed) regs.forget_lists();
        if (must_stop(run)) {
            in += pass.length;
            evr_sp = static_cast<int>(sp - evr_stack_slots);
            return;
        }
        if (flat_tries < 2) {
            ++flat_tries;
            flat_ready = flat_prepare(&flat, pass, &regs, static_cast<uint16_t>(id), probed);
        }
        in = top;
    }
}

#undef DISPATCH
#undef ALONE
#undef NEXT_CHECKED
#undef NEXT_AFTER
#undef JUMP_TO
}
