// Button definitions: how a push button, check box or radio button looks in
// each of its eight states (image, label, sound).  A piece keeps its own in
// the record group its file header's word 31 names; the player adds a
// built-in set of 52 (the standard platform kinds drawn by the renderers of
// btnr.h, and nine bitmap strips of the resources).  This module owns the
// stored format and its byte order, the built-in set, borrowing between
// states, layout of image and label, drawing, hit testing, fitting a box to
// a label, the state sounds and the custom-button control's painting and
// tracking.
//
// Definition, 154 bytes (little-endian as read):
//   0 u8 flags (BTN_F_*)   1 u8 reserved   2 i16 image width   4 i16 image height
//   6 u16 standard kind / bitmap resource / graphic object   8 u16 sound group
//   10 eight state entries of 18 bytes:
//      0 u8 flags (BTN_S_*)  1 u8 image index  2 u8 alignment (0 centre, 1 left,
//      2 right)  3 u8 reserved  4 4 x i16 label rect (left, top, right, bottom)
//      12 i16 image x  14 i16 image y  16 u16 label text style
// States: 0 up, 1 over, 2 down, 3 disabled; 4-7 the same while checked.
#pragma once
#include <cstdint>

#include "platform/gdi/gdi.h"

struct PigGraphicRequest;

constexpr int BTN_DEF_SIZE = 154;
constexpr int BTN_ENTRY_SIZE = 18;
constexpr int BTN_BUILTIN_COUNT = 52;
constexpr int BTN_STATES = 8;
constexpr int BTN_GROUP_HEADER_WORD = 31;
constexpr int BTN_LIST_HEADER_WORD = 33;
constexpr uint16_t BTN_DATA_VERSION = 6;
constexpr int BTN_LIST_SIZE = 168;

// Definition flags.
constexpr uint8_t BTN_F_GRAPHIC = 0x01, BTN_F_STANDARD = 0x02, BTN_F_STRIP = 0x04, BTN_F_LABEL_MOVES = 0x08;
constexpr uint8_t BTN_F_TOGGLES = 0x10, BTN_F_BESIDE = 0x20, BTN_F_SHAPES = 0x40, BTN_F_TRANSPARENT = 0x80;
// State-entry flags.
constexpr uint8_t BTN_S_BORROW_IMAGE = 0x01, BTN_S_IMAGE = 0x02, BTN_S_BORROW_SOUND = 0x04, BTN_S_SOUND = 0x08;
constexpr uint8_t BTN_S_BORROW_LABEL = 0x10, BTN_S_LABEL = 0x20, BTN_S_PLUGIN_TEXT = 0x40;
// Drawing-mode bits of btn_draw.
constexpr int BTN_DRAW_RESOLVE = 0x01, BTN_DRAW_FIT = 0x02, BTN_DRAW_LABEL_ONLY = 0x04, BTN_DRAW_SCALE = 0x08;
constexpr int BTN_DRAW_DEFAULT = 0x10, BTN_DRAW_CLIP = 0x20, BTN_DRAW_FIT_UNSHIFTED = 0x40;
// The tracker's mode byte (in and out).
constexpr int BTN_TRACK_HOVER = 0x01, BTN_TRACK_PRESS = 0x02, BTN_TRACK_CHECKED = 0x04;
constexpr int BTN_TRACK_INSIDE = 0x08, BTN_TRACK_SOUND = 0x10;

// One state entry as read from its 18 bytes.
struct BtnEntry {
    uint8_t flags = 0, image = 0, align = 0;
    int16_t label[4] = {};   // left, top, right, bottom
    int16_t image_x = 0, image_y = 0;
    uint16_t style = 0;
};
// A definition as read from its 154 bytes.
struct BtnDef {
    uint8_t flags = 0;
    int16_t width = 0, height = 0;
    uint16_t source = 0;
    uint16_t sound_group = 0;
    BtnEntry state[BTN_STATES];
};
void btn_read_definition(const uint8_t* bytes, BtnDef* out);
void btn_write_definition(const BtnDef& def, uint8_t* bytes);

// (file << 16) | number.
inline uint32_t btn_make_ref(int file, int number) {
    return (static_cast<uint32_t>(file) << 16) | static_cast<uint16_t>(number);
}

