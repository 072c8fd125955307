// The Display icon's executor part: an icon's stored graphic put on the
// screen as a display-graphics object of the presentation registry (kind
// 1), with its sequence number, layer and display mode; and the picture
// object that the drawing functions draw into (kind 6).
//
// Display-graphics record (118 bytes before the registry's tail):
//   0 the display-object header (its saved bounds are the members'
//     reference frame), 50 the member list's 16-byte header,
//   66 placement, 82 saved placement, 98 the graphic's stored bounds
//   (rects of four i32), 114 i32 opaque flag.
// Picture record (66 bytes before the tail): the header and a member list.
#pragma once
#include <cstdint>

#include "present/dobj.h"
#include "script/ev.h"
#include "store/nd.h"

constexpr int EXDISP_OFF_MEMBERS = DOBJ_HEADER_SIZE;
constexpr int EXDISP_OFF_PLACE = 66, EXDISP_OFF_SAVED_PLACE = 82, EXDISP_OFF_STORED = 98, EXDISP_OFF_OPAQUE = 114;
constexpr uint16_t EXDISP_RECORD_SIZE = 118;
constexpr uint16_t EXDISP_PICTURE_SIZE = 66;

// Handler ids in the display-object handler table.
constexpr uint32_t EXDISP_HANDLER_GRAPHIC = 51;
constexpr uint32_t EXDISP_HANDLER_PICTURE = 52;

// Show flags.
constexpr int EXDISP_REUSE_NUMBER = 1;
constexpr int EXDISP_ERASE_FIRST = 2;
constexpr int EXDISP_RELAYER = 4;

// Icon properties read.
constexpr uint32_t EXDISP_PROP_TRANSITION = 0x4020001;
constexpr uint32_t EXDISP_PROP_SCREEN_ONLY = 10;
constexpr uint32_t EXDISP_PROP_POSITIONING = 5;
constexpr uint32_t EXDISP_PROP_NO_AUTO_ERASE = 9;
constexpr uint32_t EXDISP_PROP_MEMBER_FLAGS = 0x2030520;
constexpr uint32_t EXDISP_PROP_OPAQUE = 0x2030308;
constexpr uint32_t EXDISP_PROP_ERASE_PREVIOUS = 0x2030001;
// Attributes read: position expressions and a fixed point.
constexpr uint16_t EXDISP_ATTR_X = 1025, EXDISP_ATTR_Y = 1026, EXDISP_ATTR_POINT = 5;

// The alert of a display that cannot be built.
constexpr int EXDISP_ALERT = 45;

// Shows the icon's display: the sequence number given (0 when nothing was
// shown).  Flags: reuse the icon's number; erase a display still on
// screen first (only with a transition); move a display still on screen
// to the icon's current layer.
int exdisp_show_icon(NodeId icon, int flags);
// Refreshes the main object's members in place, or shows the icon anew.
void exdisp_redisplay_icon(NodeId icon);
// Loads the icon's graphic and registers its object: its id, or 0.  A
// Sprite icon's object comes from the plug-in host's maker instead (none
// installed: no object).
uint32_t exdisp_create_graphic_object(NodeId icon, uint16_t sub);
using ExdispSpriteMaker = uint32_t (*)(NodeId icon, uint16_t sub);
void exdisp_set_sprite_maker(ExdispSpriteMaker maker);
// The layer the next display of exactly that icon takes; cleared by every
// display.
void exdisp_set_layer_override(NodeId icon, int32_t layer);
void exdisp_get_layer_override(NodeId* icon, int32_t* layer);
// The icon's layer (override or expression) and its display mode.
int32_t exdisp_layer_of(NodeId icon);
int exdisp_mode_of(NodeId icon, int32_t layer);
void exdisp_refresh_members(uint8_t* record, NodeId icon);
void exdisp_place_at(int32_t x, int32_t y, uint8_t* record);
// Positioning kinds 0 and 1: 1 with the point when the icon places its
// display there.
int exdisp_get_position(NodeId icon, const Rect& object, pf::POINT* out);
// Trigger kind 3's handler: the displayed values of the icon changed.
void exdisp_update_displayed_values(NodeId icon, int property, const ScriptValue* value, int32_t data);
// A response whose label comes from its title expression is rebuilt when
// the label changes: a push button's button, a pull-down item's menu.  The
// interaction layer fills the hooks; unset ones do nothing.
struct ExdispLabelHooks {
    void (*rebuild_button)(NodeId response) = nullptr;
    int (*rebuild_menu)(NodeId interaction, int include_all) = nullptr;
};
// Installs the hooks that are set (null ones keep theirs); null clears both.
void exdisp_set_label_hooks(const ExdispLabelHooks* hooks);

// The icon's picture object (sub-index 10) for the drawing functions, with
// the registry's list locked (the caller unlocks it); null when it cannot
// be made.  An existing picture moves to the layer and takes the mode when
// it differs from the one its old layer called for; a new one is made at
// the layer and mode, erased with its icon unless the icon says otherwise.
uint8_t* exfcnpic_get_object(NodeId icon, int mode, int32_t layer);

// The kind handlers.
int32_t exdisp_graphic_proc(uint8_t* record, int code, DisplayMessage* msg);
// A graphic without members (text, OLE) is quiet to the painter: it draws
// only its stored graphic, cut to the repainted area (see dobj.h).
int exdisp_graphic_quiet(const uint8_t* record);
int32_t exfcnpic_proc(uint8_t* record, int code, DisplayMessage* msg);

// Module start: the kind handlers in their slots, trigger kind 3, and the
// Display and Erase executors.
void exdisp_register();
void exdisp_unregister();

// The Display and Erase icons' executors.
struct KernelMessage;
int exnodes_display(KernelMessage* message);
int exnodes_erase(KernelMessage* message);
