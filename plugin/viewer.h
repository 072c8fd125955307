// Sprite actors and the viewer.  An asset node's new actor becomes a
// display object with the host's sprite services attached; the optional
// viewer plug-in starts and stops with the Vea host.
#pragma once
#include <cstdint>

#include "plugin/ixasset.h"

// Start-up: the viewer from its registration, else made directly; a
// viewer that nobody supplies is no error.  Shut-down stops and releases
// it.
VeaResult viewer_init();
void viewer_shutdown();
// The viewer (no reference added), null without one.
IVeaViewer* viewer_get();
// Attaches an instance that has no registration (capabilities 0).
VeaResult viewer_attach_asset(AssetWrapper* w, IVeaAsset* asset);
