// Event triggers: live icon properties re-evaluated when the events they
// listen to are raised.  Raising an event first tests the combined event
// mask (the OR of the masks of all live triggers), so an event that no
// trigger listens to costs one bit test.
#pragma once
#include <cstdint>

// Event code of an assigned variable.
constexpr int EXTRIG_EVENT_VARIABLE = 1;

// The combined event mask: bit n is set while some trigger listens to code n.
uint32_t extrig_get_mask();
void extrig_set_mask(uint32_t mask);

// Where changed variables are recorded for the next trigger pass (the
// variable store's changed-variable sets).
using ExtrigChangeRecorder = void (*)(uint32_t scope_icon, uint16_t variable_id);
void extrig_set_change_recorder(ExtrigChangeRecorder recorder);

// A variable was assigned or a list it holds changed: recorded as changed
// when some trigger listens to code 1, else nothing happens.
void extrig_note_variable_changed(uint32_t scope_icon, uint16_t variable_id);
