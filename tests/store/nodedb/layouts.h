// Stored record layouts written field by field, so that the same
// description gives an image in this program's byte order and one in the
// other: the twins that the byte-order converter maps onto each other.
#pragma once
#include <cstdint>
#include <functional>

#include "testkit/tkbytes.h"

namespace l6test {

using Build = std::function<void(TkBytes&)>;

// A tagged record {tag, length, data padded to even}.
inline void rec(TkBytes& out, uint16_t tag, const Build& data) {
    // The inner buffer takes over the byte order of the outer one, so nested records come out
    // wholly in one order.
    TkBytes d(out.other_order());
    data(d);
    // The length is taken before padding. Three data bytes give length 3 but occupy four, so a
    // reader must round up to reach the next tag.
    out.u16(tag).u16(static_cast<uint32_t>(d.size())).append(d).pad_even();
}

// A value of the scripting language in its stored 16-byte form.
// The payload starts at byte 2 (the storage byte of a text).
inline void value(TkBytes& out, uint8_t type, const Build& payload) {
    TkBytes d(out.other_order());
    d.u8(0).u8(type);
    payload(d);
    // A payload may hold at most 14 bytes, since two are already used. A real takes eight, which
    // leaves six zeros.
    d.zeros(16 - d.size());
    out.append(d);
}

// Every layout: an image written in the other order converts to the image
// written in ours, and back.
struct Layout {
    const char* what;
    uint16_t type;
    // Runs once for each byte order and must write the same fields and the same number of bytes
    // both times, because the twins are compared byte for byte.
    Build build;
};

inline void header_object(TkBytes& b) {
    // The largest value is 605 * 97 + 3 = 58688, which fits 16 bits, so all words differ and a
    // skipped or displaced one shows.
    for (int i = 0; i < 606; ++i) b.u16(static_cast<uint32_t>(i * 97 + 3));
}

inline void node_chunk(TkBytes& b) {
    // Three indexes: 0 empty, 1 a response icon with a part, 2 a plain icon.
    b.u16(8).u16(8).u16(20).u16(32);
    // Each record is 12 bytes: a 32-bit word of fields, three u16 and two single bytes. That
    // matches the offsets 8, 20 and 32. The field widths must add up to 32.
    b.bits(32, {{20, 0x12345}, {1, 1}, {1, 0}, {2, 2}, {4, 0}, {4, 1}}).u16(0).u16(2).u16(0).u8(0xAB).u8(0xCD);
    b.bits(32, {{20, 77}, {1, 0}, {1, 1}, {2, 0}, {4, 3}, {4, 12}}).u16(1).u16(0).u16(0).u8(1).u8(2);
}

inline void attr_group(TkBytes& b) {
    // Written as one u32, so in the other order the two halves change places as well as the bytes
    // within them. Swapping two u16 would not give the same result.
    rec(b, 5, [](TkBytes& d) { d.u32((20 << 16) | 10); });   // a point: x in the low half
    rec(b, 13, [](TkBytes& d) { d.u32((2 << 16) | 1).u32((4 << 16) | 3); });
    rec(b, 28, [](TkBytes& d) {
        d.u16(1).u32(2).u16(3).u32(4).u32(5).u16(6).u16(7).u16(8).u16(9).u16(10).u16(11).u16(12).u32(13).u16(14);
    });
    rec(b, 35, [](TkBytes& d) { d.u16(2).u16(0).u32(0x10001).u32(44); });
    rec(b, 53, [](TkBytes& d) { d.u16(1).u32(2).u32(3); });
    rec(b, 84, [](TkBytes& d) { d.u32(1).u32(2).u16(3); });
    // The data is itself a tagged list with its own end tag: 4 + 1 + 1 of padding + 2 gives an
    // outer length of 8. The converter has to descend into it.
    rec(b, 86, [](TkBytes& d) { rec(d, 3, [](TkBytes& e) { e.u8('x'); }); d.u16(0); });
    rec(b, 87, [](TkBytes& d) {
        rec(d, 1, [](TkBytes& e) { value(e, 2, [](TkBytes& f) { f.real(2.5); }); });
        d.u16(0);
    });
    rec(b, 99, [](TkBytes& d) { d.u8(1).u8(2).u8(3); });
    b.u16(0);
}

inline void attr_chunk(TkBytes& b) {
    TkBytes g(b.other_order());
    // The group is built first because the last offset depends on its size. The table of three u32
    // takes 12 bytes, hence the first offset.
    attr_group(g);
    uint32_t first = 12, second = first + static_cast<uint32_t>(g.size());
    b.u32(first).u32(first).u32(second).append(g);   // item 0 empty, item 1 the group
}

inline void dib(TkBytes& b, int bits, uint32_t used) {
    // These are the 40 bytes of a Windows bitmap header: 3 pixels wide, 2 high, one plane, and
    // `used` as the number of palette colours.
    b.u32(40).u32(3).u32(2).u16(1).u16(static_cast<uint32_t>(bits)).u32(0).u32(0).u32(0).u32(0).u32(used).u32(0);
}

// A new entry is picked up by the twin test without further code. Types whose converter belongs to
// another module stay out, since without that converter swap_record answers SWAP_ERR_UNKNOWN.
inline const Layout kLayouts[] = {
    {"file header", 1, header_object},
    {"title pool", 2, [](TkBytes& b) { b.u32(0).u32(14).text("Intro").pad_even(); }},
    {"state table", 3, [](TkBytes& b) {
         for (uint32_t i = 0; i < 3; ++i) b.u32(i + 1).bits(32, {{1, i & 1}, {1, 1}, {4, 9}, {26, 1000 + i}});
     }},
    {"flag table", 4, [](TkBytes& b) {
         // The first word is all zero and the others hold 300, 600 and 900, which need more than
         // one byte of the 24-bit field.
         for (uint32_t i = 0; i < 4; ++i) b.bits(32, {{1, i & 1}, {7, 0}, {24, 300 * i}});
     }},
    {"counted list", 5, [](TkBytes& b) {
         // A 16-byte head followed by 16-byte records. The second u32 is the record count and must
         // agree with the loop below.
         b.u16(1).u32(2).u32(2).u32(4).zeros(2);
         for (uint32_t i = 0; i < 2; ++i) b.u16(i).u16(2).u16(3).u16(4).u16(5).u16(6).u32(7 + i);
     }},
    {"pages", 7, [](TkBytes& b) {
         // Head and page are each filled up to 512 bytes, from 14 and 18 written ones.
         b.u16(1).u32(2).u32(1).u32(4).zeros(512 - 14);
         b.u16(1).u16(2).u16(3).u16(4).u32(5).u32(6).u16(7).zeros(512 - 18);
     }},
    {"page record", 8, [](TkBytes& b) { b.u16(1).u16(2).u16(3).u16(4).u32(5).u32(6).u16(7); }},
    {"mode 5 list", 10, [](TkBytes& b) { rec(b, 4, [](TkBytes& d) { d.u8(1).u8(2).u8(3); }); b.u16(0); }},
    {"mode 11 values", 12, [](TkBytes& b) {
         rec(b, 1, [](TkBytes& d) { value(d, 1, [](TkBytes& f) { f.u32(0xDEADBEEF); }); });
         // Two single bytes come first, so the u32 starts at byte 4 of the value and the two u16
         // at bytes 8 and 10.
         rec(b, 2, [](TkBytes& d) { value(d, 0, [](TkBytes& f) { f.u8(2).u8(0).u32(77).u16(5).u16(6); }); });
         rec(b, 3, [](TkBytes& d) { value(d, 6, [](TkBytes& f) { f.u32((4 << 16) | 3); }); });
         b.u16(0);
     }},
    {"mode 15 list", 18, [](TkBytes& b) {
         rec(b, 1, [](TkBytes& d) { d.u16(1).u16(2).u16(3); });
         rec(b, 2, [](TkBytes& d) {
             // The fields up to the last u32 take 74 bytes, and zeros fill the record to 96.
             // Several u32 start at offsets that are not multiples of four, such as the 6 at byte
             // 22.
             d.zeros(4).u32(1).u32(2).u32(3).u32(4).u16(5).u32(6).zeros(32).u8(7).u8(8).u16(9).u16(10).u32(11)
                 .u16(12).u32(13).zeros(96 - 74);
         });
         rec(b, 4, [](TkBytes& d) { d.u16(1).u16(2).u16(3).u16(4); });
         rec(b, 9, [](TkBytes& d) { d.u16(1).u16(2).u16(3).u16(4); });
         b.u16(0);
     }},
    {"mode 0 list", 19, [](TkBytes& b) { rec(b, 9, [](TkBytes& d) { d.u32(1).u32(0x80000000); }); b.u16(0); }},
    {"mode 2 list", 21, [](TkBytes& b) { rec(b, 9, [](TkBytes& d) { d.u16(1).u16(2).u16(3).u32(4); }); b.u16(0); }},
    {"mode 4 list", 23, [](TkBytes& b) {
         rec(b, 1, [](TkBytes& d) {
             d.zeros(4).u16(1).u32(2).u32(3).u32(4).zeros(8).u16(5).u16(6).u16(7).u32(8).u32(9).zeros(8).u16(10)
                 .u16(11).u32(12).zeros(32).u16(13).u16(14).u16(15).u16(16);
         });
         rec(b, 3, [](TkBytes& d) { d.u16(0x1234); });
         rec(b, 13, [](TkBytes& d) { d.u32(1).u32(2); });
         b.u16(0);
     }},
    {"mode 12 list", 24, [](TkBytes& b) {
         rec(b, 1, [](TkBytes& d) { d.u16(1).u32(2).u16(3).u16(4).u16(5).u8(6).u8(7); });
         b.u16(0);
     }},
    {"u16 array", 28, [](TkBytes& b) { b.u16(1).u16(0xFFFF).u16(0x8000); }},
    {"bit-field pairs", 29, [](TkBytes& b) {
         b.u32(0x01020304);
         // The value 300 needs all nine bits, so this field crosses a byte boundary and a plain
         // byte swap cannot convert the word.
         b.bits(16, {{9, 300}, {1, 1}, {1, 0}, {1, 1}, {1, 0}, {2, 3}, {1, 1}});
         b.bits(16, {{8, 200}, {1, 0}, {1, 1}, {1, 0}, {1, 1}, {1, 0}, {1, 1}, {2, 2}});
     }},
    {"stored values", 30, [](TkBytes& b) {
         value(b, 2, [](TkBytes& f) { f.real(-1.25); });
         value(b, 7, [](TkBytes& f) { f.u32(0x11223344); });
     }},
    {"u16 pairs", 32, [](TkBytes& b) { b.u16(1).u16(2).u16(3).u16(4); }},
    {"mode 9 list", 35, [](TkBytes& b) { rec(b, 2, [](TkBytes& d) { d.u8(1).u8(2); }); b.u16(0); }},
    {"node chunk", 36, node_chunk},
    {"attribute chunk", 37, attr_chunk},
    {"first-u16 items", 38, [](TkBytes& b) { b.u32(12).u32(12).u32(16).u16(0x0102).u8(3).u8(4); }},
    {"offsets only", 39, [](TkBytes& b) { b.u32(8).u32(10).u8(1).u8(2); }},
    {"key set", 41, [](TkBytes& b) { b.u16(3).u16(7).u16(9).u16(300); }},
    {"sheet", 51, [](TkBytes& b) {
         // The head is 34 bytes and each record 32, so the offsets are 34, 34 + 32 = 66 and 98,
         // where the bitmap header begins.
         b.u16(1).u16(1).u16(3).u16(4).u32(34).u32(66).u32(98).u32(8).u16(9).u32(10).u32(11);
         for (int i = 0; i < 2; ++i) b.u16(1).u32(2).u32(3).u16(4).u16(5).u32(6).u32(7).u16(8).u32(9).u32(10);
         dib(b, 24, 0);
     }},
    {"bitmap with mask", 53, [](TkBytes& b) {
         dib(b, 1, 2);
         // The second header is found only by working out these sizes: 2 * 4 bytes of palette, and
         // rows of three 1-bit pixels rounded up to four bytes. It starts at 40 + 16 = 56.
         b.zeros(8 + 8);   // two colours, two rows of four bytes
         dib(b, 1, 0);
     }},
    {"record 54", 54, [](TkBytes& b) {
         // The real starts at byte 28, which is not a multiple of eight.
         b.u16(1).u32(2).u32(3).u16(4).u32(5).u32(6).zeros(2).u16(7).zeros(4).real(9.5).u16(10).u32(11)
             .u16(12).u16(13).u16(14);
     }},
    {"counted u32 list", 57, [](TkBytes& b) {
         // The leading u16 counts the u32 values after the two single bytes. It must match them,
         // or the record is refused as damaged.
         rec(b, 3, [](TkBytes& d) { d.u16(2).u8(1).u8(2).u32(5).u32(6); });
         rec(b, 9, [](TkBytes& d) { d.u8(2).u8(3); });
         b.u16(0);
     }},
};

}  // namespace l6test
