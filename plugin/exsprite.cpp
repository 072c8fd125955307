// Sprite icons (see exsprite.h).
#include "plugin/exsprite.h"

VeaResult exasset_invalidate(uint32_t) { return VEA_E_NO_DISPLAY_OBJECT; }
VeaResult exasset_refresh_caps(uint32_t) { return VEA_E_NO_DISPLAY_OBJECT; }
void exsprite_install() {}
