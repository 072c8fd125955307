// The OLE layer as this platform runs it: off.  There is no OLE here, so
// ole_start never brings it up, and an OLE display object is shown from
// the picture stored with it.  Each object's wrapper is a stored-picture
// object that keeps a copy of the object's saved data (so a piece saved
// again keeps it) and the activation settings.
//
// The operations take the OLE display object's record, whose kind data
// holds the wrapper's id and the stored picture (a packed DIB):
//   50 u32 wrapper id (0: no object), 54 four u16 settings (the activation
//   trigger first), 62 u32 picture block.
// Bounds are the display record's at 12 (four i32).
#pragma once
#include <cstdint>

#include "platform/gdi/gdi.h"
#include "shell/mem.h"
#include "shell/rect.h"

constexpr int OLE_REC_WRAPPER = 50, OLE_REC_SETTINGS = 54, OLE_REC_PICTURE = 62;
constexpr uint16_t OLE_RECORD_SIZE = 66;

// Start and stop: OLE stays off (1 from ole_start, as when the mode flags
// turn it off).
int ole_start();
int ole_open_document();
int ole_close_document();
void ole_stop();
int ole_is_up();

// A wrapper for the record from the object's saved data (copied); the
// init result, 1 when made.  Any wrapper the record held is replaced.
int ole_create_object(uint8_t* record, MemHandle stored);
// Unlinks, frees the record's picture and destroys its wrapper.
void ole_free_object(uint8_t* record);
// Copies the record's picture into `rect` (source copy); 0 when there is
// no object or no picture to draw, else 1.
int ole_draw_object(uint8_t* record, pf::HDC dc, const Rect& rect);
int ole_set_object_rect(uint8_t* record, const Rect& rect);
int ole_link_display_object(uint8_t* record);
int ole_unlink_display_object(uint8_t* record);
// A copy of the object's saved data; 0 without an object.
MemHandle ole_copy_object_data(const uint8_t* record);
// Nothing is ever active in place or open here.
int ole_is_active(const uint8_t* record);
int ole_is_in_place_active(const uint8_t* record);
int ole_deactivate_active();
int ole_deactivate_object(uint8_t* record);
int ole_get_verb_count(const uint8_t* record);
int ole_get_trigger(const uint8_t* record);
int ole_set_trigger(uint8_t* record, uint16_t trigger);

// Verbs and the settings the OLE functions reach.  There are no verbs
// here: a verb's name is never found (0, the buffer empty), a verb asked
// for by name is not run, and the trigger verb is verb 0, shown as "".
// The others answer as OLE does when off: 1 for an object with a wrapper,
// 0 for one without.
int ole_get_verb_name(const uint8_t* record, int n, char* buffer, int size, int strip);
int ole_do_verb_by_name(uint8_t* record, const char* name);
int ole_set_iconic(uint8_t* record, int iconic);
int ole_set_auto_update(uint8_t* record, int automatic);
int ole_update_now(uint8_t* record);
int ole_set_trigger_verb(uint8_t* record, const char* name);
int ole_get_trigger_verb(const uint8_t* record, char* buffer, int size);

// The rest of the layer's calls, as they answer with nothing active: no
// in-place object to show, fit, focus or pass palette changes and keys
// to; verbs are not run (1 for an object with a wrapper); an object has
// no interface and no colour set of its own, and is always shown.
void ole_show_active();
void ole_on_in_place_activation(uint8_t* record, int active);
void ole_fit_extent(uint8_t* record);
int ole_focus_active();
int ole_do_verb(uint8_t* record, int verb);
int ole_do_default_verb(uint8_t* record);
pf::HPALETTE ole_create_palette(const uint8_t* record);
void ole_delete_palette(pf::HPALETTE palette);
void* ole_get_object_interface(const uint8_t* record);
int ole_is_shown(const uint8_t* record);
int ole_palette_changed(pf::HWND window, pf::UINT msg, pf::WPARAM wp, pf::LPARAM lp, int* handled);
int ole_translate_accelerator(const pf::MSG* msg);
// Message 8 to the display object (its area marked for erasing); 1.
int ole_invalidate(uint8_t* record);
// Messages 8, the record's new bounds (also the wrapper's rectangle),
// then message 7; 1.
int ole_set_display_rect(uint8_t* record, const Rect& rect);

// The settings record (8 bytes, little-endian): u16 trigger, i16 trigger
// verb, i16 its companion word, u16 iconic flag.  Setting writes the
// display object's own copy too; both answer 1, or 0 without a wrapper.
constexpr int OLE_SETTINGS_SIZE = 8;
int ole_get_settings(const uint8_t* record, uint8_t* settings);
int ole_set_settings(uint8_t* record, const uint8_t* settings);

// Removes each "&" and each part from "(" to the next ")" in place, by
// character in a double-byte code page.
void ole_strip_menu_marks(char* text);

// The display objects' own message sending, which the presentation layer
// hands to this layer (it cannot call that layer itself); unset, nothing
// is sent.
struct OleDisplayHooks {
    void (*send)(uint8_t* record, int code) = nullptr;
    void (*set_bounds)(uint8_t* record, const Rect& bounds) = nullptr;
};
void ole_set_display_hooks(const OleDisplayHooks* hooks);

// The stored-picture kind of object wrapper: its maker (a copy of the
// object's saved data; the wrapper's id, 0 without memory) and its four
// operations in slot order.
using OleStoredSave = MemHandle (*)(uint32_t wrapper);
using OleStoredSetIconic = int (*)(uint32_t wrapper, int iconic);
using OleStoredReset = void (*)(uint32_t wrapper);
struct OleStoredKind {
    OleStoredSave save;                   // 0: a copy of the stored block
    OleStoredSetIconic set_iconic;        // 1: the flag stored
    OleStoredReset reset;                 // 2: verb -1, companion 1, the rest cleared
    OleStoredSetIconic set_iconic_flag;   // 3: the flag stored and returned
};
const OleStoredKind* ole_stored_kind();
uint32_t oleobj_create_stored(MemHandle stored);

// Wrappers alive (tests).
int ole_wrapper_count();
