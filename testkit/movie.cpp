// Bitmap-frame movie builder (see movie.h).
#include "testkit/movie.h"

#include "testkit/calc.h"
#include "testkit/flowpiece.h"

#include <algorithm>

namespace tk {

namespace {

// Low byte first. The vector must already reach past the field, as nothing grows here.
void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// The run of equal pixels starting at i, at most 255.
int run_at(const uint8_t* row, int i, int width) {
    // A count has one byte in the output, so longer runs are split: 300 equal pixels become 255
    // and 45.
    int n = 1;
    while (i + n < width && n < 255 && row[i + n] == row[i]) ++n;
    return n;
}

// Writes one row as RLE8 codes without its end mark. The row 7 7 7 1 2 3 3 gives the pairs 3 7, 1
// 1, 1 2 and 2 3.
void encode_row(std::vector<uint8_t>& out, const uint8_t* row, int width) {
    int i = 0;
    while (i < width) {
        int n = run_at(row, i, width);
        if (n >= 2) {
            out.push_back(static_cast<uint8_t>(n));
            out.push_back(row[i]);
            i += n;
            continue;
        }
        // Literal pixels up to the next run of two.
        int k = i;
        while (k < width && k - i < 255 && (k + 1 >= width || row[k + 1] != row[k])) ++k;
        if (k == i) k = i + 1;
        const int count = k - i;
        // After a zero byte, the values 0, 1 and 2 are RLE8 escapes (end of line, end of bitmap,
        // delta), so a literal block needs at least three pixels. One or two go out as runs of
        // one.
        if (count < 3) {
            for (int j = i; j < k; ++j) {
                out.push_back(1);
                out.push_back(row[j]);
            }
        } else {
            out.push_back(0);
            out.push_back(static_cast<uint8_t>(count));
            out.insert(out.end(), row + i, row + k);
            // Literal blocks are padded to an even length, which the count leaves out: 1 2 3 is
            // stored as 0 3 1 2 3 0.
            if (count & 1) out.push_back(0);
        }
        i = k;
    }
}

}  // namespace

std::vector<uint8_t> tk_movie_rows(const std::vector<uint8_t>& px, int width, int height) {
    // Bitmap rows take a multiple of four bytes, so width 5 gives 8. The input has no such padding
    // and starts with the top row, the output with the bottom one.
    const int stride = (width + 3) & ~3;
    std::vector<uint8_t> out(static_cast<size_t>(stride) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out[static_cast<size_t>(height - 1 - y) * stride + x] = px[static_cast<size_t>(y) * width + x];
    return out;
}

std::vector<uint8_t> tk_rle8(const std::vector<uint8_t>& px, int width, int height) {
    std::vector<uint8_t> out;
    // Bottom row first, so row 0 is written last and ends with 0 1, end of bitmap, where the
    // others have 0 0, end of line.
    for (int y = height - 1; y >= 0; --y) {
        encode_row(out, px.data() + static_cast<size_t>(y) * width, width);
        out.push_back(0);
        out.push_back(y ? 0 : 1);
    }
    return out;
}

MovieImage tk_movie_build(const MovieSpec& s) {
    MovieImage m;
    size_t longest = 0;
    for (const auto& t : s.tables) longest = std::max(longest, t.size());
    // Bytes from one colour table to the next, at four a colour. The longest table sets it, so
    // shorter ones are followed by zeros.
    const uint16_t stride = s.stride ? s.stride : static_cast<uint16_t>(4 * std::max<size_t>(longest, 1));
    // With wrap the last frame is left out of the count but still gets its table entry and bits:
    // five frames count as four.
    const uint32_t frames = s.frame_count ? s.frame_count
                                          : static_cast<uint32_t>(s.frames.size()) - (s.wrap && !s.frames.empty() ? 1 : 0);
    // Header: the fields, the bitmap header, the tables, then the frames.
    m.bitmap_header = 34;
    // Each offset builds on the one before. Two tables of 16 colours (stride 64), mapped tables
    // and three frames put the colour tables at 74, the mapped ones at 202 and the frame table at
    // 266, and the header is 362 bytes long.
    m.color_tables = m.bitmap_header + 40;
    m.mapped = m.color_tables + static_cast<uint32_t>(s.tables.size()) * stride;
    m.frame_table = m.mapped + (s.mapped.empty() ? 0 : static_cast<uint32_t>(s.tables.size()) * (stride / 2));
    m.header.assign(m.frame_table + 32 * s.frames.size(), 0);
    auto& h = m.header;
    put16(h, 0, frames);
    put16(h, 4, static_cast<uint32_t>(s.tables.size()));
    put16(h, 6, stride);
    put32(h, 8, m.frame_table);
    put32(h, 16, m.bitmap_header);
    put32(h, 20, m.color_tables);
    put32(h, 26, s.palette_id);
    put32(h, 30, s.mapped.empty() ? 0 : m.mapped);
    // Fields of a BITMAPINFOHEADER; those not set stay zero. The positive height means rows stored
    // bottom first.
    put32(h, m.bitmap_header, 40);
    put32(h, m.bitmap_header + 4, static_cast<uint32_t>(s.width));
    put32(h, m.bitmap_header + 8, static_cast<uint32_t>(s.height));
    put16(h, m.bitmap_header + 12, 1);
    put16(h, m.bitmap_header + 14, s.bit_count);
    put32(h, m.bitmap_header + 32, 256);
    // A stride given in the spec may be shorter than a table. Colours past it are dropped, or they
    // would run into the next table.
    for (size_t t = 0; t < s.tables.size(); ++t)
        for (size_t i = 0; i < s.tables[t].size() && 4 * (i + 1) <= stride; ++i) {
            const uint32_t c = s.tables[t][i];
            const size_t at = m.color_tables + t * stride + 4 * i;
            h[at] = c & 0xFF;   // blue, green, red
            h[at + 1] = (c >> 8) & 0xFF;
            h[at + 2] = (c >> 16) & 0xFF;
        }
    for (size_t t = 0; t < s.mapped.size() && t < s.tables.size(); ++t)
        for (size_t i = 0; i < s.mapped[t].size() && 2 * (i + 1) <= stride / 2u; ++i)
            put16(h, m.mapped + t * (stride / 2) + 2 * i, s.mapped[t][i]);
    for (size_t f = 0; f < s.frames.size(); ++f) {
        const MovieFrameSpec& fr = s.frames[f];
        const size_t e = m.frame_table + 32 * f;
        // Four zeros stand for the whole picture, so the entry gets the movie's width and height.
        const bool whole = !fr.rect[0] && !fr.rect[1] && !fr.rect[2] && !fr.rect[3];
        put16(h, e, fr.flags);
        put16(h, e + 2, static_cast<uint16_t>(fr.rect[0]));
        put16(h, e + 4, static_cast<uint16_t>(fr.rect[1]));
        put16(h, e + 6, static_cast<uint16_t>(whole ? s.width : fr.rect[2]));
        put16(h, e + 8, static_cast<uint16_t>(whole ? s.height : fr.rect[3]));
        put16(h, e + 10, fr.table);
        put16(h, e + 12, 2);
        // The offset is the size before this frame's bits are appended: frames of 100 and 40 bytes
        // start at 0 and 100.
        put32(h, e + 14, static_cast<uint32_t>(m.bits.size()));
        put32(h, e + 18, static_cast<uint32_t>(fr.bits.size()));
        m.bits.insert(m.bits.end(), fr.bits.begin(), fr.bits.end());
        if (!fr.mask.empty()) {
            put16(h, e + 22, 3);
            put32(h, e + 24, static_cast<uint32_t>(m.masks.size()));
            put32(h, e + 28, static_cast<uint32_t>(fr.mask.size()));
            m.masks.insert(m.masks.end(), fr.mask.begin(), fr.mask.end());
        }
    }
    m.record.assign(36, 0);
    put16(m.record, 0, 0x1002);
    put32(m.record, 2, frames);
    put16(m.record, 12, static_cast<uint16_t>(s.width));
    put16(m.record, 14, static_cast<uint16_t>(s.height));
    put16(m.record, 16, static_cast<uint16_t>(s.width));
    put16(m.record, 18, static_cast<uint16_t>(s.height));
    put16(m.record, 20, s.wrap);
    put16(m.record, 34, s.rate);
    return m;
}

void tk_movie_add(IconTree& tree, uint16_t number, uint16_t parent, const MovieImage& movie, uint32_t first_object,
                  uint8_t draw_mode, bool black_key) {
    TreeIcon& icon = tree.add(number, 9, parent, 2, "Movie");
    icon.type_part.assign(8, 0);
    icon.type_part[5] = static_cast<uint8_t>(draw_mode << 5);
    icon.type_part[6] = black_key ? 0x80 : 0;
    // Copied by value, since the lambda stays in the tree and may run after the movie is gone.
    const std::vector<uint8_t> record = movie.record;
    icon.attrs.push_back({28, [record](TkBytes& d) { d.raw(record.data(), record.size()); }});
    icon.attrs.push_back({35, [first_object](TkBytes& d) {
                              d.u16(4).u16(0).u32(0).u32(first_object).u32(first_object + 1).u32(first_object + 2);
                          }});
    // Chunks are never empty objects: a movie without masks keeps a byte.
    auto nonempty = [](std::vector<uint8_t> b) {
        if (b.empty()) b.push_back(0);
        return b;
    };
    // Uses three object numbers in a row, the ones attribute 35 names, so the next movie's
    // first_object must be at least three higher.
    tree.extra.push_back({first_object, 0xFFFF, movie.header});
    tree.extra.push_back({first_object + 1, 0xFFFF, nonempty(movie.bits)});
    tree.extra.push_back({first_object + 2, 0xFFFF, nonempty(movie.masks)});
}

TreeIcon& tk_add_movie_icon(IconTree& tree, uint16_t number, uint16_t parent, const MovieImage& movie,
                            uint32_t first_object, const MovieIconSettings& s, const std::string& title,
                            uint8_t draw_mode) {
    // Has to come first: it adds the icon that find returns and sizes type_part to the eight bytes
    // changed below.
    tk_movie_add(tree, number, parent, movie, first_object, draw_mode);
    TreeIcon& icon = *tree.find(number);
    icon.title = title;
    icon.type_part[4] = static_cast<uint8_t>(s.play_mode & 0x0F);
    // Bits 3 and 4, below the draw mode in bits 5 to 7, hence the or: draw mode 1 with concurrency
    // 2 gives 0x20 | 0x10 = 0x30.
    icon.type_part[5] |= static_cast<uint8_t>((s.concurrency & 3) << 3);
    icon.type_part[6] |= s.full_speed ? 0x40 : 0;
    const int16_t x = s.x, y = s.y;
    icon.attrs.push_back({5, [x, y](TkBytes& d) { d.u16(static_cast<uint16_t>(x)).u16(static_cast<uint16_t>(y)); }});
    return icon;
}

TreeIcon& tk_add_external_movie_icon(IconTree& tree, uint16_t number, uint16_t parent, const ExternalMovie& m,
                                     const std::string& title) {
    TreeIcon& icon = tree.add(number, 9, parent, 2, title);
    icon.type_part.assign(8, 0);
    icon.type_part[4] = 1;   // played once
    std::vector<uint8_t> reference(14, 0);
    put16(reference, 0, 0x2000);   // an external movie
    put32(reference, 2, m.frames);
    put16(reference, 6, m.rate);
    put16(reference, 8, static_cast<uint16_t>(m.width));
    put16(reference, 10, static_cast<uint16_t>(m.height));
    icon.attrs.push_back(tk_attr_bytes(33, reference));
    std::string quoted = "\"";
    // The path is compiled as a quoted string, so each backslash is doubled to stand for itself:
    // a\b.avi becomes "a\\b.avi".
    for (char c : m.file) quoted += c == '\\' ? std::string("\\\\") : std::string(1, c);
    quoted += "\"";
    icon.attrs.push_back(tk_attr_bytes(1700, tk_compile(quoted, {}, 0)));
    const int16_t x = m.x, y = m.y;
    icon.attrs.push_back({5, [x, y](TkBytes& d) { d.u16(static_cast<uint16_t>(x)).u16(static_cast<uint16_t>(y)); }});
    return icon;
}

}  // namespace tk
