// Session data and the sync clock.  The sync clock is the pair {B, M}: it
// runs while an event is awaited or M equals B, and is stopped otherwise;
// stopping and restarting shift B so that a pause never counts.
#include "store/experm.h"

#include <cstring>

#include "shell/clk.h"
#include "shell/intl.h"
#include "store/nd.h"

namespace {

// One record and one mark hold the state here, and experm_state drives them: init starts them,
// save stamps pause_tick and writes the record out, and restore reads it back and moves the
// earlier run's ticks onto the present tick count. In between, experm_set_awaited names an event
// and experm_sync_event restarts the clock when it arrives. The mark is not stored, so save has to
// fold a stopped clock's elapsed time into sync_base.
SessionRecord g_rec;
uint32_t g_mark = 0;   // M

uint32_t now() { return clk_get_ticks(); }

void put32(uint8_t* p, uint32_t v) { mem_put_u32(p, v); }

}  // namespace

void experm_write_record(const SessionRecord& r, uint8_t out[EXPERM_STATE_SIZE]) {
    mem_put_u16(out, r.count);
    const uint32_t fields[] = {r.first_date, r.previous_date, r.current_date, r.start_tick,
                               r.pause_tick, r.total_seconds, r.sync_base, r.awaited_target,
                               r.awaited_kind};
    // Nine 4-byte fields follow the 2-byte count, the last at offset 34, which fills the 38 bytes.
    // experm_read_record must list them in the same order.
    for (size_t i = 0; i < 9; ++i) put32(out + 2 + 4 * i, fields[i]);
}

SessionRecord experm_read_record(const uint8_t in[EXPERM_STATE_SIZE]) {
    SessionRecord r;
    r.count = mem_get_u16(in);
    uint32_t* fields[] = {&r.first_date, &r.previous_date, &r.current_date, &r.start_tick,
                          &r.pause_tick, &r.total_seconds, &r.sync_base, &r.awaited_target,
                          &r.awaited_kind};
    for (size_t i = 0; i < 9; ++i) *fields[i] = mem_get_u32(in + 2 + 4 * i);
    return r;
}

void experm_restart_sync_clock() { g_rec.sync_base = g_mark = now(); }

int experm_sync_clock_stopped() { return g_rec.awaited_kind == 0 && g_mark != g_rec.sync_base; }

uint32_t experm_sync_elapsed() {
    return experm_sync_clock_stopped() ? g_mark - g_rec.sync_base : now() - g_rec.sync_base;
}

// A stopped clock counts as reached whatever `seconds` is, while an awaited event keeps the answer
// at 0.
int experm_sync_reached(double seconds) {
    if (experm_sync_clock_stopped()) return 1;
    return g_rec.awaited_kind == 0 && experm_sync_elapsed() * 0.001 >= seconds;
}

void experm_set_awaited(uint32_t kind, uint32_t target) {
    g_rec.awaited_kind = kind;
    g_rec.awaited_target = target;
}

int experm_sync_event(uint32_t kind, int icon_type, uint32_t icon) {
    if (kind != g_rec.awaited_kind || !g_rec.awaited_target) return 1;
    bool match = icon == g_rec.awaited_target ||
                 (icon == 0 && nd_get_type(g_rec.awaited_target) == icon_type);
    if (!match) return 1;
    // Clearing the awaited kind alone could leave the two ticks apart, which reads as stopped; the
    // restart makes them equal.
    experm_restart_sync_clock();
    experm_set_awaited(0, 0);
    return 0;
}

void experm_get_session_data(uint8_t out[EXPERM_STATE_SIZE]) { experm_write_record(g_rec, out); }
SessionRecord experm_get_record() { return g_rec; }

uint32_t experm_get_total_seconds() { return (now() - g_rec.start_tick) / 1000 + g_rec.total_seconds; }

namespace {

int init(const ModuleStateMessage* m) {
    // Without a fresh start the count, dates and total stay as they are.
    if (m->fresh_start) {
        g_rec = SessionRecord{};
        g_rec.count = 1;
        g_rec.first_date = g_rec.current_date = intl_get_now();
        g_rec.start_tick = now();
    }
    experm_restart_sync_clock();
    experm_set_awaited(0, 0);
    return 0;
}

int restore(const ModuleStateMessage* m) {
    if (m->state_size != EXPERM_STATE_SIZE || !m->state) return EX_ERR_STATE_SIZE;
    g_rec = experm_read_record(m->state);
    ++g_rec.count;
    uint32_t t = now();
    // With sync_base 1000, pause_tick 4000 and t 9000, the new base is 6000, so the clock runs on
    // from 3000 ms.
    if (g_rec.pause_tick) {
        // The sync clock continues where the saved run left it.
        if (g_rec.sync_base < g_rec.pause_tick) g_mark = g_rec.sync_base = t + g_rec.sync_base - g_rec.pause_tick;
        // This needs the saved start_tick, so it must come before that is replaced below; 1000 to
        // 4500 adds 3 seconds.
        g_rec.total_seconds += (g_rec.pause_tick - g_rec.start_tick) / 1000;
    }
    g_rec.previous_date = g_rec.current_date;
    g_rec.current_date = intl_get_now();
    g_rec.start_tick = t;
    g_rec.pause_tick = 0;
    return 0;
}

int save(ModuleStateMessage* m) {
    if (m->state_size != EXPERM_STATE_SIZE || !m->state) return EX_ERR_STATE_SIZE;
    uint32_t t = now();
    g_rec.pause_tick = t;
    if (experm_sync_clock_stopped()) {   // keep the stopped elapsed time
        // Base 1000 and mark 4000 saved at 9000 give base 6000, so pause_tick minus sync_base is
        // still the 3000 ms that restore works from.
        g_rec.sync_base = g_rec.sync_base + t - g_mark;
        g_mark = t;
    }
    experm_write_record(g_rec, m->state);
    return 0;
}

}  // namespace

int experm_state(ModuleStateMessage* m) {
    switch (m->operation) {
    case EXOP_INIT: {
        m->state_size = EXPERM_STATE_SIZE;
        int rc = init(m);
        if (m->state) experm_write_record(g_rec, m->state);
        return rc;
    }
    case EXOP_RESTORE:
        return restore(m);
    case EXOP_SAVE:
        return save(m);
    case EXOP_SUSPEND: {
        uint32_t t = now();
        // A mark equal to the base would read as running, so it is set one tick later.
        g_mark = t == g_rec.sync_base ? t + 1 : t;
        return 0;
    }
    case EXOP_RESUME:
        if (experm_sync_clock_stopped()) g_mark = g_rec.sync_base = now() + g_rec.sync_base - g_mark;
        return 0;
    default:
        return 0;
    }
}
