// PIG streams and DIBs for tests (see pig.h).
#include "testkit/pig.h"

#include "testkit/tkbytes.h"

namespace tk {

namespace {

// A point is (x, y) here and (y, x) in the other order; a rect is two points.
void put_point(TkBytes& b, PigPoint p) {
    // The other order swaps the two coordinates as well as the bytes within each: the point (10,
    // 20) is written as 20, then 10.
    if (b.other_order()) b.u16(static_cast<uint16_t>(p.y)).u16(static_cast<uint16_t>(p.x));
    else b.u16(static_cast<uint16_t>(p.x)).u16(static_cast<uint16_t>(p.y));
}
// Through put_point this gives left, top, right, bottom in one order and top, left, bottom, right
// in the other.
void put_rect(TkBytes& b, PigRect r) {
    put_point(b, {r.left, r.top});
    put_point(b, {r.right, r.bottom});
}

// A DIB made in this program's order, its 40-byte header rewritten in the
// writer's order (the bits and the colour table are bytes either way).
void put_dib(TkBytes& b, const std::vector<uint8_t>& dib) {
    // Data too short for a header is passed on as it is. An empty mask also comes through here and
    // writes nothing.
    if (!b.other_order() || dib.size() < 40) {
        b.raw(dib.data(), dib.size());
        return;
    }
    auto u32 = [&](size_t at) { return uint32_t{dib[at]} | uint32_t{dib[at + 1]} << 8 | uint32_t{dib[at + 2]} << 16 | uint32_t{dib[at + 3]} << 24; };
    auto u16 = [&](size_t at) { return uint32_t{dib[at]} | uint32_t{dib[at + 1]} << 8; };
    // Each field is read at its own width and written again: three of 32 bits, two of 16, then six
    // of 32, 40 bytes in all. The widths matter, because the writer swaps bytes within a field.
    for (size_t at : {0, 4, 8}) b.u32(u32(at));
    b.u16(u16(12)).u16(u16(14));
    for (size_t at = 16; at < 40; at += 4) b.u32(u32(at));
    b.raw(dib.data() + 40, dib.size() - 40);
}

void put_header(TkBytes& b, int width, int height, int bpp, uint32_t compression, uint32_t size_image,
                uint32_t colours_used) {
    // The height is written as given; a positive one means bottom-up rows, which is how put_bits
    // lays them out.
    b.u32(40).u32(static_cast<uint32_t>(width)).u32(static_cast<uint32_t>(height)).u16(1).u16(static_cast<uint32_t>(bpp));
    b.u32(compression).u32(size_image).u32(0).u32(0).u32(colours_used).u32(0);
}

// Bottom-up rows, each padded to four bytes.
void put_bits(TkBytes& b, int width, int height, int bpp, const std::vector<uint32_t>& pixels) {
    // Rounds the row's bits up to whole 32-bit words: 9 pixels of 1 bit take 4 bytes, and 3 pixels
    // of 24 bits take 12.
    const size_t stride = static_cast<size_t>((bpp * width + 31) / 32) * 4;
    for (int y = height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(stride, 0);
        for (int x = 0; x < width; ++x) {
            // Pixels are indexed top row first while y runs upwards from the bottom. A list
            // shorter than width times height throws here.
            const uint32_t v = pixels.at(static_cast<size_t>(y) * width + x);
            const size_t bit = static_cast<size_t>(x) * bpp;
            if (bpp < 8) {
                // The leftmost pixel takes the highest bits. At 4 bits a pixel, x = 0 is shifted
                // by 4 and x = 1 by 0. The mask keeps an oversized value out of its neighbours.
                row[bit / 8] |= static_cast<uint8_t>((v & ((1u << bpp) - 1)) << (8 - bpp - bit % 8));
            } else {
                // Low byte first, so a 24-bit 0xRRGGBB is stored as blue, green, red.
                for (int k = 0; k < bpp / 8; ++k) row[bit / 8 + k] = static_cast<uint8_t>(v >> (8 * k));
            }
        }
        b.raw(row.data(), row.size());
    }
}

}  // namespace

PigBuilder& PigBuilder::placement(PigRect r) { placement_ = r; return *this; }
// This and claim_length replace only the number that bytes() writes in the header; the records
// themselves stay as they are, so a test can make the two disagree.
PigBuilder& PigBuilder::claim_count(uint32_t n) { claim_count_ = n; return *this; }
PigBuilder& PigBuilder::claim_length(uint32_t n) { claim_length_ = n; return *this; }

// The payload is copied as raw bytes, so it reads the same in both byte orders. Fields that must
// follow the order go through fixed_fields.
PigBuilder& PigBuilder::fixed(uint16_t opcode, const std::vector<uint8_t>& payload) {
    return fixed_fields(opcode, [payload](TkBytes& b) { b.raw(payload.data(), payload.size()); });
}

PigBuilder& PigBuilder::variable(uint16_t opcode, const std::vector<uint8_t>& payload, int64_t claim) {
    return variable_fields(opcode, [payload](TkBytes& b) { b.raw(payload.data(), payload.size()); }, claim);
}

// Keeps a closure instead of bytes, since the byte order is known only when bytes() runs. Whatever
// the closure uses must therefore be captured by value. No length is written, so a reader has to
// know the size from the opcode.
PigBuilder& PigBuilder::fixed_fields(uint16_t opcode, std::function<void(TkBytes&)> fields) {
    records_.push_back([opcode, fields](TkBytes& b) {
        b.u16(opcode);
        fields(b);
    });
    ++count_;
    return *this;
}

PigBuilder& PigBuilder::variable_fields(uint16_t opcode, std::function<void(TkBytes&)> fields, int64_t claim) {
    records_.push_back([opcode, fields, claim](TkBytes& b) {
        // The payload is built apart, in the same byte order, because its size has to be written
        // in front of it.
        TkBytes payload(b.other_order());
        fields(payload);
        // The length counts the opcode and the length field too: a payload of 10 bytes is stored
        // as 16. A claim of 0 or more replaces the number but not the payload.
        b.u16(opcode).u32(claim >= 0 ? static_cast<uint32_t>(claim) : static_cast<uint32_t>(6 + payload.size()));
        b.append(payload);
    });
    ++count_;
    return *this;
}

PigBuilder& PigBuilder::colour(uint16_t opcode, uint32_t rgb) {
    // Red, green and blue as single bytes, then three zeros, the same in either byte order.
    return fixed(opcode, {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb), 0, 0, 0});
}