// ---- the set (btn.cpp) -------------------------------------------------------------------------
// Makes the zero-filled built-in block and fills numbers 15-23; 0 when no
// memory.  btn_shutdown frees it.
int btn_init();
void btn_shutdown();
// The version test, then numbers 0-11 when the file is the running piece.
// Installed as the node world's load_buttons.
void btn_fill_standard_set(int file, int quiet);
// Raises alert 117 (variant 12 for a wrong group header, 11 for a wrong
// definition size, as the converters found them) and 122 (data older than
// version 4) at most once each per open, unless quiet.  Answers the version
// (a 2-byte header counts as 1, a missing one as 6).
int btn_check_version(int file, int quiet);
// Installs the file services and both byte-order converters.
void btn_install();
void btn_remove();

// The definition's 154 bytes, locked, or null (no set, no such item, or a
// stored item whose size is not 154).  btn_unlock writes a changed stored
// definition back.
uint8_t* btn_lock(uint32_t ref);
void btn_unlock(uint32_t ref, uint8_t* def, int changed);
// The state whose entry supplies an aspect (BTN_S_BORROW_IMAGE,
// BTN_S_BORROW_SOUND or BTN_S_BORROW_LABEL) of state `state`.
int btn_borrow_state(const BtnDef& def, int state, uint8_t borrow_bit);
// 1 when *var changed.
int btn_set_state(int* var, int state);
// Attribute 59 of the piece's root when it names a definition with an image
// or label, else 6 (newer look) or 0, written back when corrected.
void btn_get_wait_definition(int file, uint32_t* out);

// The state sounds go to a player that the sound module installs; unset,
// nothing plays.  group: the definition's sound group; the description is
// item state + 1 and the data item state + 8.
using BtnSoundFn = void (*)(int file, uint16_t group, int description_item, int data_item);
void btn_set_sound_player(BtnSoundFn fn);
void btn_play_state_sound(uint32_t ref, int state);

// ---- swap converters (btn.cpp) -----------------------------------------------------------------
// Tagged-list mode 16: item 1 the group header, the others definitions.
int btn_swap_definition(uint16_t tag, uint8_t* data, int32_t length, int direction);
// Tagged-list mode 17: button list records of 168 bytes.
int btn_swap_list(uint16_t tag, uint8_t* data, int32_t length, int direction);

// ---- layout and drawing (btndraw.cpp) ---------------------------------------------------------
struct BtnLayout {
    pf::RECT box{};        // the button's box
    pf::RECT image{};      // where the state's image goes
    pf::RECT label{};      // the label's rectangle
    pf::RECT text{};       // the label text placed in it by the alignment
    int image_state = 0, label_state = 0;
    uint16_t style = 0;    // the label's text style
    bool has_image = false, has_label = false;
};
// The layout of `state` in R; 0 when the definition cannot be loaded.
int btn_layout(pf::HDC dc, uint32_t ref, const char* label, int state, const pf::RECT& r, int file, int mode,
               BtnLayout* out);
void btn_draw(pf::HDC dc, uint32_t ref, const char* label, int state, int left, int top, int right, int bottom,
              int file, int mode, const PigGraphicRequest* clip);
int btn_hit_test(uint32_t ref, int state, const pf::RECT& r, pf::POINT p);
// The rectangle the button needs with the label: the union over the states
// of label and image rectangles, centred on r's centre.
pf::RECT btn_fit_rect(uint32_t ref, int state, const char* label, const pf::RECT& r, int flags);

// ---- custom-button controls (btntrack.cpp) ----------------------------------------------------
// Draws the definition in a control: (enabled, checked, pressed) pick the
// state unless `state` is given (0-7); style is the label's text style.
void btn_paint_control(pf::HDC dc, uint32_t ref, const char* label, int state, const pf::RECT& r, int enabled,
                       int checked, uint16_t style);
// Moves *state with the mouse by the mode byte (BTN_TRACK_*); sets or
// clears BTN_TRACK_INSIDE in *mode.  1 when the state changed.
int btn_track_control(uint32_t ref, int* state, int* mode, pf::POINT p, const pf::RECT& r);
