// BMP files in every form, field by field, little-endian.
#include "testkit/bmp.h"

#include <algorithm>
#include <map>

namespace tk {

namespace {

// These numbers go into the header's compression field as they are. kFields also makes the form's
// own masks count, both in the header and when pixels are packed.
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kFields = 3;

// Only the low 16 bits are kept, low byte first, so put32 can pass its value whole for the first
// half: 0x73524742 comes out as 42 47 52 73.
void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v);
    put16(b, v >> 16);
}

// top_row counts from the top of the picture whatever order the file stores its rows in, so
// callers convert their own row number first.
uint32_t colour(const BmpRaster& r, int x, int top_row) {
    return r.pixels[static_cast<size_t>(top_row) * r.width + x];
}

// A linear search, so of two equal palette entries the first is used. The colour has to be in the
// palette: a miss gives the palette's size, one past its last entry.
uint8_t index_of(const BmpRaster& r, int x, int top_row) {
    const auto at = std::find(r.palette.begin(), r.palette.end(), colour(r, x, top_row));
    return static_cast<uint8_t>(at - r.palette.begin());
}

// A colour's channel (0 red, 1 green, 2 blue) placed under its mask.
uint32_t pack(uint32_t rgb, const uint32_t masks[3]) {
    uint32_t v = 0;
    for (int c = 0; c < 3; ++c) {
        const uint32_t m = masks[c];
        // A zero mask has to be passed over, because the search for the lowest set bit below needs
        // one to stop at.
        if (!m) continue;
        int shift = 0, bits = 0;
        while (!((m >> shift) & 1)) ++shift;
        while (shift + bits < 32 && ((m >> (shift + bits)) & 1)) ++bits;
        const uint32_t c8 = (rgb >> (16 - 8 * c)) & 0xFF;
        // A narrow mask keeps the channel's high bits, a wide one gets zeros below them. Green
        // 0xFF under 0x07E0 finds shift 5 and 6 bits: 0xFF >> 2 is 0x3F, which lands as 0x07E0.
        v |= (bits >= 8 ? c8 << (bits - 8) : c8 >> (8 - bits)) << shift;
    }
    return v;
}

const uint32_t k555[3] = {0x7C00, 0x03E0, 0x001F};
const uint32_t kX888[3] = {0xFF0000, 0x00FF00, 0x0000FF};

// For bit fields the result points into the form itself, so it is good only while the form lives.
const uint32_t* masks_of(const BmpForm& f) {
    if (f.compression == kFields) return f.masks;
    return f.bpp == 16 ? k555 : kX888;
}

bool indexed(const BmpForm& f) { return f.bpp <= 8; }

// Entries the table holds: a core header has no count, so its table is
// full; so is a 40-byte one at 8 bits, which says 0 (the common case).
uint32_t table_entries(const BmpRaster& r, const BmpForm& f) {
    if (!indexed(f)) return 0;
    if (f.header == 12 || (f.header == 40 && f.bpp == 8)) return 1u << f.bpp;
    return static_cast<uint32_t>(r.palette.size());
}

void header(std::vector<uint8_t>& b, const BmpRaster& r, const BmpForm& f, uint32_t image_size) {
    if (f.header == 12) {
        put32(b, 12);
        put16(b, static_cast<uint32_t>(r.width));
        put16(b, static_cast<uint32_t>(r.height));
        put16(b, 1);
        put16(b, static_cast<uint32_t>(f.bpp));
        return;
    }
    put32(b, f.header);
    put32(b, static_cast<uint32_t>(r.width));
    // A negative height marks rows stored top first; rows() takes its row order from the same
    // flag, so the two agree.
    put32(b, static_cast<uint32_t>(f.top_down ? -r.height : r.height));
    put16(b, 1);
    put16(b, static_cast<uint32_t>(f.bpp));
    put32(b, f.compression);
    put32(b, image_size);
    put32(b, 2835);   // 72 dots an inch
    put32(b, 2835);
    // A count of 0 stands for a full table, so a number is written only for a shorter one: the
    // sample's seven colours at 4 bits give 7.
    const bool counted = indexed(f) && table_entries(r, f) != (1u << f.bpp);
    put32(b, counted ? table_entries(r, f) : 0);
    put32(b, 0);
    if (f.header == 40) {
        // After a 40-byte header the masks are 12 extra bytes that its size field does not count.
        // They still move the pixel offset, which tk_bmp_file takes from the length of this
        // buffer.
        if (f.compression == kFields)
            for (int c = 0; c < 3; ++c) put32(b, f.masks[c]);
        return;
    }
    // Later versions: the masks (read only under bit fields), alpha from 56
    // bytes on, the colour space and its end points and gamma from 108, the
    // rendering intent and profile from 124.
    for (int c = 0; c < 3; ++c) put32(b, f.compression == kFields ? f.masks[c] : 0);
    if (f.header >= 56) put32(b, 0);
    if (f.header >= 108) {
        put32(b, 0x73524742);   // 'sRGB'
        // Nine end-point words and three gamma words, all zero; with the colour space word they
        // bring the header from 56 to 108 bytes.
        b.insert(b.end(), 48, 0);
    }
    if (f.header >= 124) {
        put32(b, 4);   // pictures
        put32(b, 0);
        put32(b, 0);
        put32(b, 0);
    }
}

