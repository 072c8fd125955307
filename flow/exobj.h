// The presentation registry: the flow's view of the presentation list.
// Every object an icon puts on the screen is a display object of that list
// registered under the key (icon, sub-index), with its icon's layer, its
// display sequence number and a kind handler.  Executors, erasing, the
// window state, motion and the drawing functions reach screen objects only
// through these calls.
//
// A registry object's record ends with a 174-byte tail (found from the
// record's length), and its handler is the registry's dispatcher, which
// hands messages on to the kind handler kept in the tail.  Records hold no
// pointers: both handlers are ids of the display-object handler table.
#pragma once
#include <cstdint>

#include "present/dobj.h"
#include "store/nd.h"

// The dispatcher's id in the display-object handler table.
constexpr uint32_t EXOBJ_HANDLER_DISPATCH = 48;

// ---- the tail ----
constexpr int EXOBJ_TAIL_SIZE = 174;
constexpr int EXOBJ_T_KIND = 0, EXOBJ_T_ICON = 4, EXOBJ_T_SUB = 8, EXOBJ_T_SEQ = 10, EXOBJ_T_LAYER = 12,
              EXOBJ_T_MOTION_STATE = 16, EXOBJ_T_POSITION = 20, EXOBJ_T_TIMED = 60, EXOBJ_T_DRAG = 106,
              EXOBJ_T_ANIMATED = 160, EXOBJ_T_MODE = 164, EXOBJ_T_AUTO_ERASE = 166, EXOBJ_T_SHOWN_BY = 170;
constexpr int EXOBJ_MOTION_IDLE = 2;

// Layers: on top at creation, and the limits used without a neighbour.
constexpr int32_t EXOBJ_LAYER_TOP = 0x100000;
constexpr int32_t EXOBJ_LAYER_ABOVE_ALL = 0x40000000;
constexpr int32_t EXOBJ_LAYER_BELOW_ALL = -0x40000000;

// Sub-indexes of an icon's objects.
enum : uint16_t {
    EXOBJ_SUB_MAIN = 0, EXOBJ_SUB_BUTTON = 1, EXOBJ_SUB_ENTRY = 2, EXOBJ_SUB_CHECK = 3, EXOBJ_SUB_WAIT = 4,
    EXOBJ_SUB_CLOCK = 5, EXOBJ_SUB_MENU = 7, EXOBJ_SUB_PICTURE = 10,
};

// The kind table: index 0 the default handler, 1 display graphics, 2 movie,
// 3 and 4 buttons, 5 entry field, 6 picture, 7 clock, 8 check mark,
// 9 external movie, 10 plug-in sprite.  Saved state holds the index.
constexpr int EXOBJ_KIND_COUNT = 11;
// Fills slot 1..10 with a display-object handler id (0 empties it).  An
// empty slot answers with the default handler.
void exobj_set_kind(int index, uint32_t handler_id);
// The slot of a handler id (0 when it is in no slot), and the handler id of
// a slot (the default for an empty slot or one outside 0..10).
int exobj_kind_index(uint32_t handler_id);
uint32_t exobj_kind_handler(int index);
// What a kind clears in the stored copy of its records (its run-time
// handles), called by exobj_prepare_save; null for none.
using ExobjKindSaver = void (*)(uint8_t* record);
void exobj_set_kind_saver(int index, ExobjKindSaver saver);
ExobjKindSaver exobj_kind_saver(int index);

struct ExobjKey {
    NodeId icon = 0;
    uint16_t sub = 0;
};

// ---- record helpers ----
// 1 when the record is a registry object (its handler the dispatcher and
// long enough to hold a tail).
int exobj_is_registry(const uint8_t* record);
// 1 for a registry object not marked deleted.
int exobj_is_live(const uint8_t* record);
uint8_t* exobj_tail(uint8_t* record);
const uint8_t* exobj_tail(const uint8_t* record);
NodeId exobj_icon_of(const uint8_t* record);
uint16_t exobj_sub_of(const uint8_t* record);
int16_t exobj_get_seq(const uint8_t* record);
void exobj_set_seq(uint8_t* record, int16_t number);
int32_t exobj_get_layer_of(const uint8_t* record);
void exobj_set_auto_erase(uint8_t* record, int on);
void exobj_set_shown_by(uint8_t* record, NodeId icon);
int exobj_is_content_subindex(uint16_t sub);

// ---- the list ----
DisplayList* exobj_display_list();
// Registry walks under way; painting waits while it is above 0.
int exobj_walk_depth();

