// PIG streams and DIBs for tests (see pig.h).
#include "testkit/pig.h"

#include "testkit/tkbytes.h"

namespace tk {

namespace {

void put_rect(TkBytes& b, PigRect r) {
    b.u16(static_cast<uint16_t>(r.left)).u16(static_cast<uint16_t>(r.top));
    b.u16(static_cast<uint16_t>(r.right)).u16(static_cast<uint16_t>(r.bottom));
}
void put_point(TkBytes& b, PigPoint p) { b.u16(static_cast<uint16_t>(p.x)).u16(static_cast<uint16_t>(p.y)); }

void put_header(TkBytes& b, int width, int height, int bpp, uint32_t compression, uint32_t size_image,
                uint32_t colours_used) {
    b.u32(40).u32(static_cast<uint32_t>(width)).u32(static_cast<uint32_t>(height)).u16(1).u16(static_cast<uint32_t>(bpp));
    b.u32(compression).u32(size_image).u32(0).u32(0).u32(colours_used).u32(0);
}

// Bottom-up rows, each padded to four bytes.
void put_bits(TkBytes& b, int width, int height, int bpp, const std::vector<uint32_t>& pixels) {
    const size_t stride = static_cast<size_t>((bpp * width + 31) / 32) * 4;
    for (int y = height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(stride, 0);
        for (int x = 0; x < width; ++x) {
            const uint32_t v = pixels.at(static_cast<size_t>(y) * width + x);
            const size_t bit = static_cast<size_t>(x) * bpp;
            if (bpp < 8) {
                row[bit / 8] |= static_cast<uint8_t>((v & ((1u << bpp) - 1)) << (8 - bpp - bit % 8));
            } else {
                for (int k = 0; k < bpp / 8; ++k) row[bit / 8 + k] = static_cast<uint8_t>(v >> (8 * k));
            }
        }
        b.raw(row.data(), row.size());
    }
}

}  // namespace

PigBuilder& PigBuilder::placement(PigRect r) { placement_ = r; return *this; }
PigBuilder& PigBuilder::claim_count(uint32_t n) { claim_count_ = n; return *this; }
PigBuilder& PigBuilder::claim_length(uint32_t n) { claim_length_ = n; return *this; }

PigBuilder& PigBuilder::fixed(uint16_t opcode, const std::vector<uint8_t>& payload) {
    TkBytes b;
    b.u16(opcode).raw(payload.data(), payload.size());
    body_.insert(body_.end(), b.bytes().begin(), b.bytes().end());
    ++count_;
    return *this;
}

PigBuilder& PigBuilder::variable(uint16_t opcode, const std::vector<uint8_t>& payload, int64_t claim) {
    TkBytes b;
    b.u16(opcode).u32(claim >= 0 ? static_cast<uint32_t>(claim) : static_cast<uint32_t>(6 + payload.size()));
    b.raw(payload.data(), payload.size());
    body_.insert(body_.end(), b.bytes().begin(), b.bytes().end());
    ++count_;
    return *this;
}

PigBuilder& PigBuilder::colour(uint16_t opcode, uint32_t rgb) {
    return fixed(opcode, {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb), 0, 0, 0});
}

PigBuilder& PigBuilder::fill_on() { return fixed(1, {}); }
PigBuilder& PigBuilder::fill_off() { return fixed(2, {}); }
PigBuilder& PigBuilder::fill_color(uint32_t rgb) { return colour(6, rgb); }
PigBuilder& PigBuilder::fill_back(uint32_t rgb) { return colour(14, rgb); }
PigBuilder& PigBuilder::fill_pattern(const uint8_t rows[8]) { return fixed(10, std::vector<uint8_t>(rows, rows + 8)); }
PigBuilder& PigBuilder::line_on() { return fixed(33, {}); }
PigBuilder& PigBuilder::line_off() { return fixed(34, {}); }
PigBuilder& PigBuilder::pen(uint16_t w, uint16_t h) {
    return fixed(35, {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8)});
}
PigBuilder& PigBuilder::line_color(uint32_t rgb) { return colour(38, rgb); }
PigBuilder& PigBuilder::line_back(uint32_t rgb) { return colour(46, rgb); }
PigBuilder& PigBuilder::line_pattern(const uint8_t rows[8]) { return fixed(42, std::vector<uint8_t>(rows, rows + 8)); }
PigBuilder& PigBuilder::byte2(bool on) { return fixed(on ? 66 : 67, {}); }
PigBuilder& PigBuilder::arrows(uint8_t which) { return fixed(72, {which, 0}); }
PigBuilder& PigBuilder::no_arrows() { return fixed(73, {}); }
PigBuilder& PigBuilder::mode(uint8_t m) { return fixed(80, {m, 0}); }
PigBuilder& PigBuilder::flags(uint8_t f) { return fixed(81, {f, 0}); }