void table(std::vector<uint8_t>& b, const BmpRaster& r, const BmpForm& f) {
    const uint32_t n = table_entries(r, f);
    for (uint32_t i = 0; i < n; ++i) {
        // A full table can be longer than the palette, and the entries past its end are black.
        const uint32_t c = i < r.palette.size() ? r.palette[i] : 0;
        b.push_back(static_cast<uint8_t>(c));
        b.push_back(static_cast<uint8_t>(c >> 8));
        b.push_back(static_cast<uint8_t>(c >> 16));
        // Core-header entries have three bytes and later ones four, so 256 entries take 768 or
        // 1024 bytes.
        if (f.header != 12) b.push_back(0);
    }
}

std::vector<uint8_t> rows(const BmpRaster& r, const BmpForm& f) {
    // Rows are padded to four bytes: 13 pixels at 4 bits are 52 bits, (52 + 31) / 32 is 2, so 8
    // bytes. The buffer starts zeroed because the indexes are ORed in and the padding is not
    // written.
    const size_t stride = ((static_cast<size_t>(f.bpp) * r.width + 31) / 32) * 4;
    std::vector<uint8_t> out(stride * r.height, 0);
    for (int k = 0; k < r.height; ++k) {
        const int top_row = f.top_down ? k : r.height - 1 - k;
        uint8_t* row = out.data() + stride * k;
        for (int x = 0; x < r.width; ++x) {
            const uint32_t c = colour(r, x, top_row);
            if (indexed(f)) {
                const uint32_t i = index_of(r, x, top_row);
                const int bit = x * f.bpp;
                // The leftmost pixel takes the high bits: at 4 bits, x = 0 shifts by 4 and x = 1
                // by 0, both into byte 0.
                row[bit / 8] |= static_cast<uint8_t>(i << (8 - f.bpp - bit % 8));
            } else if (f.bpp == 24) {
                row[3 * x] = static_cast<uint8_t>(c);
                row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
                row[3 * x + 2] = static_cast<uint8_t>(c >> 16);
            } else {
                const uint32_t v = pack(c, masks_of(f));
                for (int i = 0; i < f.bpp / 8; ++i) row[f.bpp / 8 * x + i] = static_cast<uint8_t>(v >> (8 * i));
            }
        }
    }
    return out;
}

// The run-length encoder: one row at a time, bottom row first.
class RleWriter {
public:
    // Holds references, so raster and form must outlive the writer. Since out_ is not cleared, one
    // object writes one stream. Counts and delta distances take one byte each, so the raster's
    // sides must stay within 255.
    RleWriter(const BmpRaster& r, const BmpForm& f) : r_(r), f_(f), four_(f.compression == kRle4) {}

    std::vector<uint8_t> write() {
        int pending = 0;   // rows of entry 0 alone, skipped by a delta up
        for (int y = 0; y < r_.height; ++y) {
            row_ = r_.height - 1 - y;
            if (all_skipped()) {
                ++pending;
                continue;
            }
            // The position is already at the start of a row here, so the delta only moves up: two
            // empty rows give 0 2 0 2. Empty rows at the very top are not flushed, because the end
            // of bitmap covers them.
            if (pending) out_.insert(out_.end(), {0, 2, 0, static_cast<uint8_t>(pending)});
            pending = 0;
            one_row();
            if (y < r_.height - 1) out_.insert(out_.end(), {0, 0});
        }
        out_.insert(out_.end(), {0, 1});
        return out_;
    }

private:
    uint8_t at(int x) const { return index_of(r_, x, row_); }
    bool skipped(int x) const { return f_.skip_entry0 && at(x) == 0; }
    bool all_skipped() const {
        for (int x = 0; x < r_.width; ++x)
            if (!skipped(x)) return false;
        return true;
    }
    // Whether a run of two equal written pixels starts at x.
    bool pair_at(int x) const { return x + 1 < r_.width && !skipped(x + 1) && at(x + 1) == at(x); }