// ---- creating and finding ----
// The record (its own length in its first word) is copied with a tail
// added; the new object's display-list id, or 0 (icon 0, the key taken,
// or no memory: error 8 reported for the icon).
uint32_t exobj_create(const uint8_t* record, uint32_t kind_handler, NodeId icon, uint16_t sub, uint16_t mode,
                      int32_t layer);
// The live object of the key with the list locked (the caller unlocks),
// or null with the list unlocked.
uint8_t* exobj_find(NodeId icon, uint16_t sub);
uint8_t* exobj_find_by_id(uint32_t id);
int exobj_exists(NodeId icon, uint16_t sub);
int exobj_get_bounds(NodeId icon, uint16_t sub, Rect* out);
int exobj_get_center(NodeId icon, uint16_t sub, pf::POINT* out);

// Walks the live registry objects, from the top down or from the bottom
// up.  The callback answers nonzero to go on; where it stops, `out` gets
// that object's key, else (0, 0).  Callbacks must not unlock the list.
using ExobjVisit = int (*)(uint8_t* record, void* data, void* user);
void exobj_for_each(ExobjVisit visit, void* data, void* user, ExobjKey* out);
void exobj_for_each_upward(ExobjVisit visit, void* data, void* user, ExobjKey* out);

// ---- erasing, hiding, modes and layers ----
void exobj_erase(NodeId icon, uint16_t sub);
// Auto-erase objects numbered first..last (a last of 0: the counter's value).
void exobj_erase_seq_range(int first, int last);
// Auto-erase objects at or below the layer (for a layer of 0 or below,
// only objects of display mode 2).
void exobj_erase_to_layer(int32_t layer);
void exobj_hide(NodeId icon, uint16_t sub);
void exobj_set_display_mode(NodeId icon, uint16_t sub, int mode);
// The default answer to message 77 (display mode 2, 4 or 8; also 10, 12).
int32_t exobj_apply_display_mode(uint8_t* record, int mode);
// Moves the object to the layer (placement 1: above the objects of an equal
// upper neighbour; 2: below the objects of its new layer); 0 without it.
int exobj_set_layer(NodeId icon, uint16_t sub, int32_t layer, int placement);
// Moves the object to its icon's layer: the icon's own layer expression for
// the main display and the entry field, the parent's for a response
// button, layer 0 for the rest.
void exobj_apply_icon_layer(NodeId icon, uint16_t sub);
int exobj_any_draggable();
void exobj_set_animated(uint8_t* record, int flag);
// For message 11 of kinds that move but never resize: the requested
// rectangle becomes the current one moved onto the request's centre.
void exobj_move_only_bounds(const uint8_t* record, int code, DisplayMessage* msg);

// The object under the point (display mode 8 objects first, then 4, then
// 2); sets ObjectOverID and ObjectOver in the root's scope.
void exobj_update_object_over(int x, int y, ExobjKey* out);

// The first OLE member of the icon's main display, by its record id: 1, or
// 0 (nothing written) when the icon has no such object or member.
int exole_get_ole_object(NodeId icon, uint32_t* member);

// ---- saving and loading the list ----
void exobj_prepare_save(uint8_t* record);
void exobj_after_load(uint8_t* record);

// A drawing error of a registry object, reported for its icon (alert 56).
void exobj_report_error(const uint8_t* record, int kind);

// What the registry asks of the modules around it; each is optional.
struct ExobjServices {
    // The zoom of a selected zoom transition: after showing (1) or before
    // erasing or hiding (0).
    void (*zoom)(NodeId icon, uint16_t sub, int showing) = nullptr;
    // A deleted object's key loses the keyboard focus when it has it.
    void (*drop_focus)(NodeId icon, uint16_t sub) = nullptr;
    // Motion: the paths freed (message 12), the timed motion's clock held
    // or released (65), the motion area saved or restored (66, 67), and
    // the motion task started for an animated object.
    void (*free_paths)(uint8_t* record) = nullptr;
    void (*hold_clock)(uint8_t* record, int release) = nullptr;
    void (*save_motion)(uint8_t* record, DisplayMessage* msg) = nullptr;
    void (*restore_motion)(uint8_t* record, DisplayMessage* msg) = nullptr;
    void (*start_motion)() = nullptr;
};
// Installs the hooks that are set (null ones keep theirs); null clears all.
void exobj_set_services(const ExobjServices* services);

// Module start: the dispatcher's handler, the display-mode hook, the
// sequence numbers' registry part, the kernel's range erase and the
// system variables.  0, or -1 when the variable owners are full.
int exobj_register();
void exobj_unregister();
int32_t exobj_dispatch(uint8_t* record, int code, DisplayMessage* msg);
