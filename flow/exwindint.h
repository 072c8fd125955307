// Inside the presentation window state: shared by its source files only.
#pragma once
#include <cstdint>

#include "flow/exwind.h"

struct ExwindFocus {
    NodeId icon = 0;
    uint16_t sub = 0;
    int32_t active = 0;   // the window was active when the focus was given
};
ExwindFocus& exwind_focus();

// The selection as at the start of a run (-1, nothing busy).
void exwind_restart_selection();
// The Framework's page transition, selected with the Framework's icon.
void exwind_take_page_transition(int transition, NodeId framework);
void exwind_drop_focus(NodeId icon, uint16_t sub);

// The zoom's temporary object: its handler id and the handler's start.
constexpr uint32_t EXWIND_HANDLER_ZOOM = 57;
void exzoom_register();
