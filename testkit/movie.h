// Bitmap-frame movies for tests and fuzz seeds: the Movie icon's movie
// record, its header chunk (bitmap header, colour tables, stored palette
// indexes, frame table) and the chunks of frame bits and masks, with an
// RLE8 encoder and a writer of plain 8-bit rows.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/icontree.h"

namespace tk {

struct MovieFrameSpec {
    uint16_t flags = 0;                  // 0x01 RLE bits, 0x02 RLE mask, 0x40 key frame
    int16_t rect[4] = {0, 0, 0, 0};      // left, top, right, bottom (all 0: the whole movie)
    uint16_t table = 0;
    std::vector<uint8_t> bits;           // stored as they are (tk_movie_rows / tk_rle8)
    std::vector<uint8_t> mask;           // empty: none
};

struct MovieSpec {
    int16_t width = 8, height = 8;
    uint16_t wrap = 0;
    uint16_t bit_count = 8;
    uint32_t frame_count = 0;            // 0: the frames given less the wrap frame
    std::vector<std::vector<uint32_t>> tables;   // colours 0xRRGGBB, one list per table
    uint16_t stride = 0;                 // 0: four bytes for each colour of the longest table
    uint32_t palette_id = 0;             // the palette the indexes below were stored for
    std::vector<std::vector<uint16_t>> mapped;   // one list per table
    std::vector<MovieFrameSpec> frames;  // a wrapping movie's last is the step back to the first
    uint16_t rate = 10;
};

// Where the builder put things, for tests that damage one field.
struct MovieImage {
    std::vector<uint8_t> record;         // store attribute 28
    std::vector<uint8_t> header;         // chunk 1
    std::vector<uint8_t> bits;           // chunk 2: every frame's bits
    std::vector<uint8_t> masks;          // chunk 3: every frame's mask
    uint32_t frame_table = 0, bitmap_header = 0, color_tables = 0, mapped = 0;
};

MovieImage tk_movie_build(const MovieSpec& spec);
// Plain 8-bit DIB rows (bottom row first, each padded to four bytes) of
// top-down pixel indexes.
std::vector<uint8_t> tk_movie_rows(const std::vector<uint8_t>& pixels, int width, int height);
// RLE8 of top-down pixel indexes: encoded runs, absolute runs padded to a
// word, an end of line after each row and an end of bitmap last.
std::vector<uint8_t> tk_rle8(const std::vector<uint8_t>& pixels, int width, int height);

// Puts the movie into icon `number` (a Movie icon under `parent`) of the
// tree: attribute 28, the chunk list (attribute 35) over objects
// first_object .. first_object + 2, and those objects.  `type_part` bytes
// set the draw mode (byte 5 bits 5-7) and the black transparent colour
// (byte 6 bit 7).
void tk_movie_add(IconTree& tree, uint16_t number, uint16_t parent, const MovieImage& movie,
                  uint32_t first_object, uint8_t draw_mode = 3, bool black_key = false);

// A Movie icon's play settings: play mode (1 times, 2 until, 3 and 4 with
// the object's motion), concurrency (0 the flow waits, 1 concurrent, 2
// perpetual), full speed, and the corner of its object (attribute 5).
struct MovieIconSettings {
    int play_mode = 1;
    int concurrency = 0;
    bool full_speed = false;
    int16_t x = 0, y = 0;
};
// tk_movie_add with the settings in the icon-type part and the title.
TreeIcon& tk_add_movie_icon(IconTree& tree, uint16_t number, uint16_t parent, const MovieImage& movie,
                            uint32_t first_object, const MovieIconSettings& settings, const std::string& title,
                            uint8_t draw_mode = 3);

// A Movie icon of an external movie file, played by a movie driver: its
// reference record (frames, rate, size; a size of 0 takes the driver's),
// the file as the player names it (a Windows path or a bare name), and its
// place.  Played once; the flow waits for it.
struct ExternalMovie {
    std::string file;
    uint32_t frames = 0;
    uint16_t rate = 0;
    int16_t width = 0, height = 0;
    int16_t x = 0, y = 0;
};
TreeIcon& tk_add_external_movie_icon(IconTree& tree, uint16_t number, uint16_t parent, const ExternalMovie& movie,
                                     const std::string& title);

}  // namespace tk
