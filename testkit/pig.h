// PIG graphic streams for tests, benchmarks and the demo: every record as
// the format lays it out (little-endian, field by field), inline bitmaps
// and bitmaps from stored objects with their masks, the DIBs inside them,
// and the type-52 store objects that hold stored bitmaps.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "testkit/icontree.h"
#include "testkit/storeimg.h"

namespace tk {

struct PigRect {
    int16_t left = 0, top = 0, right = 0, bottom = 0;
};
struct PigPoint {
    int16_t x = 0, y = 0;
};

// Store type of objects that hold stored bitmaps.
constexpr uint16_t PIG_BITMAP_OBJECT_TYPE = 52;

class PigBuilder {
public:
    explicit PigBuilder(PigRect bounds) : bounds_(bounds), placement_(bounds) {}

    // The placement rect at 34 (written equal to the bounds otherwise).
    PigBuilder& placement(PigRect r);
    // Header fields that lie: the record count and the stream length.
    PigBuilder& claim_count(uint32_t n);
    PigBuilder& claim_length(uint32_t n);

    // Attribute records.
    PigBuilder& fill_on();
    PigBuilder& fill_off();
    PigBuilder& fill_color(uint32_t rgb);   // 0xRRGGBB
    PigBuilder& fill_back(uint32_t rgb);
    PigBuilder& fill_pattern(const uint8_t rows[8]);
    PigBuilder& line_on();
    PigBuilder& line_off();
    PigBuilder& pen(uint16_t width, uint16_t height);
    PigBuilder& line_color(uint32_t rgb);
    PigBuilder& line_back(uint32_t rgb);
    PigBuilder& line_pattern(const uint8_t rows[8]);
    PigBuilder& byte2(bool on);
    PigBuilder& arrows(uint8_t which);
    PigBuilder& no_arrows();
    PigBuilder& mode(uint8_t m);
    PigBuilder& flags(uint8_t f);
    // Record 86: colours 0xRRGGBB, written blue, green, red, 0.  `claim`
    // overrides the count written (-1: the colours' number).
    PigBuilder& palette(const std::vector<uint32_t>& colours, int64_t claim = -1);
    // Record 84: palette indices under a palette stamp.
    PigBuilder& index_map(uint32_t stamp, const std::vector<uint8_t>& indices, int64_t claim = -1);
    PigBuilder& app(uint16_t kind, const std::vector<uint8_t>& data);

    // Shapes.
    PigBuilder& rect(PigRect r);
    PigBuilder& line(PigPoint a, PigPoint b);
    PigBuilder& ellipse(PigRect r);
    PigBuilder& round_rect(PigRect r, uint16_t corner_w, uint16_t corner_h);
    PigBuilder& pie(PigRect r, PigPoint start, PigPoint end);
    PigBuilder& arc(PigRect r, PigPoint start, PigPoint end);
    PigBuilder& polygon(PigRect bounds, const std::vector<PigPoint>& points, int claim = -1);

    // Embedded records: their payload from 14 (154: frame flag and rect,
    // then the data from 46).
    PigBuilder& text(PigRect r, const std::vector<uint8_t>& stored_text);
    PigBuilder& ole(PigRect r, const std::vector<uint8_t>& data);
    PigBuilder& picture(PigRect r, uint16_t frame, PigRect frame_rect, const std::vector<uint8_t>& data);

    // Record 101: `image` is a 40-byte DIB header and its bits; `mask` a
    // packed one-bit DIB (empty: none).
    PigBuilder& bitmap(PigRect src, PigRect dst, const std::vector<uint8_t>& image,
                       const std::vector<uint8_t>& mask = {});
    // Record 96: the object's number, where its mask (-1: none) and image
    // lie in it, and a mask the record may carry (empty: none) covering
    // `covers`.
    PigBuilder& stored_bitmap(uint16_t object, PigRect src, PigRect dst, uint32_t mask_offset,
                              uint32_t image_offset, const std::vector<uint8_t>& own_mask = {},
                              PigRect covers = {});

    // Any record: a fixed one as its bytes after the opcode, or a variable
    // one whose length is written before the payload (`claim` overrides it).
    PigBuilder& fixed(uint16_t opcode, const std::vector<uint8_t>& payload);
    PigBuilder& variable(uint16_t opcode, const std::vector<uint8_t>& payload, int64_t claim = -1);

    // The stream in this program's byte order, or in the other: numbers
    // big-endian, points (y, x), rects (top, left, bottom, right), the DIB
    // headers of bitmap records converted too.  Payloads given as bytes
    // (fixed, variable, text, OLE, picture data) are written as given.
    std::vector<uint8_t> bytes(bool other_order = false) const;
    uint32_t records() const { return count_; }

private:
    PigBuilder& fixed_fields(uint16_t opcode, std::function<void(TkBytes&)> fields);
    PigBuilder& variable_fields(uint16_t opcode, std::function<void(TkBytes&)> fields, int64_t claim = -1);
    PigBuilder& colour(uint16_t opcode, uint32_t rgb);
    PigBuilder& curve(uint16_t opcode, PigRect r, PigPoint start, PigPoint end);
    PigRect bounds_, placement_;
    std::vector<std::function<void(TkBytes&)>> records_;
    uint32_t count_ = 1;
    int64_t claim_count_ = -1, claim_length_ = -1;
};

// DIBs, rows given top row first.  Pixel values are colour indices at 1,
// 4 and 8 bits, 5-5-5 words at 16, and 0xRRGGBB at 24 and 32 bits.
std::vector<uint8_t> tk_dib_image(int width, int height, int bpp, const std::vector<uint32_t>& pixels);
// A packed DIB: header, table (0xRRGGBB entries), bits.
std::vector<uint8_t> tk_dib_packed(int width, int height, int bpp, const std::vector<uint32_t>& table,
                                   const std::vector<uint32_t>& pixels);
// A one-bit mask from rows of '#' (bit 1, opaque) and '.' (bit 0).
std::vector<uint8_t> tk_dib_mask(const std::vector<std::string>& rows);
// A header alone, for damaged or special forms (compression, counts).
std::vector<uint8_t> tk_dib_header(int width, int height, int bpp, uint32_t compression, uint32_t size_image,
                                   uint32_t colours_used);

// A stored-bitmap object: the mask DIB (when any) and then the image, with
// where each lies.
struct PigStoredBitmap {
    std::vector<uint8_t> data;
    uint32_t mask_offset = 0xFFFFFFFFu;
    uint32_t image_offset = 0;
};
PigStoredBitmap tk_pig_stored_bitmap(const std::vector<uint8_t>& image, const std::vector<uint8_t>& mask = {});
// Adds a graphic to the tree's file, written in the order the tree is.
void tk_pig_add_graphic(IconTree& tree, uint32_t number, const PigBuilder& graphic);
// Adds it to the tree's file as a type-52 object.
void tk_pig_add_object(IconTree& tree, uint32_t number, const PigStoredBitmap& bitmap);
StoreObject tk_pig_object(uint32_t number, const PigStoredBitmap& bitmap);

}  // namespace tk