PigBuilder& PigBuilder::fill_on() { return fixed(1, {}); }
PigBuilder& PigBuilder::fill_off() { return fixed(2, {}); }
PigBuilder& PigBuilder::fill_color(uint32_t rgb) { return colour(6, rgb); }
PigBuilder& PigBuilder::fill_back(uint32_t rgb) { return colour(14, rgb); }
// Copies exactly eight bytes, so the caller's array must hold that many.
PigBuilder& PigBuilder::fill_pattern(const uint8_t rows[8]) { return fixed(10, std::vector<uint8_t>(rows, rows + 8)); }
PigBuilder& PigBuilder::line_on() { return fixed(33, {}); }
PigBuilder& PigBuilder::line_off() { return fixed(34, {}); }
PigBuilder& PigBuilder::pen(uint16_t w, uint16_t h) {
    return fixed_fields(35, [w, h](TkBytes& b) { b.u16(w).u16(h); });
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
    // The claim alters only the count of entries; the record's length stays true. Colours go out
    // low byte first, the reverse of what colour() does.
    return variable_fields(86, [colours, claim](TkBytes& b) {
        b.u32(claim >= 0 ? static_cast<uint32_t>(claim) : static_cast<uint32_t>(colours.size()));
        for (uint32_t c : colours) b.u8(c).u8(c >> 8).u8(c >> 16).u8(0);
    });
}

PigBuilder& PigBuilder::index_map(uint32_t stamp, const std::vector<uint8_t>& indices, int64_t claim) {
    // As in palette, a claim changes the count and leaves the record's length true.
    return variable_fields(84, [stamp, indices, claim](TkBytes& b) {
        b.u32(claim >= 0 ? static_cast<uint32_t>(claim) : static_cast<uint32_t>(indices.size())).u32(stamp);
        b.raw(indices.data(), indices.size());
    });
}

PigBuilder& PigBuilder::app(uint16_t kind, const std::vector<uint8_t>& data) {
    return variable_fields(7, [kind, data](TkBytes& b) { b.u16(kind).raw(data.data(), data.size()); });
}

