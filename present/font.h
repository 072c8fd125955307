// Fonts of the presentation: the font record that describes a text font
// of a piece (face, size in points or pixels, style, measured metrics),
// its stored form in pieces (versions 1 to 3), GDI fonts made from it,
// and the sixteen numbered user-interface fonts (dialogs, buttons).
//
// Stored font record, little-endian: u16 version (1..3), u16 style, u16
// flags, 20 bytes (the first word is the pixel size when flag 0x10 is
// set), then the 34-byte metrics at byte 24 (version 1) or 26 (versions 2
// and 3); version 3 adds the size in points after them.  60 bytes for
// versions 1 and 2, 62 for version 3.
#pragma once
#include <cstdint>

#include "platform/gdi/text.h"

constexpr int FONT_FACE_SIZE = 32;
constexpr int FONT_METRICS_SIZE = 34;
constexpr uint16_t FONT_FLAG_PIXELS = 0x10;    // the stored pixel metric set and pixel size hold
constexpr uint16_t FONT_FLAG_CREATED = 0x20;
constexpr int16_t FONT_MAX_HEIGHT = -16384;    // the tallest LOGFONT height a record asks for

// Metrics measured on the display (the 34-byte block of stored records).
struct FontMetrics {
    int16_t height = 0;          // LOGFONT height: negative = character height; -1 unknown
    uint8_t measured = 0;
    uint8_t truetype = 0;
    uint8_t scalable = 0;        // TrueType at this size or at 36 pixels
    uint8_t zero[5] = {};
    int16_t tm_height = 0, ascent = 0, descent = 0, internal_leading = 0, external_leading = 0;
    int16_t max_char_width = 0;
    uint8_t pitch_family = 0, charset = 0;
    int16_t overhang = 0;
    int16_t otm_size = 0, otm_box_bottom = 0, otm_mac_ascent = 0, otm_mac_descent = 0;
};

struct FontRecord {
    int16_t pixel_size = 0;      // with FONT_FLAG_PIXELS
    uint8_t cleared = 0;         // cleared on every reset
    uint8_t kept3[7] = {};       // carried from stored records
    int16_t px_ascent = 0, px_descent = 0, px_leading = 0;   // the stored pixel metric set
    int16_t kept16 = 0;
    int16_t kept18 = 0;          // cleared when read from a stored record
    FontMetrics metrics;
    int16_t points = 0;          // 0: not yet known
    uint16_t style = 0;          // bit 0 bold, 1 italic, 2 underline
    uint16_t flags = 0;
    char face[FONT_FACE_SIZE] = {};
};

// A created GDI font with its metrics.
struct FontEntry {
    pf::HFONT font = 0;
    int32_t owned = 0;           // this entry deletes the font
    int32_t ascent = 0, descent = 0, max_width = 0, leading = 0, line_height = 0;
};

// ---- points and pixels (rounded half up) -----------------------------------------------
int font_points_from_pixels(int pixels);
int font_pixels_from_points(int points);
int font_points_of_metrics(const FontMetrics* m);

// ---- font records ------------------------------------------------------------------------
void font_record_init(FontRecord* r);
// The face is cut so that it ends within FONT_FACE_SIZE bytes.
void font_record_set_face(FontRecord* r, const char* name);
// Positive: points; negative: pixels; 0: unknown.
void font_record_set_size(FontRecord* r, int size);
void font_record_set_style(FontRecord* r, uint16_t style);
int font_record_points(FontRecord* r);
void font_record_reset(FontRecord* r);
void font_record_refresh(FontRecord* r, uint16_t font_name_id);
// Metric set 1: measured; 2: the stored pixel set; 0: 2 with flag 0x10, else 1.
int font_record_ascent(const FontRecord* r, int set);
int font_record_descent(const FontRecord* r, int set);
int font_record_leading(const FontRecord* r, int set);
int font_record_line_height(const FontRecord* r, int set);

// ---- stored records ---------------------------------------------------------------------------
int font_stored_size(int version);
int font_stored_version_ok(const uint8_t* stored);
// The stored record's size; *pixels 1 when it is a pixel size.  `avail`
// bytes are readable at `stored`.
int font_stored_points(const uint8_t* stored, int avail, int* pixels);
// Fills `r` from a stored record of `avail` bytes whose face is the
// font-name entry `font_name_id`.  0 when the record does not fit or its
// version is unknown.
int font_record_from_stored(const uint8_t* stored, int avail, uint16_t font_name_id, FontRecord* r);
// Byte-swaps a stored record: `foreign` 1 when it is in the other order
// now (reading), 0 when it goes to the other order.  Its version, or 0
// (left as it was) for a version outside 1..3 or a record past `avail`.
int font_swap_stored(uint8_t* stored, int avail, int foreign);

// ---- faces on the display --------------------------------------------------------------------
// Whether the face is installed (exact name, without case); its character
// set and pitch, else those of the display's own font.
int font_face_charset(const char* face, uint8_t* charset, uint8_t* pitch_family);
int font_face_exists(const char* face);
// Measures the record's font on the display; 1 with `out` filled, 0 and
// `out` untouched on failure.
int font_measure(const FontRecord* r, FontMetrics* out);

// ---- GDI fonts ----------------------------------------------------------------------------------
// 1, or 0 when there is no font at all.  A font that cannot be made is the
// stock SYSTEM_FONT, not owned.
int font_create(const FontRecord* r, FontEntry* out);
void font_release(FontEntry* e);
void font_select(FontEntry* previous, pf::HDC dc, pf::HFONT font);
void font_get_dc_metrics(pf::HDC dc, FontEntry* out);
// The five metrics (ascent, descent, maximum width, leading, line height).
void font_copy_metrics(const FontEntry* e, int32_t out[5]);
int font_text_out(pf::HDC dc, int x, int y, const char* text, int length);
// Widths of text in the DC's font; 0 on failure.
int font_text_width(pf::HDC dc, const char* text, int length);
int font_extent_x(pf::HDC dc, const char* text, int length);

// ---- user-interface font slots (1..16) -------------------------------------------------------
int font_slots_create();
void font_slots_free();
int font_init();
void font_shutdown();
// A copy of the slot's entry, not owned (owned when there is no slot block).
void font_get_slot(int slot, FontEntry* out);
pf::HFONT font_slot_handle(int slot);
void font_select_slot(FontEntry* previous, pf::HDC dc, int slot);
void font_slot_text_out(pf::HDC dc, int slot, int x, int y, const char* text, int length);
// With a null DC the screen's.
int font_slot_text_width(pf::HDC dc, int slot, const char* text, int length);
int font_slot_ascent(int slot);
int font_slot_descent(int slot);
int font_slot_line_height(int slot);
int font_slot_height(int slot);
int font_slot_max_width(int slot);
int font_slot_leading(int slot);
// The main window's part: WM_SETTINGCHANGE remakes every slot on its next use.
int font_window_message(pf::HWND hwnd, pf::UINT msg, pf::WPARAM wp, pf::LPARAM lp, pf::LRESULT* result);