PigBuilder& PigBuilder::palette(const std::vector<uint32_t>& colours, int64_t claim) {
    TkBytes b;
    b.u32(claim >= 0 ? static_cast<uint32_t>(claim) : static_cast<uint32_t>(colours.size()));
    for (uint32_t c : colours) b.u8(c).u8(c >> 8).u8(c >> 16).u8(0);
    return variable(86, b.bytes());
}

PigBuilder& PigBuilder::index_map(uint32_t stamp, const std::vector<uint8_t>& indices, int64_t claim) {
    TkBytes b;
    b.u32(claim >= 0 ? static_cast<uint32_t>(claim) : static_cast<uint32_t>(indices.size())).u32(stamp);
    b.raw(indices.data(), indices.size());
    return variable(84, b.bytes());
}

PigBuilder& PigBuilder::app(uint16_t kind, const std::vector<uint8_t>& data) {
    TkBytes b;
    b.u16(kind).raw(data.data(), data.size());
    return variable(7, b.bytes());
}

PigBuilder& PigBuilder::rect(PigRect r) { TkBytes b; put_rect(b, r); return fixed(113, b.bytes()); }
PigBuilder& PigBuilder::ellipse(PigRect r) { TkBytes b; put_rect(b, r); return fixed(125, b.bytes()); }
PigBuilder& PigBuilder::line(PigPoint a, PigPoint c) {
    TkBytes b;
    put_point(b, a);
    put_point(b, c);
    return fixed(117, b.bytes());
}
PigBuilder& PigBuilder::round_rect(PigRect r, uint16_t cw, uint16_t ch) {
    TkBytes b;
    put_rect(b, r);
    b.u16(cw).u16(ch);
    return fixed(129, b.bytes());
}
PigBuilder& PigBuilder::curve(uint16_t opcode, PigRect r, PigPoint s, PigPoint e) {
    TkBytes b;
    put_rect(b, r);
    put_point(b, s);
    put_point(b, e);
    return fixed(opcode, b.bytes());
}
PigBuilder& PigBuilder::pie(PigRect r, PigPoint s, PigPoint e) { return curve(133, r, s, e); }
PigBuilder& PigBuilder::arc(PigRect r, PigPoint s, PigPoint e) { return curve(137, r, s, e); }

PigBuilder& PigBuilder::polygon(PigRect bounds, const std::vector<PigPoint>& points, int claim) {
    TkBytes b;
    put_rect(b, bounds);
    b.u16(claim >= 0 ? static_cast<uint32_t>(claim) : static_cast<uint32_t>(points.size()));
    for (PigPoint p : points) put_point(b, p);
    return variable(141, b.bytes());
}

PigBuilder& PigBuilder::text(PigRect r, const std::vector<uint8_t>& t) {
    TkBytes b;
    put_rect(b, r);
    b.raw(t.data(), t.size());
    return variable(152, b.bytes());
}

PigBuilder& PigBuilder::ole(PigRect r, const std::vector<uint8_t>& d) {
    TkBytes b;
    put_rect(b, r);
    b.raw(d.data(), d.size());
    return variable(153, b.bytes());
}

PigBuilder& PigBuilder::picture(PigRect r, uint16_t frame, PigRect frame_rect, const std::vector<uint8_t>& d) {
    TkBytes b;
    put_rect(b, r);
    b.u16(frame);
    put_rect(b, frame_rect);
    b.zeros(46 - 24);   // the rest of the frame record, up to the data at 46
    b.raw(d.data(), d.size());
    return variable(154, b.bytes());
}

