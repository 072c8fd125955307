// The Framework icon: three child lists (pages, entry pane, exit pane).
// Entering it runs the entry pane and then shows the first page; a
// finished page stops the flow until the learner navigates; leaving it
// (or jumping out) runs the exit pane, which the kernel queues.
#pragma once
#include <cstdint>

#include "store/nd.h"

struct KernelMessage;

constexpr int EXCONTXT_PAGES = 2;
constexpr int EXCONTXT_ENTRY_PANE = 3;
constexpr int EXCONTXT_EXIT_PANE = 4;
// The Framework's page transition (type byte 4).
constexpr uint32_t EXCONTXT_PROP_TRANSITION = 0x4040001;

// The executor (kernel slot 12).
int excontxt_handler(KernelMessage* message);

// A jump leaves the entry pane: the pane's first display, when live, goes
// into the Framework's erase list with mode 2.
void excontxt_note_entry_pane(NodeId framework);

// The page transition selected for the next screen update when a page
// became current (0 when none is pending); the presentation takes it.
int excontxt_pending_transition();
void excontxt_clear_pending_transition();
// Told when a page became current and its transition is pending, so that
// the presentation can select it at once; none by default.
void excontxt_set_page_hook(void (*hook)(NodeId framework));
// The transition of the page change the Navigate support last heard of,
// until the page finishes.
int excontxt_remembered_transition();