    void run(int n, uint8_t value, bool reaches_end) {
        // An overflowing run claims two pixels past the row's end.
        const int claim = reaches_end && f_.overflow ? std::min(n + 2, 255) : n;
        out_.push_back(static_cast<uint8_t>(claim));
        out_.push_back(value);
    }

    void absolute(int x, int n) {
        out_.push_back(0);
        out_.push_back(static_cast<uint8_t>(n));
        size_t bytes = 0;
        for (int i = 0; i < n; i += four_ ? 2 : 1, ++bytes) {
            uint8_t v = at(x + i);
            if (four_) v = static_cast<uint8_t>((v << 4) | (i + 1 < n ? at(x + i + 1) : 0));
            out_.push_back(v);
        }
        // Parity is that of the data bytes, not the pixels: thirteen pixels in RLE4 make seven
        // bytes, the last with a zero low half, and then this one.
        if (bytes & 1) out_.push_back(0);   // padded to a word
    }

    // RLE4's two-colour runs: a, b, a, b ... four pixels or more.
    int alternating(int x) const {
        // An RLE8 run repeats a single index, so only RLE4 can alternate. Two equal neighbours are
        // left to the plain run.
        if (!four_ || x + 1 >= r_.width || skipped(x + 1) || at(x + 1) == at(x)) return 0;
        int m = x;
        while (m < r_.width && !skipped(m) && at(m) == at(x + ((m - x) & 1))) ++m;
        return m - x >= 4 ? m - x : 0;
    }

    void one_row() {
        const int w = r_.width;
        int x = 0;
        while (x < w) {
            if (skipped(x)) {
                int k = x;
                while (k < w && skipped(k)) ++k;
                if (k == w) return;   // the rest of the row: its end of line
                out_.insert(out_.end(), {0, 2, static_cast<uint8_t>(k - x), 0});
                x = k;
                continue;
            }
            // Has to come before the mixed case, which would otherwise swallow these pixels. The
            // sample's rgrgrg becomes count 6, value 0x23.
            if (const int n = alternating(x)) {
                run(n, static_cast<uint8_t>((at(x) << 4) | at(x + 1)), x + n == w);
                x += n;
                continue;
            }
            int k = x;
            while (k < w && !skipped(k) && at(k) == at(x)) ++k;
            // A lone last pixel also goes out here, as a run of one, so it too can overflow the
            // row.
            if (k - x >= 2 || k == w) {
                run(k - x, four_ ? static_cast<uint8_t>((at(x) << 4) | at(x)) : at(x), k == w);
                x = k;
                continue;
            }
            // Mixed pixels up to the next pair, skipped pixel or row end.
            int e = x + 1;
            while (e < w && !skipped(e) && !pair_at(e) && !alternating(e)) ++e;
            // After a zero byte, 0, 1 and 2 mean end of line, end of bitmap and delta, so an
            // absolute run needs three pixels and shorter stretches become runs of one. In RLE8
            // the sample's gby is 0 3 3 4 5 and a padding zero.
            if (e - x >= 3) {
                absolute(x, e - x);
            } else {
                for (int i = x; i < e; ++i)
                    run(1, four_ ? static_cast<uint8_t>((at(i) << 4) | at(i)) : at(i), i + 1 == w);
            }
            x = e;
        }
    }

    const BmpRaster& r_;
    const BmpForm& f_;
    const bool four_;
    int row_ = 0;
    std::vector<uint8_t> out_;
};

BmpForm form(const std::string& name, uint32_t header, int bpp, uint32_t compression = kRgb, bool top_down = false) {
    BmpForm f;
    f.name = name;
    f.header = header;
    f.bpp = bpp;
    f.compression = compression;
    f.top_down = top_down;
    return f;
}

BmpForm fields(const std::string& name, uint32_t header, int bpp, uint32_t r, uint32_t g, uint32_t b,
               bool top_down = false) {
    BmpForm f = form(name, header, bpp, kFields, top_down);
    f.masks[0] = r;
    f.masks[1] = g;
    f.masks[2] = b;
    return f;
}

// One flag turns on both skipping and overflow. top_down stays false, as RleWriter puts the bottom
// row first in any case.
BmpForm rle(const std::string& name, uint32_t header, int bpp, bool skips) {
    BmpForm f = form(name, header, bpp, bpp == 8 ? kRle8 : kRle4);
    f.skip_entry0 = skips;
    f.overflow = skips;
    return f;
}

}  // namespace

