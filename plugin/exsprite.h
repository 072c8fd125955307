// Sprite icons: the display objects that show an asset plug-in's actor,
// their handler, the Sprite executor and the module state that keeps the
// assets' data across a resume.
#pragma once
#include <cstdint>

#include "plugin/include/vea.h"
#include "store/nd.h"

// The actor asks to be redrawn (its update region, or the whole rectangle
// for the one asset type that reports none) or reports new capabilities.
// VEA_E_NO_DISPLAY_OBJECT for anything but the main object of a Sprite
// icon.
VeaResult exasset_invalidate(uint32_t object);
VeaResult exasset_refresh_caps(uint32_t object);
void exsprite_install();
