// The asset services class (VEA_CLSID_ASSET_SERVICES): what an asset
// plug-in sees of the player.  Each asset wrapper makes one, binds it to
// itself and hands it to its asset.
#pragma once

#include "plugin/include/vea.h"
#include "plugin/xasset.h"

// Puts the class's form and interface tables into the class table, and
// the handler of property watches into the trigger module.
void vasset_install();
void vasset_remove();
