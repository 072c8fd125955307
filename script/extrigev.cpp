// Event triggers: matching raised events, evaluating a trigger's
// expression, calling its kind's handler, the trigger pass and the
// periodic evaluation of task kind 0.
#include <cstring>

#include "script/exeval.h"
#include "script/extrigint.h"
#include "script/exvars.h"

namespace {

// Turns a raised event into handler calls by two routes: extrig_fire evaluates matching records on
// the spot, while extrig_mark_event defers them to the pass in extrig_run_marked. Both routes and
// the periodic task end in extrig_evaluate, which runs the record's expression, compares the
// result with the last value and calls the kind's entry in g_handlers when it differs. Expressions
// and handlers may alter the list, so a record is known by its offset and read again after either
// has run. The list's generation tells whether that offset still belongs to the same list.
ExtrigHandler g_handlers[EXTRIG_KIND_COUNT] = {};

constexpr uint32_t KEY_CONTROL = 0x10011;
constexpr uint32_t KEY_COMMAND = 0x1005F;   // the other platform's Command key

// Zero is a wildcard on both sides: an entry word of 0 accepts any argument, and an event raised
// with 0 reaches any entry word.
bool word_matches(uint32_t entry, uint32_t event) { return entry == event || entry == 0 || event == 0; }

// The record listens to the event {code, first, second}.
bool record_matches(int32_t at, int code, uint32_t first, uint32_t second) {
    TrigHeader h;
    if (!trig_read(at, &h) || !trig_is_live(h.kind) || !(h.mask & (1u << (code & 31)))) return false;
    TrigLock l;
    if (!l.p) return false;
    // Entries fill the record up to its length: with 66 bytes they start at 46 and 56, and the
    // bound rejects a partial one.
    for (int32_t e = at + TR_ENTRIES; e + EXTRIG_ENTRY_SIZE <= at + h.length; e += EXTRIG_ENTRY_SIZE) {
        const uint8_t* p = l.p + e;
        if (mem_get_u16(p) != code) continue;
        uint32_t w1 = mem_get_u32(p + 2), w2 = mem_get_u32(p + 6);
        if (code == EXTRIG_EVENT_VARIABLE) {
            if (word_matches(w2, second) && word_matches(w1, first)) return true;
        } else if (word_matches(w1, first)) {
            return true;
        } else if ((code == EXTRIG_EVENT_KEY || code == EXTRIG_EVENT_KEY_DOWN) && first == KEY_CONTROL &&
                   w1 == KEY_COMMAND) {
            // One way only: a raised Control key satisfies an entry written for Command, but not
            // the reverse.
            return true;
        }
    }
    return false;
}

struct EventArg {
    int code;
    uint32_t first;
};

bool fire_visit(int32_t at, void* argument) {
    auto* e = static_cast<EventArg*>(argument);
    if (record_matches(at, e->code, e->first, 0)) extrig_evaluate(at);
    return false;
}

bool mark_visit(int32_t at, void* argument) {
    auto* e = static_cast<EventArg*>(argument);
    TrigHeader h;
    if (record_matches(at, e->code, e->first, 0) && trig_read(at, &h)) {
        trig_put_flags(at, h.flags | EXTRIG_FLAG_MARKED);
        trig_list().marked = true;
    }
    return false;
}

// A live, unmarked record with a code-1 entry on a changed variable.
bool variable_visit(int32_t at, void*) {
    TrigHeader h;
    if (!trig_read(at, &h) || !trig_is_live(h.kind) || (h.flags & EXTRIG_FLAG_MARKED) ||
        !(h.mask & (1u << EXTRIG_EVENT_VARIABLE)))
        return false;
    bool changed = false;
    {
        TrigLock l;
        if (!l.p) return false;
        for (int32_t e = at + TR_ENTRIES; e + EXTRIG_ENTRY_SIZE <= at + h.length && !changed; e += EXTRIG_ENTRY_SIZE)
            changed = mem_get_u16(l.p + e) == EXTRIG_EVENT_VARIABLE &&
                      exvar_is_marked_changed(static_cast<int>(mem_get_u32(l.p + e + 2)));
    }
    if (changed) trig_put_flags(at, h.flags | EXTRIG_FLAG_MARKED);
    return false;
}

bool pass_visit(int32_t at, void*) {
    TrigHeader h;
    if (!trig_read(at, &h) || !(h.flags & EXTRIG_FLAG_MARKED)) return false;
    // The mark goes before the evaluation, so one set again by the handler survives for a later
    // visit.
    trig_put_flags(at, h.flags & ~EXTRIG_FLAG_MARKED);
    extrig_evaluate(at);
    return false;
}

bool events_heard(int code) { return (extrig_get_mask() & (1u << (code & 31))) != 0; }

// The record at `at` is still the one evaluated: same list, in range.
bool still_there(int32_t at, uint32_t generation, TrigHeader* h) {
    return trig_list().generation == generation && trig_read(at, h);
}

// Keeps `copy` as the record's last value, or releases it when the record
// went away while its handler ran.
void keep_value(int32_t at, uint32_t generation, ScriptValue* copy) {
    TrigHeader h;
    if (!still_there(at, generation, &h) || !trig_is_live(h.kind)) {
        ev_value_free(copy);
        return;
    }
    // The old value must be released before its 16 bytes are overwritten, or whatever it holds
    // would leak.
    trig_drop_value(at);
    TrigLock l;
    if (!l.p) {
        ev_value_free(copy);
        return;
    }
    // Ownership moves with the bytes, so the copy is not freed on this path.
    std::memcpy(l.p + at + TR_VALUE, copy->bytes, sizeof copy->bytes);
    mem_put_u16(l.p + at + TR_FLAGS, mem_get_u16(l.p + at + TR_FLAGS) | EXTRIG_FLAG_HAS_VALUE);
}

// The new value equals the record's last one.
bool unchanged(int32_t at, const ScriptValue* value) {
    ScriptValue last;
    {
        TrigLock l;
        // Without a stored value nothing counts as unchanged, so a first evaluation reaches the
        // handler.
        if (!l.p || !(mem_get_u16(l.p + at + TR_FLAGS) & EXTRIG_FLAG_HAS_VALUE)) return false;
        std::memcpy(last.bytes, l.p + at + TR_VALUE, sizeof last.bytes);
    }
    return ev_values_equal(&last, value) != 0;
}

// Runs with the list's walk depth raised, so the record keeps its offset.
void evaluate(int32_t at, const TrigHeader& h) {
    TrigList& list = trig_list();
    uint32_t generation = list.generation;
    ScriptValue value;
    exvar_set_binding_icon(h.icon);
    exeval_eval_property(h.expr, static_cast<uint16_t>(h.property), &value, h.expr);
    exvar_set_binding_icon(0);
    // Reduced to 1 or 0 before the comparison, so one true result following another does not call
    // the handler.
    if (h.flags & EXTRIG_FLAG_TRUTH) {
        int truth = ev_value_truth(&value) ? 1 : 0;
        ev_value_free(&value);
        ev_value_set_int(truth, &value);
    }
    TrigHeader now;
    // A trigger removed by its own expression has no one left to tell.
    if (!still_there(at, generation, &now) || !trig_is_live(now.kind) || unchanged(at, &value)) {
        ev_value_free(&value);
        return;
    }
    ScriptValue copy;
    // If copying fails, the handler and the record both get the empty value.
    if (ev_value_copy(&copy, &value)) ev_value_clear(&copy);
    // While this bit is set, extrig_evaluate turns the record away, so a handler that raises an
    // event its own trigger listens to does not recurse.
    trig_put_flags(at, now.flags | EXTRIG_FLAG_RUNNING);
    if (ExtrigHandler handler = g_handlers[h.kind]) handler(h.icon, h.property, &copy, h.data);
    // The flags are read afresh so that changes the handler made to them are not undone.
    if (still_there(at, generation, &now)) trig_put_flags(at, now.flags & ~EXTRIG_FLAG_RUNNING);
    ev_value_free(&value);
    keep_value(at, generation, &copy);
}

struct TaskArg {
    uint32_t icon;
    int property;
    int32_t found;
};

bool task_visit(int32_t at, void* argument) {
    auto* t = static_cast<TaskArg*>(argument);
    TrigHeader h;
    if (!trig_read(at, &h) || !trig_is_live(h.kind) || h.icon != t->icon || h.property != t->property || h.data)
        return false;
    t->found = at;
    return true;
}

}  // namespace

