// Stored text records (the edit record's stored form), written field by
// field in this program's byte order or the other, for tests, fuzz seeds,
// benchmarks and the demo.  Part sizes are those of the parts written
// unless a test overrides them to make a damaged record.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tk {

struct TkTextRun {
    uint16_t first = 0;
    int16_t raise = 0;
    uint16_t style = 2;
    uint16_t flags = 0;
};

struct TkTextLine {
    uint16_t first = 0;
    int16_t top = 0, x = 0, baseline = 0;
};

struct TkTextMark {
    int16_t start = 0, end = 0;
    uint32_t data = 0;
    uint8_t kind = 1;
};

struct TkRect16 {
    int16_t left = 0, top = 0, right = 0, bottom = 0;
};

struct TkStoredText {
    uint32_t version = 10;
    TkRect16 view{0, 0, 200, 100};
    TkRect16 layout{0, 0, 200, 100};
    uint16_t spacing = 0x7000;
    int16_t mode = 4;
    uint32_t background = 0xFFFFFF;
    int16_t frame = 1;
    bool scroll = false;
    int16_t added_height = 0, position = 0;
    uint16_t scrolling = 0;
    uint8_t origin = 1, flags = 0;
    uint16_t render = 0;
    uint16_t run_entry_size = 8;
    std::vector<TkTextRun> runs{TkTextRun{}};
    std::vector<TkTextLine> lines;   // empty: laid out on reading
    std::vector<TkTextMark> marks;
    std::string text;
    // Stored sizes that differ from what is written (damaged records).
    std::optional<uint32_t> runs_size, lines_size, marks_size, reserved_size, text_size;
};

std::vector<uint8_t> tk_stored_text(const TkStoredText& t, bool other_order);

// A text with `paragraphs` paragraphs of words in three styles (2, 3, 4),
// some with TABs, about `bytes` long, and runs at style changes.
TkStoredText tk_sample_text(int bytes, int width);

}  // namespace tk
