// The sprite services class (VEA_CLSID_SPRITE_SERVICES): what a sprite
// actor sees of the player.  One instance per actor, bound to the asset
// and the display object of the sprite.
#pragma once

#include "flow/eevthost.h"
#include "plugin/include/vea.h"
#include "store/nd.h"

// Puts the class's form and interface tables into the class table.
void vsprite_install();
// A Sprite icon's sender of events (a new reference), null without one.
EevtSender* vsprite_icon_sender(NodeId icon);