void extrig_set_handler(int kind, ExtrigHandler handler) {
    if (kind >= EXTRIG_KIND_RESPONSE && kind < EXTRIG_KIND_COUNT) g_handlers[kind] = handler;
}

void extrig_evaluate(int32_t at) {
    TrigHeader h;
    if (!trig_read(at, &h)) return;
    if (h.flags & (EXTRIG_FLAG_RUNNING | EXTRIG_FLAG_SUSPENDED)) return;
    // Keeps the index into g_handlers in range and skips removed records and the end record.
    if (h.kind < EXTRIG_KIND_RESPONSE || h.kind >= EXTRIG_KIND_COUNT) return;
    TrigList& list = trig_list();
    // The periodic task arrives here outside any walk, so this raise alone holds off compaction
    // for it.
    ++list.depth;
    evaluate(at, h);
    --list.depth;
}

void extrig_fire(int code, uint32_t argument) {
    if (!events_heard(code)) return;
    EventArg e{code, argument};
    trig_walk(fire_visit, &e);
}

void extrig_mark_event(int code, uint32_t argument) {
    if (!events_heard(code)) return;
    if (code == EXTRIG_EVENT_VARIABLE) {
        // Variables are not matched here; variable_visit finds their listeners during the pass.
        extrig_note_variable_changed(0, static_cast<uint16_t>(argument));
        return;
    }
    EventArg e{code, argument};
    trig_walk(mark_visit, &e);
}

void extrig_run_marked() {
    TrigList& list = trig_list();
    if (!list.marked) return;
    // Reset before the walks, so a mark made by a handler during them requests another pass.
    list.marked = false;
    if (!list.block) return;
    // Makes room before handlers run: 264 bytes hold, for example, four new records of two entries
    // (4 * 66).
    trig_reserve(TR_PASS_RESERVE);
    if (exvar_variables_changed()) {
        trig_walk(variable_visit, nullptr);
        // Cleared before any handler runs, so variables that handlers assign stay recorded for a
        // later pass.
        exvar_clear_changed();
    }
    trig_walk(pass_visit, nullptr);
}

int extrig_task_evaluate(int32_t icon, int32_t property) {
    // The search starts from -1 because 0 is a valid offset, that of the first record.
    TaskArg t{static_cast<uint32_t>(icon), property, -1};
    trig_walk(task_visit, &t);
    if (t.found < 0) return 0;
    extrig_evaluate(t.found);
    // Also 1 when the record was suspended or its value had not changed, so the task goes on as
    // long as the trigger exists.
    return 1;
}
