// The Video icon: starting a stretch of the videodisc, polling it while
// the flow waits, its triggers, ending it, the module's part in the
// module-state protocol, the Video functions and variables, the queries
// the media functions use, and the floating controller.  The devices are
// reached only through the driver layer (media/vdo.h).
#pragma once
#include <cstdint>

#include "flow/exk.h"
#include "media/vdo.h"
#include "platform/win/types.h"
#include "script/ev.h"
#include "store/exmsg.h"
#include "store/nd.h"

// Video icon properties and expressions.
constexpr uint32_t VDO_PROP_SPEED = 0x2010338;        // 0 search only, 1-5 play
constexpr uint32_t VDO_PROP_CHANNEL1 = 0x2000640;
constexpr uint32_t VDO_PROP_CHANNEL2 = 0x2000520;
constexpr uint32_t VDO_PROP_SOUND = 0x2000410;        // command 11
constexpr uint32_t VDO_PROP_PICTURE = 0x2000780;      // command 10
constexpr uint32_t VDO_PROP_PICTURE_OFF = 0x20106C0;  // 0 no, 1 on 1031, 2 also search to the end
constexpr uint32_t VDO_PROP_END_ON = 0x2000204;       // 1: end when 1032 turns true
constexpr uint32_t VDO_PROP_GO_ON = 0x2000001;        // 0: the flow waits
constexpr uint32_t VDO_PROP_CONTROLLER = 0x2000308;   // 1: open the controller
constexpr uint32_t VDO_PROP_INPUT_STOPS = 0x2000102;  // 1: a click or key stops it
constexpr uint16_t VDO_EXPR_START = 1033, VDO_EXPR_END = 1034;
constexpr uint16_t VDO_EXPR_PICTURE_OFF = 1031, VDO_EXPR_END_WHEN = 1032;
constexpr uint16_t VDO_ATTR_PLACEMENT = 32;           // {u16 icon number, u16 sub-index}
constexpr uint16_t VDO_ATTR_CONTROLLER_AT = 8;        // {i16 x, i16 y}
constexpr int32_t VDO_POLL_MS = 300;
constexpr int VDO_CONTROLLER_BUSY = 4;

// The module's state beside the driver state.
struct VideoIconState {
    int16_t speed = 3;          // the speed last set, 1-5
    uint16_t channels = 0;      // bit 0 channel 1, bit 1 channel 2
    pf::HWND controller = 0;
    pf::HFONT controller_font = 0;
};
VideoIconState& vdo_icon_state();

// ---- the icon ----
void vdo_play_icon(NodeId icon, int resume);
int vdo_poll(NodeId icon);
void vdo_trigger(NodeId icon, int property, const ScriptValue* value, int32_t data);
void vdo_end_icon();
int vdo_module_proc(ModuleStateMessage* message);
int vdo_place_for_icon(NodeId icon);
// A display object moved: the overlay follows the current icon's
// placement object.  The placement's result, or -1 for another object.
int vdo_object_moved(NodeId icon, uint16_t sub);
int vdo_set_key_colour(uint32_t colour);
int exnodes_video(KernelMessage* message);

// ---- queries ----
NodeId vdo_get_icon();
int32_t vdo_current_frame();
int32_t vdo_frame_now();
int32_t vdo_last_frame_of_icon();
int vdo_speed_of_icon(NodeId icon, int32_t* out);   // 6 for a null out, else 0
int vdo_is_idle();
int vdo_responding();
int vdo_busy();

// ---- player operations ----
void vdo_stop();
int vdo_search_frame(int32_t frame);

// ---- the controller ----
void vdo_open_control_window(NodeId icon);
void vdo_close_controller();
// Where the controller goes: at its saved place (keeping its size) or
// left-aligned on the presentation window's bottom, then moved wholly
// onto the screen.
struct VdoControllerPlace {
    int has_saved;
    int16_t saved_x, saved_y;
    pf::RECT window;         // the controller's rectangle as made
    pf::RECT presentation;   // the presentation window's, in screen coordinates
    pf::RECT screen;
};
pf::RECT vdo_controller_rect(const VdoControllerPlace& place);
// A controller button's work (1-9).
void vdo_controller_button(int id);

// ---- the Video functions ----
int32_t vdo_fn_display(int argc, ScriptValue* argv);
int32_t vdo_fn_sound(int argc, ScriptValue* argv);
int32_t vdo_fn_speed(int argc, ScriptValue* argv);
int32_t vdo_fn_text(int argc, ScriptValue* argv);
int32_t vdo_fn_pause(int argc, ScriptValue* argv);
int32_t vdo_fn_play(int argc, ScriptValue* argv);
int32_t vdo_fn_step(int argc, ScriptValue* argv);
int32_t vdo_fn_seek(int argc, ScriptValue* argv);
int32_t vdo_fn_chroma_key(int argc, ScriptValue* argv);
MemHandle vdo_fn_send(int argc, ScriptValue* argv);

// The start-up step's part: the hooks of the layers below.
int vdo_install();
void vdo_uninstall();
