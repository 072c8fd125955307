// Erasing: displays go when the flow leaves the icons that showed them,
// by each icon's erase mode, and when an Erase icon asks.  Containers keep
// their bookkeeping in their runtime records (exbr): a mask of the erase
// modes that may still be on screen, and an erase list of
// (number << 2) | mode entries for displays they answer for beyond their
// direct children.  Everything works in display sequence numbers (exseq):
// an erase removes the registry objects of a range of numbers and records
// the range as erased.
#pragma once
#include <cstdint>

#include "store/nd.h"

// Icon properties read.
constexpr uint32_t EXERASE_PROP_MODE = 7;             // an icon's erase option (16 bits)
constexpr uint32_t EXERASE_PROP_LAYER = 1044;         // layer expression
constexpr uint32_t EXERASE_PROP_MOTION_LAYER = 1013;  // a Motion icon's target layer
constexpr uint32_t EXERASE_PROP_PAGE_ERASE = 0x4040001;

// The icon's layer expression as an integer clamped to an i16 (a Movie
// icon's layer is at least 1).
int32_t exerase_eval_layer(NodeId icon, uint16_t property);
int32_t exerase_clamp_layer(NodeId icon, int32_t value);
// 1 for a Framework page, 2 for another child of a Framework, else the
// icon's erase option (0..3).
int exerase_get_erase_mode(NodeId icon);

// Bookkeeping as icons finish or display deeper inside a container.
void exerase_note_child(NodeId container, NodeId icon);
void exerase_note_display(NodeId container, NodeId icon);
void exerase_add_entry(NodeId container, int number, int mode);
void exerase_clear(NodeId container);

// Erases what the container's children showed with an erase mode at or
// below the level (0, 1 or 2); level 2 also clears its bookkeeping.
void exerase_erase_children(NodeId container, int level);
// Media first: before a container's children are erased, the modules
// that play media (a sound, the video player) stop what an icon under the
// container plays.  Hooks compose; -1 when the table is full.
using ExeraseMediaHook = void (*)(NodeId container, int level);
int exerase_add_media_hook(ExeraseMediaHook hook);
void exerase_remove_media_hook(ExeraseMediaHook hook);
// 1 when the media icon lies under the container and the erase mode of
// the container's child on the way to it is at most the level.
int exerase_media_goes(NodeId container, int level, NodeId media_icon);
// Erases what one response showed inside the innermost container.
void exerase_erase_response(NodeId icon);
// Every live registry object, from the top down, goes unless it belongs to
// the icon's file and its key is in `keep` ({u16 icon number, u16
// sub-index} pairs): erased when `erase` is nonzero, else hidden.
void exerase_erase_all_but(NodeId icon, const uint8_t* keep, int count, int erase);

// The innermost container of the run: from the kernel's current icon up
// through its parents, then through the call frames to their callers; 0
// when the run has ended or none is found.
NodeId exerase_innermost_container();
// The child of `container` on the way down to `icon` (0 when `icon` does
// not lie under it).
NodeId exerase_child_toward(NodeId container, NodeId icon);

// Module start: the kernel's erase hooks (children, finished child, the
// reset of a new run, an entry pane's first display, a returned call).
void exerase_register();

// The kernel's pending erase: remembers the icon's stretch of displays
// (from its sequence number to the latest) so that exk_run_pending_erase
// erases it later; it replaces any stretch remembered before.
void exk_note_pending_erase(NodeId icon);
