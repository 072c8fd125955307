// The saved state of the interaction modules from the input: the score
// (module 17), the response cursors' block and its two table records
// (module 18), the time-out record (module 19), the hot-key block and its
// two set records (module 11), the menu bar's block and its record of
// top-level items (module 14), the judge store's block and its record
// (module 6) and the perpetual list's block and its record (module 5).
// Each restores from its parts or starts fresh when they are refused;
// then scripted operations
// track and untrack areas, cache areas, move the mouse through the cursor
// walk, start clocks and the time-out, run idle passes of the task list on
// the fake clock, collect and clear hot keys, add, refresh and remove
// drop-downs and show the bar, keep, fetch and forget judged actions
// and word sets and judge on from them, list, move and deactivate
// perpetual responses and judge through the list, and save.  A later
// session restores what was saved:
// a module whose save succeeded must take its own state back.
//
// Input: a flag byte, then length-prefixed parts (u16 length, then the
// bytes) in the order of Part below.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "flow/exobj.h"
#include "script/extask.h"
#include "flow_state_world.h"
#include "fuzz/parts.h"
#include "interact/exansi.h"
#include "interact/exclock.h"
#include "interact/excurs.h"
#include "interact/exhotkey.h"
#include "interact/exjudgei.h"
#include "interact/exmenu.h"
#include "interact/exscore.h"
#include "script/evsf.h"
#include "script/sysvar.h"

