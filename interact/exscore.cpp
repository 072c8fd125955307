// The score block: six 16-bit counters and the total score, a 64-bit real.
#include "interact/exscore.h"

#include <cstring>

#include "script/exbr.h"
#include "script/exeval.h"
#include "script/exstate.h"
#include "script/svid.h"
#include "script/svset.h"
#include "shell/mem.h"

namespace {

// Keeps one score block for the run and copies it to and from a 20-byte state image. Entering an
// interaction or taking a response raises counters only if the interaction has a judged response,
// while the response's score is added to the total either way. Script reads and assignments find a
// counter by its id's distance from SVID_JudgedInteractions, so the ids, the enum and the array
// must keep one order.
constexpr int kCounters = 6;   // JudgedInteractions .. FirstTryWrong, in id order
enum { kInteractions, kResponses, kCorrect, kWrong, kFirstCorrect, kFirstWrong };

struct Score {
    uint16_t counter[kCounters] = {};
    double total = 0.0;
};
Score g_score;

// Wraps from 65535 to 0.
void bump(int i) { g_score.counter[i] = static_cast<uint16_t>(g_score.counter[i] + 1); }

// Layout: the counters in bytes 0 to 11, then the low and high halves of the total's bit pattern
// at 12 and 16, 20 bytes in all. read_block must mirror any change.
void write_block(uint8_t* out) {
    for (int i = 0; i < kCounters; ++i) mem_put_u16(out + 2 * i, g_score.counter[i]);
    uint64_t bits = 0;
    std::memcpy(&bits, &g_score.total, sizeof bits);
    mem_put_u32(out + 12, static_cast<uint32_t>(bits));
    mem_put_u32(out + 16, static_cast<uint32_t>(bits >> 32));
}

void read_block(const uint8_t* in) {
    for (int i = 0; i < kCounters; ++i) g_score.counter[i] = mem_get_u16(in + 2 * i);
    const uint64_t bits = mem_get_u32(in + 12) | (static_cast<uint64_t>(mem_get_u32(in + 16)) << 32);
    std::memcpy(&g_score.total, &bits, sizeof bits);
}

int status_of(NodeId response) { return static_cast<int>(nd_get_prop(response, EXSCORE_PROP_STATUS)); }

// One child with a nonzero status is enough; an interaction without children is not judged.
bool is_judged(NodeId interaction) {
    for (NodeId r = nd_get_first_child(interaction); r; r = nd_get_next(r))
        if (status_of(r) != 0) return true;
    return false;
}

int32_t percent(uint16_t part) {
    // The sum is taken in 32 bits, so it cannot wrap as a counter does. Division truncates: 2
    // correct and 1 wrong give 66 and 33, which do not add up to 100.
    const int32_t sum = g_score.counter[kCorrect] + g_score.counter[kWrong];
    return sum ? part * 100 / sum : 0;
}

int counter_index(int id) { return id >= SVID_JudgedInteractions && id <= SVID_FirstTryWrong ? id - SVID_JudgedInteractions : -1; }

// Initialize's reset of a counter.
int reset_counter(int id) {
    const int i = counter_index(id);
    if (i < 0) return 0;
    g_score.counter[i] = 0;
    return 1;
}

}  // namespace

int exscore_state(ModuleStateMessage* m) {
    switch (m->operation) {
        case EXOP_INIT:
            m->state_size = EXSCORE_STATE_SIZE;
            g_score = Score{};
            // The size is reported even when no buffer is supplied; the cleared block is written
            // only into a given one.
            if (m->state) write_block(m->state);
            return 0;
        case EXOP_RESTORE:
            // Refused before anything is read, so a state of another size leaves the current score
            // untouched.
            if (m->state_size != EXSCORE_STATE_SIZE || !m->state) return EX_ERR_STATE_SIZE;
            read_block(m->state);
            return 0;
        case EXOP_SAVE:
            if (m->state_size == EXSCORE_STATE_SIZE && m->state) write_block(m->state);
            return 0;
        default:
            return 0;
    }
}

int exscore_interaction_entered(NodeId interaction) {
    if (!is_judged(interaction)) return 0;
    bump(kInteractions);
    return 1;
}

void exscore_response_taken(NodeId interaction, NodeId response) {
    if (is_judged(interaction)) {
        const int status = status_of(response);
        // Depends on the interaction's counter already standing at 1 when its first response is
        // reported.
        const bool first_try = exbr_get_counter(interaction) == 1;
        bump(kResponses);
        if (status == 1) {
            bump(kCorrect);
            if (first_try) bump(kFirstCorrect);
        } else if (status == 2) {
            bump(kWrong);
            if (first_try) bump(kFirstWrong);
        }
    }
    g_score.total += exeval_eval_real(response, EXSCORE_EXPR_SCORE, 0.0);
}

int exscore_get_variable(int id, ScriptValue* out) {
    const int i = counter_index(id);
    if (i >= 0) {
        ev_value_set_int(g_score.counter[i], out);
    } else if (id == SVID_PercentCorrect) {
        ev_value_set_int(percent(g_score.counter[kCorrect]), out);
    } else if (id == SVID_PercentWrong) {
        ev_value_set_int(percent(g_score.counter[kWrong]), out);
    } else if (id == SVID_TotalScore) {
        ev_value_set_real(g_score.total, out);
    } else {
        return 0;
    }
    return 1;
}

int exscore_set_variable(int id, const ScriptValue* value) {
    const int i = counter_index(id);
    if (i < 0) return 0;
    ScriptValue v;
    // Conversion changes a value in place, so it works on a copy. If memory runs out, the id still
    // counts as handled and the counter keeps its value.
    if (ev_value_copy(&v, value) == EV_ERR_NO_MEMORY) return 1;
    ev_value_convert(&v, EV_INT);
    const int32_t n = ev_get_int(&v);
    ev_value_free(&v);
    // Negative numbers become 0; larger ones keep their low 16 bits, so 65537 stores 1.
    g_score.counter[i] = static_cast<uint16_t>(n < 0 ? 0 : n);
    return 1;
}

int exscore_register() {
    // Starts from the setters already installed, so replacing two of them keeps the others.
    SysvarSetters setters = *sysvar_get_setters();
    setters.score_set = exscore_set_variable;
    setters.score_reset = reset_counter;
    sysvar_set_setters(&setters);
    return ex_register_module(EXMOD_SCORE, exscore_state);
}
