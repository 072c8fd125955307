// Event triggers: the combined event mask and the notice of changed
// variables.
#include "flow/extrig.h"

namespace {

uint32_t g_mask = 0;
ExtrigChangeRecorder g_recorder = nullptr;

}  // namespace

uint32_t extrig_get_mask() { return g_mask; }
void extrig_set_mask(uint32_t mask) { g_mask = mask; }

void extrig_set_change_recorder(ExtrigChangeRecorder recorder) { g_recorder = recorder; }

void extrig_note_variable_changed(uint32_t scope_icon, uint16_t variable_id) {
    if (!(g_mask & (1u << EXTRIG_EVENT_VARIABLE))) return;
    if (g_recorder) g_recorder(scope_icon, variable_id);
}
