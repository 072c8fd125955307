// The presentation window's state on the flow side: the transition chosen
// for the next screen update and the flushing of pending changes under
// it, zoom transitions, the keyboard focus among display objects, the
// idle broadcast, and the saving and restoring of the presentation list
// with the run state (module 13).
#pragma once
#include <cstdint>

#include "shell/rect.h"
#include "store/exmsg.h"
#include "store/nd.h"

// ---- transitions and flushing ----

// Selections: -1 none since the run started, 0 none, 1 and 2 zoom, 255 and
// above external, others built in.
constexpr int EXWIND_NONE_YET = -1;
constexpr int EXWIND_ZOOM_OUT = 1, EXWIND_ZOOM_VERT = 2, EXWIND_EXTERNAL = 255;
// The settings attribute of displays and erase lists.
constexpr uint16_t EXWIND_ATTR_DISPLAY = 63;

// Selects the transition for the next update.  The same selection changes
// nothing; the first since the run started is simply taken; otherwise a 0
// while a transition runs is ignored, and changes pending under a
// selection other than a zoom are flushed under it first.  0.
int exwind_select_transition(int transition, NodeId icon, uint16_t attribute);
void exwind_clear_transition();
int exwind_get_transition();
NodeId exwind_get_transition_icon();
uint16_t exwind_get_transition_attribute();
// The raw set, and the reset (selection, icon and attribute 0).
void exwind_set_transition(int transition, NodeId icon, uint16_t attribute);
void exwind_reset_transition();
void exwind_set_transition_busy(int busy);
int exwind_transition_busy();

// Paints pending changes under the selection (nothing while a registry
// walk runs or nothing changed); with `reset` the selection is 0 after.
void exwind_flush(int reset);
void exwind_flush_display();
// The zoom of a selected zoom transition, after a display is created
// (showing 1) or before it is erased or hidden (0).
void exzoom_run(NodeId icon, uint16_t sub, int showing);

void exwind_get_presentation_rect(Rect* out);
void exwind_redraw_all();
// Focus to none and every registry object marked deleted.
void exwind_erase_all();
// Message 82 to every registry object, from the top down.
void exwind_idle_broadcast();

// ---- focus ----

void exwind_get_focus(NodeId* icon, uint16_t* sub);
// 1 when the focus is (now) on the key; the object may refuse (message 62).
int exwind_set_focus(NodeId icon, uint16_t sub);
void exwind_set_focus_active(int active);

// Who hears that the run is shown again (0) or ends (1): the plug-in
// host's window-state notices.  Null (the default) tells nobody.
void exwindst_set_notice_hook(void (*hook)(int which));
// Called after the window's objects are freed when the run state closes:
// the plug-in host lets go of the objects it kept for them (null: none).
void exwindst_set_close_hook(void (*hook)());
// An input-method message (269..271) for the object with the focus: it
// gets message 78 with the message number in the block's flag word,
// wParam in its x, lParam in its key and the presentation's device
// context.  The object's answer; 0 without a focus, an object or a dc.
int32_t exwind_send_input_method(uint32_t message, uint32_t wparam, int32_t lparam);

// ---- module 13 ----

// The state: the records of the list's contents, the attached data, its
// index and the palette; the focus key and its window-active flag; the
// next display id.
constexpr int EXWIND_STATE_SIZE = 22;
// Operations 1-7, 10, 11, 13 and 14.  Messages 66 and 67 carry in `io` the
// attached-data callback (block, sub-key, argument, the record's id), which
// copies a handed block on saving and answers a new block (or 0) on
// restoring.
int exwind_state(ModuleStateMessage* message);
// Module start: joins the module-state table and installs the kernel's,
// the registry's and the run layer's hooks and the KeyboardFocus owner.
int exwind_register();
void exwind_unregister();

// ---- mouse input ----

// A Windows mouse message (512..521) at a point in presentation-window
// client coordinates: the click tracker hears of it and the mouse trigger
// events fire (7 for a move; 6 for a button going down or up, but not for
// a double click).
void exwind_route_mouse(uint32_t message, int x, int y);
