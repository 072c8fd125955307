// What the imported-media modules share: the display record of an
// attached object, the table of live attachments, and the attachment.
#pragma once
#include <cstdint>

#include "playback/mimp.h"
#include "plugin/xasset.h"
#include "present/dobj.h"

// The icon's 16-bit property: watch the file-name expression.
constexpr uint32_t MIMP_PROP_WATCH = 0x2030520;

// The display record of imported media: the display-object header, then
// the icon, the ids of the object, its asset wrapper and its sprite actor
// in the table of live attachments, the ink mode and the foreground and
// background colours (RGB words).
constexpr int MIMP_D_ICON = 50, MIMP_D_OBJECT = 54, MIMP_D_WRAPPER = 58, MIMP_D_ACTOR = 62, MIMP_D_INK = 66,
              MIMP_D_FORE = 68, MIMP_D_BACK = 72;
constexpr int MIMP_DISPLAY_SIZE = 162;

// Live attachments: a pointer kept under a 32-bit id (never 0), so that a
// display record holds no pointer.
uint32_t mimp_handle_put(void* p);
void* mimp_handle_get(uint32_t id);
void mimp_handle_drop(uint32_t id);

ImportedMedia* mimp_object_of(const uint8_t* display);
AssetWrapper* mimp_wrapper_of(const uint8_t* display);
IVeaActor* mimp_actor_of(const uint8_t* display);
// Releases the actor and destroys the wrapper, clearing their ids.
void mimp_release_asset(uint8_t* display);

// Slot 14 of the plain table.
int mimp_attach_to_display(ImportedMedia* o, int32_t kernel_value, uint8_t* display);
// Watches the file-name expression of an attached type-1 source whose
// icon asks for it: trigger kind 8 with the display object's id.
void mimp_watch_file(ImportedMedia* o, uint32_t display_id);
// N of the placement: the placement rectangle, else the asset's bounds,
// else the display rectangle.
Rect mimp_natural_rect(ImportedMedia* o, AssetWrapper* w, const Rect& display);

// The Display-icon variant's table (its failure handling keeps the
// object without media when the file is missing).
const MimpOps* mimp_display_ops();

// Sets an integer property of the asset by name: 0; 8008 when the asset
// refuses it; 0 without a wrapper or when the name cannot be interned.
int media_imported_set_play_rate(AssetWrapper* w, int32_t rate);
int media_imported_set_play_count(AssetWrapper* w, int32_t count);

// The media-information record (MIMP_INFO_SIZE bytes, cut to `size`):
// size, data size, channels, sample size, sample rate, data rate, then
// the format.  8004 without a record, 0 without a source; 8006 when the
// asset lacks one of the properties.
int media_imported_get_info(ImportedMedia* o, uint8_t* record, uint32_t size);
