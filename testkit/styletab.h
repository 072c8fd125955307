// Stored style tables (with their font-name and font tables) and compiled
// font maps, written field by field in this program's byte order or the
// other, for tests, fuzz seeds and benchmarks.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tk {

struct TkFontName {
    std::string other;   // the other platform's name (kind 2)
    std::string mine;    // this system's name (kind 1)
    uint16_t flags = 0;
};

// A stored font record; version 3 carries the size in points.
struct TkStoredFont {
    uint16_t version = 3;
    uint16_t style = 0;
    uint16_t flags = 0;          // 0x10: pixel size and the stored pixel metrics
    int16_t pixel_size = 0;
    int16_t px_ascent = 0, px_descent = 0, px_leading = 0;
    int16_t height = -16;
    bool measured = false;
    int16_t tm_height = 0, ascent = 0, descent = 0, internal_leading = 0, external_leading = 0;
    uint8_t pitch_family = 0, charset = 0;
    int16_t points = 12;
};

struct TkStyle {
    uint16_t id = 1;
    uint32_t given = 0, color = 0, number_format = 0;
    uint16_t record_flags = 1, kind = 0;
    uint8_t trigger = 0;
    uint16_t face = 0, alignment = 0;
    int16_t indent = 0, left = 0, right = 0, cursor = 0;
    uint16_t linked_icon = 0, font_name = 0, font = 0;
    std::vector<int16_t> tabs;
};

struct TkStyleTable {
    uint16_t kind = 19;
    uint16_t file_flags = 0, default_style = 0;
    std::vector<TkStyle> styles;
    std::vector<TkFontName> names;
    bool older_names = false;     // the older name-table form (64-byte entries, no flags)
    std::vector<TkStoredFont> fonts;
    uint16_t font_entry_size = 0; // 0: 2 + the largest record
    int32_t count_adjust = 0;     // added to the stored style count (damaged tables)
};

std::vector<uint8_t> tk_stored_font(const TkStoredFont& f, bool other_order);
std::vector<uint8_t> tk_style_table(const TkStyleTable& t, bool other_order);

// A style in font `font` (1..n) of font name 1, with the other attributes `given`.
TkStyle tk_font_style(uint16_t id, uint16_t font, uint32_t given = 0);

// A table whose one font name is Arial, with a font of each {points, pixel
// height} given (fonts 1..n), and `styles`.
TkStyleTable tk_arial_table(const std::vector<std::pair<int16_t, int16_t>>& sizes, std::vector<TkStyle> styles);

struct TkFontMapRecord {
    std::string source;   // "_Default_" for the default line
    std::string target;
    int16_t source_size = 0, target_size = 0;
    uint32_t flags = 1;
};

struct TkFontMap {
    std::vector<TkFontMapRecord> lists[2];   // Mac -> Win, Win -> Mac
    std::vector<uint8_t> mac_to_win, win_to_mac;   // 256 bytes each, or empty
};

// The compiled map as a tagged list of blocks 1, 2, 3, 100, 101, 200, 201.
std::vector<uint8_t> tk_font_map(const TkFontMap& m, bool other_order);

}  // namespace tk