PigBuilder& PigBuilder::rect(PigRect r) { return fixed_fields(113, [r](TkBytes& b) { put_rect(b, r); }); }
PigBuilder& PigBuilder::ellipse(PigRect r) { return fixed_fields(125, [r](TkBytes& b) { put_rect(b, r); }); }
PigBuilder& PigBuilder::line(PigPoint a, PigPoint c) {
    return fixed_fields(117, [a, c](TkBytes& b) {
        put_point(b, a);
        put_point(b, c);
    });
}
PigBuilder& PigBuilder::round_rect(PigRect r, uint16_t cw, uint16_t ch) {
    return fixed_fields(129, [r, cw, ch](TkBytes& b) {
        put_rect(b, r);
        // The corner sizes are plain words and not a point, so their sequence stays the same in
        // the other order.
        b.u16(cw).u16(ch);
    });
}
PigBuilder& PigBuilder::curve(uint16_t opcode, PigRect r, PigPoint s, PigPoint e) {
    return fixed_fields(opcode, [r, s, e](TkBytes& b) {
        put_rect(b, r);
        put_point(b, s);
        put_point(b, e);
    });
}
PigBuilder& PigBuilder::pie(PigRect r, PigPoint s, PigPoint e) { return curve(133, r, s, e); }
PigBuilder& PigBuilder::arc(PigRect r, PigPoint s, PigPoint e) { return curve(137, r, s, e); }

PigBuilder& PigBuilder::polygon(PigRect bounds, const std::vector<PigPoint>& points, int claim) {
    return variable_fields(141, [bounds, points, claim](TkBytes& b) {
        put_rect(b, bounds);
        // A claim lets the count differ from the points that follow, while the bounds and the
        // record's length are written unchanged.
        b.u16(claim >= 0 ? static_cast<uint32_t>(claim) : static_cast<uint32_t>(points.size()));
        for (PigPoint p : points) put_point(b, p);
    });
}

PigBuilder& PigBuilder::text(PigRect r, const std::vector<uint8_t>& t) {
    return variable_fields(152, [r, t](TkBytes& b) {
        put_rect(b, r);
        b.raw(t.data(), t.size());
    });
}

PigBuilder& PigBuilder::ole(PigRect r, const std::vector<uint8_t>& d) {
    return variable_fields(153, [r, d](TkBytes& b) {
        put_rect(b, r);
        b.raw(d.data(), d.size());
    });
}

PigBuilder& PigBuilder::picture(PigRect r, uint16_t frame, PigRect frame_rect, const std::vector<uint8_t>& d) {
    return variable_fields(154, [r, frame, frame_rect, d](TkBytes& b) {
        put_rect(b, r);
        b.u16(frame);
        put_rect(b, frame_rect);
        // Before this come 6 bytes of opcode and length, 8 of rectangle, 2 of frame number and 8
        // of frame rectangle, 24 in all. The offsets count from the start of the record.
        b.zeros(46 - 24);   // the rest of the frame record, up to the data at 46
        b.raw(d.data(), d.size());
    });
}

PigBuilder& PigBuilder::bitmap(PigRect src, PigRect dst, const std::vector<uint8_t>& image,
                               const std::vector<uint8_t>& mask) {
    // Fields to 38, then the mask (when any) and the image.  The mask lies
    // at 34 + its offset, the image at 38 + its offset.
    return variable_fields(101, [src, dst, image, mask](TkBytes& b) {
        b.u32(0);
        put_rect(b, src);
        put_rect(b, dst);
        b.u16(0).u16(0);
        const uint32_t mask_at = mask.empty() ? 0 : 38;
        // With a mask of 100 bytes, the mask lies at 38 and is stored as 4, and the image lies at
        // 138 and is stored as 100. Without a mask both stored offsets are 0.
        const uint32_t image_at = 38 + static_cast<uint32_t>(mask.size());
        b.u32(mask.empty() ? 0 : mask_at - 34).u32(image_at - 38);
        put_dib(b, mask);
        put_dib(b, image);
    });
}

