// Sprite icons: the display objects that show an asset plug-in's actor,
// their handler, the Sprite executor and the module state that keeps the
// assets' actors' data across a resume.
#pragma once
#include <cstdint>

#include "plugin/include/vea.h"
#include "present/dobj.h"
#include "store/exmsg.h"
#include "store/nd.h"

// The sprite kind's handler id and its slot in the registry's kind table.
constexpr uint32_t EXSPRITE_HANDLER = 60;
constexpr int EXSPRITE_KIND = 10;

// The kind data after the record header (no pointers): icon, actor handle,
// the actor's capability record, the rectangle last drawn in and the one
// before it (top, left, bottom, right each).
constexpr int EXSPRITE_OFF_ICON = DOBJ_HEADER_SIZE, EXSPRITE_OFF_ACTOR = DOBJ_HEADER_SIZE + 4,
              EXSPRITE_OFF_CAPS = DOBJ_HEADER_SIZE + 8, EXSPRITE_OFF_DRAWN = DOBJ_HEADER_SIZE + 24,
              EXSPRITE_OFF_REPAIR = DOBJ_HEADER_SIZE + 40;
constexpr uint16_t EXSPRITE_RECORD_SIZE = DOBJ_HEADER_SIZE + 56;

// Attributes of a Sprite icon: its size, and its ink colours.
constexpr uint16_t EXSPRITE_ATTR_SIZE = 75, EXSPRITE_ATTR_FORE = 79, EXSPRITE_ATTR_BACK = 80;
// The saved state's size and its errors.
constexpr int16_t EXSPRITE_STATE_SIZE = 4;
constexpr int EXSPRITE_ERR_DAMAGED = 5000;

// Creates the Sprite icon's object: its display-list id, or 0 (the
// failure reported for the icon).
uint32_t exasset_create_object(NodeId icon, uint16_t sub);
// The display-object handler of sprites.
int32_t exasset_sprite_proc(uint8_t* record, int code, DisplayMessage* msg);
// The actor asks to be redrawn (its update region, or the whole rectangle
// for the one asset type that reports none) or reports new capabilities.
// VEA_E_NO_DISPLAY_OBJECT for anything but the main object of a Sprite
// icon.
VeaResult exasset_invalidate(uint32_t object);
VeaResult exasset_refresh_caps(uint32_t object);
// Every asset instance destroyed (the presentation window ends).
void exasset_clear();
// Module 12: the actors' data saved into two records of the user record
// file and given back on restore.
int exasset_module_state(ModuleStateMessage* message);

// The actors of sprite objects by handle: a new handle for an actor and
// its services (a reference to the services is kept), the actor and the
// services of a handle (no reference added; null for a stale one), and
// the handle forgotten (the services released).
uint32_t exsprite_add_actor(IVeaActor* actor, IVeaSpriteCallback* services);
IVeaActor* exsprite_actor(uint32_t handle);
IVeaSpriteCallback* exsprite_services(uint32_t handle);
void exsprite_forget_actor(uint32_t handle);
// The capability record in a sprite record, and whether it asks for
// animation steps.
void exsprite_put_caps(uint8_t* record, const VeaActorCaps& caps);
VeaActorCaps exsprite_get_caps(const uint8_t* record);
bool exsprite_needs_steps(const VeaActorCaps& caps);
// Start-up: the kind, the executor, the registry's maker and module 12.
void exsprite_install();
void exsprite_remove();
