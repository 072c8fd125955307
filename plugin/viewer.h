// Sprite actors and the viewer.  An asset node's new actor becomes a
// display object with the host's sprite services attached; the optional
// viewer plug-in starts and stops with the Vea host.
#pragma once
#include <cstdint>

#include "plugin/ixasset.h"
#include "present/dml.h"

// Start-up: the viewer from its registration, else made directly; a
// viewer that nobody supplies is no error.  Shut-down stops and releases
// it.
VeaResult viewer_init();
void viewer_shutdown();
// The viewer (no reference added), null without one.
IVeaViewer* viewer_get();
// Attaches an instance that has no registration (capabilities 0).
VeaResult viewer_attach_asset(AssetWrapper* w, IVeaAsset* asset);

// Sprite actor objects.  A new actor of the node, with the host's sprite
// services connected, is stored in the sprite record (its icon, actor
// handle and capability record).  With `make` the display object is made
// too: appended to the list when one is given, else registered for the
// record's icon under the main sub-index with the mode and layer given.
// The new object's id (0 when none was made: the actor is then taken out
// of the asset's list and released).  The short form makes the object
// exactly when a list is given.
VeaResult viewer_make_actor_object_ex(DisplayList* list, uint8_t* record, AssetNode* node, int make, uint16_t mode,
                                      int32_t layer, uint32_t* id);
VeaResult viewer_make_actor_object(DisplayList* list, uint8_t* record, AssetNode* node, uint32_t* id);
// The second half of the above, for a record whose actor is made: makes
// and binds the display object.
VeaResult viewer_finish_actor_object(DisplayList* list, uint8_t* record, AssetNode* node, uint16_t mode,
                                     int32_t layer, uint32_t* id);