PigBuilder& PigBuilder::stored_bitmap(uint16_t object, PigRect src, PigRect dst, uint32_t mask_offset,
                                      uint32_t image_offset, const std::vector<uint8_t>& own_mask, PigRect covers) {
    // Captures every argument by value, as the record is written later.
    return variable_fields(96, [=](TkBytes& b) {
        b.u32(0).u32(object);
        put_rect(b, src);
        put_rect(b, dst);
        put_rect(b, covers);
        // These two offsets count into the data of the stored object, as tk_pig_stored_bitmap
        // returns them, and not into this record.
        b.u16(0).u16(0).u32(mask_offset).u32(image_offset);
        // The record's own mask lies at 54 + the offset at 50: after a word of
        // padding, so that the offset is nonzero.
        b.u32(own_mask.empty() ? 0 : 4);
        if (!own_mask.empty()) {
            // These four bytes fill 54 to 57, so the mask starts at 58, which is 54 plus the
            // stored 4.
            b.u32(0);
            put_dib(b, own_mask);
        }
    });
}

std::vector<uint8_t> PigBuilder::bytes(bool other_order) const {
    // The records are written first, because the header in front of them holds their total length.
    // The builder is not changed, so one builder can give its stream in both orders.
    TkBytes body(other_order);
    for (const auto& r : records_) r(body);
    TkBytes b(other_order);
    // The header is 42 bytes: 14 for the word and the three tags, 12 for the count, the length and
    // a zero, and 16 for the two rectangles.
    const uint32_t length = static_cast<uint32_t>(42 + body.size());
    // Each tag is three letters and the zero that ends the string literal.
    b.u16(0).raw("PIG", 4).raw("WIN", 4).raw("001", 4);
    b.u32(claim_count_ >= 0 ? static_cast<uint32_t>(claim_count_) : count_);
    b.u32(claim_length_ >= 0 ? static_cast<uint32_t>(claim_length_) : length);
    b.u32(0);
    put_rect(b, bounds_);
    put_rect(b, placement_);
    b.append(body);
    return b.bytes();
}

std::vector<uint8_t> tk_dib_header(int width, int height, int bpp, uint32_t compression, uint32_t size_image,
                                   uint32_t colours_used) {
    // Writes the header alone and checks nothing against pixel data, so any mix of compression and
    // sizes can be made.
    TkBytes b;
    put_header(b, width, height, bpp, compression, size_image, colours_used);
    return b.bytes();
}

std::vector<uint8_t> tk_dib_image(int width, int height, int bpp, const std::vector<uint32_t>& pixels) {
    TkBytes b;
    // No colour table is written and the count of used colours is 0, so the pixels follow the
    // header directly.
    put_header(b, width, height, bpp, 0, 0, 0);
    put_bits(b, width, height, bpp, pixels);
    return b.bytes();
}

std::vector<uint8_t> tk_dib_packed(int width, int height, int bpp, const std::vector<uint32_t>& table,
                                   const std::vector<uint32_t>& pixels) {
    TkBytes b;
    // The table's size goes into the header as the used colours, which tells a reader where the
    // pixels begin.
    put_header(b, width, height, bpp, 0, 0, static_cast<uint32_t>(table.size()));
    for (uint32_t c : table) b.u8(c).u8(c >> 8).u8(c >> 16).u8(0);
    put_bits(b, width, height, bpp, pixels);
    return b.bytes();
}

std::vector<uint8_t> tk_dib_mask(const std::vector<std::string>& rows) {
    // The first row sets the width. All rows must have that length, because they are joined end to
    // end and later addressed by y times width plus x. An empty list gives a 0 by 0 mask.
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
    // The number must be the one given to stored_bitmap as its object, or the record points
    // elsewhere.
    o.number = number;
    o.type = PIG_BITMAP_OBJECT_TYPE;
    o.data = bitmap.data;
    return o;
}

void tk_pig_add_graphic(IconTree& tree, uint32_t number, const PigBuilder& graphic) {
    // The closure holds a copy of the builder, so records added to the original afterwards do not
    // reach the tree. The byte order is passed in when the graphic is written.
    tree.graphics.push_back({number, [graphic](bool other) { return graphic.bytes(other); }});
}

void tk_pig_add_object(IconTree& tree, uint32_t number, const PigStoredBitmap& bitmap) {
    tree.extra.push_back(tk_pig_object(number, bitmap));
}

}  // namespace tk