BmpForm tk_bmp_plain() { return form("40-byte header, 24 bits", 40, 24); }

std::vector<BmpForm> tk_bmp_forms() {
    return {
        form("40-byte header, 8 bits", 40, 8),
        form("40-byte header, 4 bits", 40, 4),
        form("core header, 24 bits", 12, 24),
        form("core header, 8 bits", 12, 8),
        form("core header, 4 bits", 12, 4),
        form("52-byte header, 8 bits", 52, 8),
        form("56-byte header, 24 bits", 56, 24),
        form("108-byte header, 4 bits", 108, 4),
        form("124-byte header, 8 bits", 124, 8),
        form("40-byte header, 24 bits, top-down", 40, 24, kRgb, true),
        form("40-byte header, 8 bits, top-down", 40, 8, kRgb, true),
        form("124-byte header, 24 bits, top-down", 124, 24, kRgb, true),
        form("56-byte header, 32 bits, top-down", 56, 32, kRgb, true),
        form("16 bits, 5-5-5", 40, 16),
        fields("16 bits, 5-6-5 fields", 40, 16, 0xF800, 0x07E0, 0x001F),
        fields("124-byte header, 16 bits, 5-6-5 fields", 124, 16, 0xF800, 0x07E0, 0x001F),
        fields("40-byte header, 32 bits, fields high", 40, 32, 0xFF000000u, 0x00FF0000, 0x0000FF00),
        fields("108-byte header, 32 bits, fields blue-green-red", 108, 32, 0x000000FF, 0x0000FF00, 0x00FF0000),
        fields("52-byte header, 16 bits, 5-6-5 fields, top-down", 52, 16, 0xF800, 0x07E0, 0x001F, true),
        rle("RLE8 with escapes", 40, 8, true),
        rle("RLE4 with escapes", 40, 4, true),
        rle("RLE8 with escapes, 124-byte header", 124, 8, true),
        rle("RLE4, 108-byte header", 108, 4, false),
    };
}

std::vector<uint8_t> tk_bmp_rle(const BmpRaster& raster, const BmpForm& form) {
    return RleWriter(raster, form).write();
}

std::vector<uint8_t> tk_bmp_file(const BmpRaster& raster, const BmpForm& f) {
    const bool rl = f.compression == kRle8 || f.compression == kRle4;
    // The pixel data is made first because the header records its size.
    const std::vector<uint8_t> bits = rl ? tk_bmp_rle(raster, f) : rows(raster, f);
    std::vector<uint8_t> info;
    header(info, raster, f, static_cast<uint32_t>(bits.size()));
    table(info, raster, f);
    std::vector<uint8_t> b = {'B', 'M'};
    // The file header is 14 bytes: the two letters and three 32-bit words. A 24-bit form with a
    // 40-byte header has its pixels at 54, and the sample's nine rows of 40 bytes make a file of
    // 414.
    const uint32_t off = 14 + static_cast<uint32_t>(info.size());
    put32(b, off + static_cast<uint32_t>(bits.size()));
    put32(b, 0);
    put32(b, off);
    b.insert(b.end(), info.begin(), info.end());
    b.insert(b.end(), bits.begin(), bits.end());
    return b;
}

BmpRaster tk_bmp_sample() {
    static const char* const kRows[] = {
        "wwwrrrrgby___",   // the top row: its end left to the end of bitmap
        "w_____rgrgrgw",   // a delta across; a pair alternating
        "_____________",   // two rows of entry 0: a delta up
        "_____________",
        "kkkkkkkkkkkkk",   // one run, the whole row
        "rgbyrgbyrgbyk",   // thirteen mixed: an odd absolute run
        "bbbbbbb______",   // a run, then the row's end skipped
        "yrg__ggggggww",   // three mixed, a delta, runs
        "w___________w",   // the bottom row
    };
    static const std::map<char, uint32_t> kColour = {{'_', 0x000084}, {'w', 0xFFFFFF}, {'r', 0xFF0000},
                                                     {'g', 0x00FF00}, {'b', 0x0000FF}, {'y', 0xFFFF00},
                                                     {'k', 0x000000}};
    BmpRaster r;
    r.width = 13;
    r.height = 9;
    // The order matters: the background colour must stay entry 0, the one that the escape forms
    // skip.
    r.palette = {0x000084, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x000000};
    for (const char* row : kRows)
        for (int x = 0; x < r.width; ++x) r.pixels.push_back(kColour.at(row[x]));
    return r;
}

}  // namespace tk
