// Stored style tables and compiled font maps (see styletab.h).
#include "testkit/styletab.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "present/txtstyle.h"
#include "testkit/tkbytes.h"

namespace tk {

namespace {

// Turns style tables, stored fonts and font maps into bytes in either order, and fills in simple
// tables for callers. tk_style_table and tk_font_map build their parts in separate TkBytes buffers
// first, then write the sizes and offsets taken from them and join the parts. All buffers of one
// result must have the same order, which is why `other` is handed down to the helpers. name_field
// writes 32 bytes, zero-filled, and cuts a name at 31 so that a zero ends it.
void name_field(TkBytes& b, const std::string& s) {
    char field[32] = {};
    std::memcpy(field, s.data(), std::min<size_t>(s.size(), 31));
    b.raw(field, 32);
}

TkBytes name_table(const TkStyleTable& t, bool other) {
    TkBytes b(other);
    // The older form is a count, the entry size 64 and pairs of 32-byte names. The newer one
    // starts with 0xFFFF where the count would be and has a 128-byte header and 128-byte entries,
    // so two names take 384 bytes.
    if (t.older_names) {
        b.u16(static_cast<uint32_t>(t.names.size())).u16(64);
        for (const TkFontName& n : t.names) {
            name_field(b, n.other);
            name_field(b, n.mine);
        }
        return b;
    }
    b.u16(0xFFFF).u16(1).u16(static_cast<uint32_t>(t.names.size())).u16(128).zeros(120);
    for (const TkFontName& n : t.names) {
        name_field(b, n.other);
        name_field(b, n.mine);
        b.u16(n.flags).zeros(62);
    }
    return b;
}

TkBytes font_table(const TkStyleTable& t, bool other) {
    size_t largest = 0;
    std::vector<std::vector<uint8_t>> records;
    for (const TkStoredFont& f : t.fonts) {
        records.push_back(tk_stored_font(f, other));
        largest = std::max(largest, records.back().size());
    }
    // Entries have one size, that of the longest record plus a leading word. Version 2 records
    // have 60 bytes and version 3 ones 62, so a mix gives entries of 64 with the shorter ones
    // padded. A font_entry_size set by the caller must be at least 2, and a small one cuts the
    // records.
    const size_t entry = t.font_entry_size ? t.font_entry_size : 2 + largest;
    TkBytes b(other);
    b.u16(static_cast<uint32_t>(records.size())).u16(static_cast<uint32_t>(entry));
    for (const auto& r : records) {
        b.u16(0).raw(r.data(), std::min(r.size(), entry - 2));
        if (entry - 2 > r.size()) b.zeros(entry - 2 - r.size());
    }
    return b;
}

void style(TkBytes& b, const TkStyle& s) {
    b.u16(s.id).u32(s.given).u32(s.color).u32(s.number_format).u16(s.record_flags).u16(s.kind);
    b.u8(s.trigger).u8(0).u16(s.face).u16(s.alignment).u16(static_cast<uint16_t>(s.indent));
    b.u16(static_cast<uint16_t>(s.left)).u16(static_cast<uint16_t>(s.right));
    // The tab count sits in the fixed part and the tab positions follow it, so record lengths
    // vary: 84 bytes without tabs, 90 with three. A reader has to step through the records by
    // their tab counts.
    b.u16(static_cast<uint32_t>(s.tabs.size())).u16(static_cast<uint16_t>(s.cursor)).u16(0);
    b.u16(s.linked_icon).u16(s.font_name).u16(s.font).zeros(40).u16(0);
    for (int16_t tab : s.tabs) b.u16(static_cast<uint16_t>(tab));
}

void block(TkBytes& b, uint16_t tag, const TkBytes& data) {
    // An empty part leaves no block at all, not even its tag. The length is stated without the
    // padding and has 16 bits, so a part must stay below 65536 bytes.
    if (data.size() == 0) return;
    b.u16(tag).u16(static_cast<uint32_t>(data.size())).append(data).pad_even();
}

}  // namespace

std::vector<uint8_t> tk_stored_font(const TkStoredFont& f, bool other) {
    TkBytes b(other);
    b.u16(f.version).u16(f.style).u16(f.flags);
    // The 20 bytes: pixel size, 8 kept bytes, the stored pixel metric set,
    // two kept words.  Version 1 lays its metrics over the last word.
    b.u16(static_cast<uint16_t>(f.pixel_size)).zeros(8);
    b.u16(static_cast<uint16_t>(f.px_ascent)).u16(static_cast<uint16_t>(f.px_descent)).u16(static_cast<uint16_t>(f.px_leading));
    b.u16(0);
    // Leaving this word out makes the fields from height on start at byte 24 in version 1 and at
    // 26 in the others. The two zeros at the end bring version 1 back to 60 bytes, the length of
    // version 2.
    if (f.version != 1) b.u16(0);
    b.u16(static_cast<uint16_t>(f.height)).u8(f.measured ? 1 : 0).u8(0).u8(0).zeros(5);
    b.u16(static_cast<uint16_t>(f.tm_height)).u16(static_cast<uint16_t>(f.ascent)).u16(static_cast<uint16_t>(f.descent));
    b.u16(static_cast<uint16_t>(f.internal_leading)).u16(static_cast<uint16_t>(f.external_leading)).u16(0);
    b.u8(f.pitch_family).u8(f.charset).u16(0).zeros(8);
    if (f.version == 3) b.u16(static_cast<uint16_t>(f.points));
    if (f.version == 1) b.zeros(2);
    return b.bytes();
}

std::vector<uint8_t> tk_style_table(const TkStyleTable& t, bool other) {
    TkBytes styles(other);
    for (const TkStyle& s : t.styles) style(styles, s);
    const TkBytes fonts = font_table(t, other), names = name_table(t, other);
    TkBytes b(other);
    // The header has 24 bytes and the styles follow it directly. The place of the names is not
    // stored: it is fonts_at plus the size of the fonts.
    const uint32_t fonts_at = 24 + static_cast<uint32_t>(styles.size());
    // count_adjust makes the stated count differ from the styles written: three styles with -1
    // state 2. The sum is done signed so that a negative adjustment works.
    b.u16(t.kind).u16(static_cast<uint32_t>(static_cast<int32_t>(t.styles.size()) + t.count_adjust)).u16(t.file_flags);
    b.u32(fonts_at).u32(static_cast<uint32_t>(names.size())).u32(static_cast<uint32_t>(fonts.size()));
    b.u16(t.default_style).u16(0).u16(0);
    b.append(styles).append(fonts).append(names);
    return b.bytes();
}

std::vector<uint8_t> tk_font_map(const TkFontMap& m, bool other) {
    // The name pool: every name once, in order of first use.
    std::map<std::string, uint32_t> offsets;
    TkBytes pool_text(other);
    // Offsets count from the start of the pool block's data, whose first 8 bytes are the two words
    // written ahead of the text. Arial as the first name gets 8 and the next name 8 + 5 + 1 = 14.
    uint32_t used = 8;
    auto name = [&](const std::string& s) -> uint32_t {
        // This name is given as a reserved offset and takes no room in the pool or the sorted
        // list.
        if (s == "_Default_") return 0xFFFFFFFEu;
        auto it = offsets.find(s);
        if (it != offsets.end()) return it->second;
        offsets[s] = used;
        pool_text.text(s.c_str());
        used += static_cast<uint32_t>(s.size() + 1);
        return offsets[s];
    };
    TkBytes lists[2] = {TkBytes(other), TkBytes(other)};
    for (int l = 0; l < 2; ++l)
        for (const TkFontMapRecord& r : m.lists[l]) {
            // The source is looked up before the target, which fixes the order of new names in the
            // pool.
            const uint32_t s = name(r.source), t = name(r.target);
            lists[l].u32(s).u32(t).u16(static_cast<uint16_t>(r.source_size)).u16(static_cast<uint16_t>(r.target_size)).u32(r.flags);
        }
    TkBytes header(other), pool(other), sorted(other), tables[2] = {TkBytes(other), TkBytes(other)};
    header.u32(0).u32(0).u32(static_cast<uint32_t>(m.lists[0].size())).u32(static_cast<uint32_t>(m.lists[1].size()));
    // `used` is final only once both lists have been gone through, so the pool's head is written
    // after them.
    pool.u32(0).u32(used).append(pool_text);
    // The offsets follow the order of the names, not of the pool: Times at 8 and Arial at 14 give
    // 14, 8.
    for (const auto& [text, offset] : offsets) sorted.u32(offset);   // std::map: sorted (case as written)
    tables[0].raw(m.mac_to_win.data(), m.mac_to_win.size());
    tables[1].raw(m.win_to_mac.data(), m.win_to_mac.size());
    TkBytes b(other);
    block(b, 1, header);
    block(b, 2, pool);
    block(b, 3, sorted);
    block(b, 100, lists[0]);
    block(b, 101, lists[1]);
    block(b, 200, tables[0]);
    block(b, 201, tables[1]);
    // A zero tag with zero length closes the sequence of blocks.
    b.u16(0).u16(0);
    return b.bytes();
}

TkStyle tk_font_style(uint16_t id, uint16_t font, uint32_t given) {
    TkStyle s;
    s.id = id;
    // The font and size bits are added to whatever the caller gives, so the style states both as
    // its own.
    s.given = given | TXS_FONT | TXS_SIZE;
    s.font_name = 1;
    s.font = font;
    return s;
}

TkStyleTable tk_arial_table(const std::vector<std::pair<int16_t, int16_t>>& sizes, std::vector<TkStyle> styles) {
    TkStyleTable t;
    t.names = {{"", "Arial", 0}};
    // One stored font is made for each pair, in the order given, so reordering `sizes` changes
    // which font an index in the styles picks.
    for (auto [points, height] : sizes) {
        TkStoredFont f;
        f.points = points;
        f.height = height;
        t.fonts.push_back(f);
    }
    t.styles = std::move(styles);
    return t;
}

}  // namespace tk
