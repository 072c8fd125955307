// Module 23: miscellaneous run flags -- the flag word (bit 0 the entry
// flag) and the 48-byte drawing state of the graphics functions, which
// the graphics layer fetches and applies through its hooks.
#include <cstring>

#include "script/exstate.h"
#include "shell/mem.h"

namespace {

// Keeps a small state block in step with the graphics layer as the run is created, saved, restored
// and closed. The saved block holds the flag word in bytes 0-1 and the drawing bytes in 2-49, 50
// in all. Hooks are optional and outlast a close.
uint16_t g_flags = 0;
uint8_t g_drawing[EXMISC_DRAWING_SIZE] = {};
ExmiscDrawing g_hooks;

}  // namespace

void exmisc_set_drawing(const ExmiscDrawing* drawing) { g_hooks = drawing ? *drawing : ExmiscDrawing{}; }

int exmisc_get_entry_flag() { return g_flags & 1; }
// Only bit 0 changes: clearing it in 5 leaves 4.
void exmisc_set_entry_flag(int flag) { g_flags = static_cast<uint16_t>(flag ? g_flags | 1 : g_flags & ~1u); }

int exmisc_state(ModuleStateMessage* m) {
    switch (m->operation) {
    case EXOP_INIT:
        m->state_size = EXMISC_STATE_SIZE;
        g_flags = 1;
        std::memset(g_drawing, 0, sizeof g_drawing);
        // Reset comes before fetch, so the block records the fresh drawing state.
        if (g_hooks.reset) g_hooks.reset();
        if (g_hooks.fetch) g_hooks.fetch(g_drawing);
        // A restart sends no block; the globals are still set.
        if (m->state) {
            mem_put_u16(m->state, g_flags);
            std::memcpy(m->state + 2, g_drawing, EXMISC_DRAWING_SIZE);
        }
        return 0;
    case EXOP_RESTORE:
        // Checked first, so a refused block changes nothing.
        if (m->state_size != EXMISC_STATE_SIZE || !m->state) return EX_ERR_STATE_SIZE;
        g_flags = mem_get_u16(m->state);
        std::memcpy(g_drawing, m->state + 2, EXMISC_DRAWING_SIZE);
        if (g_hooks.apply) g_hooks.apply(g_drawing);
        return 0;
    case EXOP_SAVE:
        // Unlike a restore, a block of the wrong size is skipped without an error.
        if (m->state_size != EXMISC_STATE_SIZE || !m->state) return 0;
        if (g_hooks.fetch) g_hooks.fetch(g_drawing);
        mem_put_u16(m->state, g_flags);
        std::memcpy(m->state + 2, g_drawing, EXMISC_DRAWING_SIZE);
        return 0;
    case EXOP_SUSPEND:
        if (g_hooks.end) g_hooks.end();
        return 0;
    case EXOP_CLOSE:
    case EXOP_DELETE:
        if (g_hooks.end) g_hooks.end();
        g_flags = 0;
        return 0;
    default:
        return 0;
    }
}
