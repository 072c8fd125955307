// The general system functions (beeps, jumps and restarts, the window,
// waiting for the mouse, variables, hosted windows, overlap, saving the
// records, media control, the keyboard focus, icon contents), and the
// graphics, palette and OLE functions.  Each group joins the function
// table from sfgen_install.
#pragma once
#include <cstdint>

#include "script/ev.h"
#include "shell/mem.h"
#include "store/nd.h"

// Every handler of the general, graphics, palette and OLE functions.
void sfgen_install();

// The groups, installed by sfgen_install.
void sfgen_install_window();
void sfgen_install_media();
void sfgen_install_contents();
void sfdraw_install();
void sfdrawi_install();
void sfpal_install();
void sfole_install();

// The text of an icon's expression attribute (1001) rebuilt from its
// compiled form, CR LF pairs turned into CR: a new block, 0 when the icon
// has none.
MemHandle sfgen_get_icon_expression_text(NodeId icon);

// The request that GetProperty (message 55), SetProperty (54) and
// CloseWindow (56) hand to the display objects in the message's argument.
// An object hosting the named window answers nonzero; for 55 it puts its
// answer's text into `answer` (a new block, which the caller then owns).
struct SfWindowRequest {
    const char* window = "";
    const char* property = "";
    const char* value = "";
    MemHandle answer = 0;
};
constexpr int SFGEN_MSG_SET_PROPERTY = 54, SFGEN_MSG_GET_PROPERTY = 55, SFGEN_MSG_CLOSE_WINDOW = 56;

// What WaitMouseUp asks of the program around it; tests replace it (null
// members keep the program's own; null restores them all).
struct SfGenHost {
    int (*pump_one)() = nullptr;      // main_pump_one_message
    void (*wait)() = nullptr;         // block until a message comes
    int (*host_alive)() = nullptr;
};
void sfgen_set_host(const SfGenHost* host);

// The text of a stored text record (the payload of graphics record 152),
// its embedded expressions evaluated for the icon when asked: a new
// block, 0 when the record cannot be unpacked.
MemHandle sfgen_decode_text(const uint8_t* stored, uint32_t size, NodeId icon, int show_values);

// GetIconContents' list and GetDispText's text, for the handlers and
// their tests: the list value (empty for other icons), and the n-th text
// (1-based) as a new block, 0 for none.
void sfgen_icon_contents(NodeId icon, ScriptValue* out);
MemHandle sfgen_display_text(NodeId icon, int n);