PigBuilder& PigBuilder::bitmap(PigRect src, PigRect dst, const std::vector<uint8_t>& image,
                               const std::vector<uint8_t>& mask) {
    // Fields to 38, then the mask (when any) and the image.  The mask lies
    // at 34 + its offset, the image at 38 + its offset.
    TkBytes b;
    b.u32(0);
    put_rect(b, src);
    put_rect(b, dst);
    b.u16(0).u16(0);
    const uint32_t mask_at = mask.empty() ? 0 : 38;
    const uint32_t image_at = 38 + static_cast<uint32_t>(mask.size());
    b.u32(mask.empty() ? 0 : mask_at - 34).u32(image_at - 38);
    b.raw(mask.data(), mask.size()).raw(image.data(), image.size());
    return variable(101, b.bytes());
}

PigBuilder& PigBuilder::stored_bitmap(uint16_t object, PigRect src, PigRect dst, uint32_t mask_offset,
                                      uint32_t image_offset, const std::vector<uint8_t>& own_mask, PigRect covers) {
    TkBytes b;
    b.u32(0).u32(object);
    put_rect(b, src);
    put_rect(b, dst);
    put_rect(b, covers);
    b.u16(0).u16(0).u32(mask_offset).u32(image_offset);
    // The record's own mask lies at 54 + the offset at 50: after a word of
    // padding, so that the offset is nonzero.
    b.u32(own_mask.empty() ? 0 : 4);
    if (!own_mask.empty()) b.u32(0).raw(own_mask.data(), own_mask.size());
    return variable(96, b.bytes());
}

std::vector<uint8_t> PigBuilder::bytes() const {
    TkBytes b;
    const uint32_t length = static_cast<uint32_t>(42 + body_.size());
    b.u16(0).raw("PIG", 4).raw("WIN", 4).raw("001", 4);
    b.u32(claim_count_ >= 0 ? static_cast<uint32_t>(claim_count_) : count_);
    b.u32(claim_length_ >= 0 ? static_cast<uint32_t>(claim_length_) : length);
    b.u32(0);
    put_rect(b, bounds_);
    put_rect(b, placement_);
    b.raw(body_.data(), body_.size());
    return b.bytes();
}

std::vector<uint8_t> tk_dib_header(int width, int height, int bpp, uint32_t compression, uint32_t size_image,
                                   uint32_t colours_used) {
    TkBytes b;
    put_header(b, width, height, bpp, compression, size_image, colours_used);
    return b.bytes();
}

std::vector<uint8_t> tk_dib_image(int width, int height, int bpp, const std::vector<uint32_t>& pixels) {
    TkBytes b;
    put_header(b, width, height, bpp, 0, 0, 0);
    put_bits(b, width, height, bpp, pixels);
    return b.bytes();
}

std::vector<uint8_t> tk_dib_packed(int width, int height, int bpp, const std::vector<uint32_t>& table,
                                   const std::vector<uint32_t>& pixels) {
    TkBytes b;
    put_header(b, width, height, bpp, 0, 0, static_cast<uint32_t>(table.size()));
    for (uint32_t c : table) b.u8(c).u8(c >> 8).u8(c >> 16).u8(0);
    put_bits(b, width, height, bpp, pixels);
    return b.bytes();
}

std::vector<uint8_t> tk_dib_mask(const std::vector<std::string>& rows) {
    const int h = static_cast<int>(rows.size()), w = h ? static_cast<int>(rows[0].size()) : 0;
    std::vector<uint32_t> px;
    for (const std::string& r : rows)
        for (char c : r) px.push_back(c == '#' ? 1 : 0);
    return tk_dib_packed(w, h, 1, {0x000000, 0xFFFFFF}, px);
}

PigStoredBitmap tk_pig_stored_bitmap(const std::vector<uint8_t>& image, const std::vector<uint8_t>& mask) {
    PigStoredBitmap s;
    // A few leading bytes, so that neither part starts at 0.
    s.data.assign(8, 0xEE);
    if (!mask.empty()) {
        s.mask_offset = static_cast<uint32_t>(s.data.size());
        s.data.insert(s.data.end(), mask.begin(), mask.end());
    }
    s.image_offset = static_cast<uint32_t>(s.data.size());
    s.data.insert(s.data.end(), image.begin(), image.end());
    return s;
}

StoreObject tk_pig_object(uint32_t number, const PigStoredBitmap& bitmap) {
    StoreObject o;
    o.number = number;
    o.type = PIG_BITMAP_OBJECT_TYPE;
    o.data = bitmap.data;
    return o;
}

void tk_pig_add_object(IconTree& tree, uint32_t number, const PigStoredBitmap& bitmap) {
    tree.extra.push_back(tk_pig_object(number, bitmap));
}

}  // namespace tk
