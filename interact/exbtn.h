// Push buttons on the presentation: the response button of a push-button
// response (sub-index 1) and the wait button of a Wait icon, a pause or an
// Interaction whose exit pauses (sub-index 4).  Both are registry objects
// of display-object kinds 3 and 4, drawn from a button definition
// (btn.h) in one of eight looks, kept in step with the response's state,
// and taken when a press is released over them.  Also the pressed look
// of click areas and hot objects and the short press effects of keys.
//
// Button object record (after the display-object header):
//   50 u16 flags (EXBTN_F_*)   52 u16 look (0-7)   54 u32 definition
//   58 char[410] label   468 i32 cursor kind   472 i32 cursor value
//   476 u16 nesting depth   478 u16 press pending
#pragma once
#include <cstdint>

#include "flow/exobj.h"
#include "platform/gdi/gdi.h"

constexpr uint32_t EXBTN_HANDLER = 58;
constexpr int EXBTN_KIND = 3, EXBTN_KIND_WAIT = 4;
constexpr uint16_t EXBTN_RECORD_SIZE = 480;
constexpr int EXBTN_OFF_FLAGS = 50, EXBTN_OFF_LOOK = 52, EXBTN_OFF_DEF = 54, EXBTN_OFF_LABEL = 58,
              EXBTN_OFF_CURSOR = 468, EXBTN_OFF_DEPTH = 476, EXBTN_OFF_PENDING = 478;
constexpr int EXBTN_LABEL_SIZE = 410;

constexpr uint16_t EXBTN_F_ACTIVE = 0x01, EXBTN_F_ENABLED = 0x02, EXBTN_F_HIDDEN = 0x04, EXBTN_F_DEFAULT = 0x08,
                   EXBTN_F_DIMMED = 0x10, EXBTN_F_CHECKED = 0x20, EXBTN_F_PENDING = 0x40,
                   EXBTN_F_TOGGLES = 0x80, EXBTN_F_HOVER = 0x100, EXBTN_F_HOVER_CHECKED = 0x200,
                   EXBTN_F_TRANSPARENT = 0x400, EXBTN_F_MAC = 0x800, EXBTN_F_TRIGGERS = 0x1000,
                   EXBTN_F_GRAPHIC = 0x2000;

// Looks: 0 up, 1 hover, 2 pressed, 3 disabled; 4-7 the same checked.
enum : int { EXBTN_UP = 0, EXBTN_HOVER = 1, EXBTN_PRESSED = 2, EXBTN_DISABLED = 3, EXBTN_CHECKED_LOOK = 4 };

// Icon properties.
constexpr uint32_t EXBTN_PROP_DEFINITION = 0x30c0002, EXBTN_PROP_DIMMED = 0x10b0640,
                   EXBTN_PROP_DEFAULT = 0x10b0780, EXBTN_PROP_WAIT_DEFAULT = 0x2000640,
                   EXBTN_PROP_PERPETUAL = 0x1000102;
constexpr uint16_t EXBTN_ATTR_PLACE = 6, EXBTN_EXPR_LABEL = 1011, EXBTN_EXPR_LAYER = 1044;
// The root icon's wait-button label and its character-set flag byte.
constexpr uint16_t EXBTN_ATTR_WAIT_LABEL = 22, EXBTN_ATTR_LABEL_CHARSET = 23;
// The runtime checked bit of a response (module 7's second word).
constexpr uint16_t EXBTN_RUNTIME_CHECKED = 0x0400;
// How long a key's press and a pressed area's release are shown.
constexpr uint32_t EXBTN_HOLD_MS = 150;
constexpr int EXBTN_SLOT = 13;

// ---- objects (exbtn.cpp) ----
void exbtn_create_button_object(NodeId icon, uint16_t sub, int enabled);
void exbtn_set_enabled(NodeId response, int enabled);
int exbtn_set_active(NodeId response, int active);
void exbtn_flush_pending();
int exbtn_update_look(uint8_t* record);
void exbtn_sync_checked(NodeId icon, uint16_t sub);
void exbtn_recreate(NodeId response);
void exbtn_get_default(NodeId* icon, uint16_t* sub);
void exbtn_clear_default();
int exbtn_can_press(NodeId icon, uint16_t sub);
void exbtn_set_wait_button_enabled(NodeId icon, int enabled);
void exbtn_apply_layers(NodeId interaction);
// mode < 0: 4 when the interaction's layer is positive, else 2.
void exbtn_send_display_mode(NodeId interaction, int mode);
// The release of a pressed button: 1 when its look changed.
int exbtn_release(uint8_t* record, int inside, int by_mouse);
void exbtn_take(NodeId icon, uint16_t sub);
// The kind handler.
int32_t exbtn_proc(uint8_t* record, int code, DisplayMessage* msg);

// ---- labels and placement (exbtnplace.cpp) ----
void exbtn_get_label(NodeId icon, uint16_t sub, char* out, int size);
int exbtn_text_width(const char* text, int slot);
int exbtn_text_height(int slot);
// The rectangle of a new button object (flags as far as known: the
// default bit adds the default ring's 2 pixels).
pf::RECT exbtn_place(NodeId icon, uint16_t sub, uint32_t definition, const char* label, uint16_t flags);
// A wait button's stored place: 2 a full rectangle, 1 a position only
// (left, top), 0 none (shorter than 4 bytes, or absent).
int exbtn_stored_place(NodeId icon, pf::RECT* out);

// ---- press effects (exbtnfx.cpp) ----
void exbtn_press_and_release(NodeId icon, uint16_t sub);
void exbtn_flash_area(NodeId response);
void exbtn_draw_area_pressed(NodeId response);
void exbtn_draw_dotted_frame(pf::HDC dc, const pf::RECT& r, int cross);
// Lets `ms` pass from `since` on the tick count, taking no message.
void exbtn_hold_until(uint32_t since, uint32_t ms);

// Module start: the kind handler in kinds 3 and 4.
void exbtn_register();
void exbtn_unregister();
