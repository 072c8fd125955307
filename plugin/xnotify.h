// Notification clients: plug-ins register a client for one of five kinds
// of player event (clock ticks, palette and display changes, two
// presentation-window states), and the player's modules announce them
// here.  One counter per kind makes an announcement nobody listens to
// cost nothing; the idle pump asks how long it may sleep before the next
// clock client is due.
#pragma once
#include <cstdint>

#include "plugin/include/vea.h"

// The kinds, in the order of the counters.
enum XnotifyKind { XN_DISPLAY = 0, XN_CLOCK = 1, XN_PALETTE = 2, XN_WINDOW_A = 3, XN_WINDOW_B = 4, XN_KINDS = 5 };

VeaResult xnotify_init();
// Releases every client and empties the table.
void xnotify_free();
// Announces the kind (for the clock, the data is the current time): 0, or
// VEA_E_INVALID_ARG for an identifier that names no kind.
VeaResult xnotify_send(const VeaGuid* kind);
VeaResult xnotify_send_kind(XnotifyKind kind);
// Milliseconds until the earliest clock client is due (-1 with none); the
// trim flag takes a 2 ms margin.
int32_t xnotify_next_due(int trim);
// Clients of the clock kind, and of any kind.
int32_t xnotify_timer_count();
int32_t xnotify_count(XnotifyKind kind);

// The registration interface of the host callback class.
const void* xnotify_table();
// The player's hooks that announce the kinds (idle pump, motion, palette,
// window states).
void xnotify_install_hooks();
void xnotify_remove_hooks();