namespace {

enum Part : int {
    SCORE_STATE, CURS_STATE, CURS_AREAS, CURS_CACHE, CLOCK_STATE, OPS, HOT_STATE, HOT_INTERACTION, HOT_PERPETUAL,
    MENU_STATE, MENU_RECORD, JUDGE_STATE, JUDGE_STORE, PERPETUAL_STATE, PERPETUAL_LIST, PART_COUNT,
};
constexpr int kOpSize = 6;
enum Op : uint8_t {
    OP_TRACK, OP_UNTRACK, OP_FLAGS, OP_CACHE, OP_FORGET, OP_MOVE, OP_RESET, OP_HIDE, OP_CLOCK, OP_CLOCK_CONTROL,
    OP_TIMEOUT_TARGET, OP_TIMEOUT_LIMIT, OP_ACTIVITY, OP_POLL, OP_SAVE, OP_SESSION, OP_HOT_KEYS, OP_MENU, OP_JUDGE, OP_PERPETUAL,
    OP_COUNT,
};

using flowfuzz::kStateBuffer;
using flowfuzz::send;

struct Module {
    ModuleStateHandler handler;
    int size;
};
const Module kModules[] = {{exscore_state, EXSCORE_STATE_SIZE},
                           {excurs_state, EXCURS_STATE_SIZE},
                           {exclock_state, EXCLOCK_STATE_SIZE},
                           {exhotkey_module_state, EXHOTKEY_STATE_SIZE},
                           {exmenu_module_state, EXMENU_STATE_SIZE},
                           {exjudge_state, EXJUDGE_STATE_SIZE},
                           {exans_state, EXANS_STATE_SIZE}};
constexpr int kModuleCount = 7;
constexpr int kSavedPart[kModuleCount] = {SCORE_STATE, CURS_STATE, CLOCK_STATE,    HOT_STATE,
                                          MENU_STATE,  JUDGE_STATE, PERPETUAL_STATE};

struct Run {
    uint8_t block[kModuleCount][kStateBuffer] = {};
    bool live[kModuleCount] = {};
};

std::vector<uint8_t> g_parts[PART_COUNT];

void decode(const uint8_t* data, size_t size, uint8_t* flags) {
    fuzz_split_parts(data, size, flags, g_parts, PART_COUNT);
}

NodeId icon_of(uint32_t argument) {
    return argument & 0x80000000u ? argument : nd_make_id(1, static_cast<uint16_t>(argument & 15));
}

bool start(int m, Run* run) {
    const std::vector<uint8_t>* saved = &g_parts[kSavedPart[m]];
    uint8_t* state = run->block[m];
    if (!saved->empty()) {
        std::memcpy(state, saved->data(), saved->size() < kStateBuffer ? saved->size() : kStateBuffer);
        if (m == 1) {
            // The tables' records replace the numbers the block names.
            if (!g_parts[CURS_AREAS].empty() && saved->size() >= 18)
                mem_put_u16(state + 16, flowfuzz::put_record(g_parts[CURS_AREAS]));
            if (!g_parts[CURS_CACHE].empty() && saved->size() >= 22)
                mem_put_u16(state + 20, flowfuzz::put_record(g_parts[CURS_CACHE]));
        }
        if (m == 3) {
            if (!g_parts[HOT_INTERACTION].empty() && saved->size() >= 10)
                mem_put_u16(state + 8, flowfuzz::put_record(g_parts[HOT_INTERACTION]));
            if (!g_parts[HOT_PERPETUAL].empty() && saved->size() >= 12)
                mem_put_u16(state + 10, flowfuzz::put_record(g_parts[HOT_PERPETUAL]));
        }
        if (m == 4 && !g_parts[MENU_RECORD].empty() && saved->size() >= 2)
            mem_put_u16(state, flowfuzz::put_record(g_parts[MENU_RECORD]));
        // The judge store always gets a record of its own (its part, or
        // an empty one): a number taken from the input could name another
        // module's record, which a save of the store would overwrite.
        if (m == 5 && saved->size() >= 6) mem_put_u16(state + 4, flowfuzz::put_record(g_parts[JUDGE_STORE]));
        // So does the perpetual list, for the same reason.
        if (m == 6 && saved->size() >= 6) mem_put_u16(state + 4, flowfuzz::put_record(g_parts[PERPETUAL_LIST]));
        const auto size = static_cast<int16_t>(saved->size() > 64 ? 64 : saved->size());
        if (send(kModules[m].handler, EXOP_RESTORE, state, size) == 0) return true;
    }
    return send(kModules[m].handler, EXOP_INIT, state, 0) == 0;
}

int save(Run* run, int m) {
    return send(kModules[m].handler, EXOP_SAVE, run->block[m], static_cast<int16_t>(kModules[m].size));
}

void session(Run* run) {
    for (int m = 0; m < kModuleCount; ++m) {
        const bool saved = run->live[m] && save(run, m) == 0;
        send(kModules[m].handler, EXOP_CLOSE, nullptr, 0);
        const int rc = send(kModules[m].handler, EXOP_RESTORE, run->block[m], static_cast<int16_t>(kModules[m].size));
        if (rc && saved) __builtin_trap();
        run->live[m] = rc == 0 || send(kModules[m].handler, EXOP_INIT, run->block[m], 0) == 0;
    }
}

// Judged actions and word sets kept, fetched and forgotten; judging goes on
// from them (no response type has a handler: nothing matches).
void judge_op(int code, uint32_t argument, NodeId icon) {
    switch (code % 6) {
    case 0: {
        JudgeRecord r;
        r.kind = code >> 3;
        r.event = static_cast<int32_t>(argument);
        r.object = icon;
        exjstore_put(icon, &r);
        JudgeRecord back;
        exjstore_get(icon, &back);
        break;
    }
    case 1: {
        const KeySet words = set_create();
        for (int k = 0; words && k < (code >> 3); ++k) set_add(words, static_cast<uint16_t>(argument >> (k & 15)));
        exjudge_store_words(icon, words);
        if (words) set_free(words);
        break;
    }
    case 2:
        if (const KeySet words = exjudge_load_words(icon)) set_free(words);
        break;
    case 3: code & 8 ? exjudge_forget_words(icon) : exjudge_forget(icon); break;
    case 4: exjudge_continue(nd_get_parent(icon), icon); break;
    default: exjudge_check_tries_limit(icon); break;
    }
}

// Perpetual responses listed (at a position), moved, removed and
// deactivated within an icon; judging walks the list (nothing matches).
void perpetual_op(int code, NodeId icon) {
    switch (code % 6) {
    case 0: exans_list_insert(icon, code >> 3); break;
    case 1: exans_list_remove(icon); break;
    case 2: exans_deactivate_within(icon); break;
    case 3: exans_is_perpetual_active(icon); break;
    case 4: {
        int seen = 0;
        exans_for_each_perpetual([](int, void* data) { return ++*static_cast<int*>(data) < 8 ? 1 : 0; }, &seen);
        break;
    }
    default: {
        JudgeRecord r;
        r.kind = code >> 3;
        r.object = icon;
        JudgeMatch match;
        exjudge_judge_action(&r, &match);
        break;
    }
    }
}

void run_op(const uint8_t* op, Run* run) {
    const int code = op[1];
    const uint32_t argument = mem_get_u32(op + 2);
    const NodeId icon = icon_of(argument);
    const auto high = static_cast<int16_t>(argument >> 16);
    switch (op[0] % OP_COUNT) {
    case OP_TRACK: excurs_track_area(icon, code % 5, static_cast<uint16_t>(argument >> 16)); break;
    case OP_UNTRACK: excurs_untrack_area(icon); break;
    case OP_FLAGS:
        code & 1 ? excurs_set_tracking(icon, code & 2) : excurs_set_enabled(icon, code & 2);
        break;
    case OP_CACHE: excurs_cache_area(icon, pf::RECT{code, high, code + high, high + 9}); break;
    case OP_FORGET: excurs_forget_area(icon); break;
    case OP_MOVE: {
        const pf::POINT p{code, high};
        excurs_update(&p, argument & 1, (argument >> 1) & 1);
        break;
    }
    case OP_RESET: excurs_reset(); break;
    case OP_HIDE: excurs_hide_cursor(); break;
    case OP_CLOCK: exclock_start_clock(icon, high, code & 1, (code >> 1) & 1); break;
    case OP_CLOCK_CONTROL:
        switch (code % 7) {
        case 0: exclock_pause(icon); break;
        case 1: exclock_resume(icon); break;
        case 2: exclock_hold(icon); break;
        case 3: exclock_release(icon); break;
        case 4: exclock_restart(icon, high, code & 8); break;
        case 5: exclock_stop_interaction_clock(icon); break;
        default: exobj_erase(icon, EXOBJ_SUB_CLOCK); break;
        }
        break;
    case OP_TIMEOUT_TARGET:
        // TimeOutGoTo names only a valid icon, as a restored record must.
        exclock_set_timeout_target(code & 1 && nd_is_valid(icon) ? icon : 0);
        break;
    case OP_TIMEOUT_LIMIT: exclock_set_timeout_limit(static_cast<int32_t>(argument) / 1000.0); break;
    case OP_ACTIVITY: code & 1 ? exclock_timeout_activity() : exclock_timeout_ensure(); break;
    case OP_POLL:
        pf::clock_advance(argument & 0xFFFF);
        task_poll(EXTASK_EVENT_MASK);
        break;
    case OP_SAVE:
        for (int m = 0; m < kModuleCount; ++m) save(run, m);
        break;
    case OP_SESSION: session(run); break;
    case OP_HOT_KEYS:
        if (code & 1) exhotkey_collect(icon);
        else exhotkey_clear();
        exhotkey_is_hot_key(argument);
        break;
    case OP_MENU:
        switch (code % 6) {
        case 0: exmenu_add_interaction_menu(icon); break;
        case 1: exmenu_refresh_interaction_menu(icon, code & 8); break;
        case 2: exmenu_remove_interaction_menu(icon); break;
        case 3: exmenu_enable_item(icon, code & 8); break;
        case 4: exmenu_show_menu_bar(code & 8, code & 16, 1); break;
        default: exmenu_handle_shortcut(argument); break;
        }
        break;
    case OP_JUDGE: judge_op(code, argument, icon); break;
    case OP_PERPETUAL: perpetual_op(code, icon); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::atexit(flowfuzz::world_free);
    flowfuzz::world_init();
    sysvar_init_table();
    evsf_init_table();
    exobj_register();
    extask_register();
    exclock_register();
    excurs_register();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t flags = 0;
    decode(data, size, &flags);
    flowfuzz::Input piece;
    piece.flags = flags & flowfuzz::FLAG_OTHER_ORDER;
    if (flowfuzz::open_piece(piece)) {
        Run run;
        for (int m = 0; m < kModuleCount; ++m) run.live[m] = start(m, &run);
        const auto& ops = g_parts[OPS];
        for (size_t at = 0; at + kOpSize <= ops.size(); at += kOpSize) run_op(ops.data() + at, &run);
        session(&run);
        const int end = flags & flowfuzz::FLAG_DELETE ? EXOP_DELETE : EXOP_CLOSE;
        for (int m = kModuleCount - 1; m >= 0; --m) send(kModules[m].handler, end, run.block[m], 0);
        exclock_stop_timeout();
        exmenu_destroy_bar();
        if (DisplayList* list = exobj_display_list(); dml_lock(list)) {
            for (uint8_t* r = dml_first(list); r; r = dml_next(r)) dobj_send(r, 12, nullptr);
            dml_unlock(list);
        }
        dml_free(exobj_display_list());
    }
    flowfuzz::close_piece();
    return 0;
}
