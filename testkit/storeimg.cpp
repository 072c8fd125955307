// Store images for tests, fuzz seeds and benchmarks, written and read
// here byte by byte, independently of the store's own reader and writer
// (only the version header's check word comes from the store).
#include "testkit/storeimg.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "store/ver.h"

namespace tk {

namespace {

// Builds store images in memory and reads them back, with its own code for byte order and layout.
// tk_store_build reserves the headers, appends the object bytes and then the directory, and fills
// in the store header last, when the sizes are known; a chosen breakage changes particular values
// on the way. tk_store_parse goes through a version 5 or 6 image from the front and returns a
// message at the first check that fails. The put and get helpers work low byte first, or high byte
// first with `swap`, at offsets that must already exist in the buffer.
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v, bool swap) {
    if (swap) v = static_cast<uint16_t>((v >> 8) | (v << 8));
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The value is reversed before the low-byte-first loop, so with `swap` 0x11223344 lands in the
// file as 11 22 33 44.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v, bool swap) {
    if (swap) v = (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Undoes put32 when given the same `swap`. The caller has to make sure that four bytes exist at
// `at`.
uint32_t get32(const std::vector<uint8_t>& b, size_t at, bool swap) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
    if (swap) v = (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
    return v;
}

uint16_t get16(const std::vector<uint8_t>& b, size_t at, bool swap) {
    uint16_t v = static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
    return swap ? static_cast<uint16_t>((v >> 8) | (v << 8)) : v;
}

// Packs four characters with the first in the low byte, so put32 without swap writes them in
// reading order. Short codes are filled with spaces (AB becomes 41 42 20 20) and characters after
// the fourth are dropped.
uint32_t code_of(const std::string& s) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(i < static_cast<int>(s.size()) ? s[i] : ' ')) << (8 * i);
    return v;
}

// Gives the format word of a full-directory entry: type 42 or 0xFFFF gives 0x4001, while 45, in
// the gap between the ranges, gives 1.
uint16_t format_of(uint16_t type) {
    bool typed = (type >= 1 && type <= 42) || (type >= 50 && type <= 62) || type >= 0xFFFD;
    return typed ? 0x4001 : 1;
}

}  // namespace

std::vector<uint8_t> tk_deflate(const std::vector<uint8_t>& data) {
    // compressBound gives the worst-case length. compress2 takes `n` as the room available and
    // sets it to the bytes used, to which the buffer is then cut. Empty input still gives a
    // non-empty zlib stream.
    uLongf n = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(n);
    compress2(out.data(), &n, data.data(), static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION);
    out.resize(n);
    return out;
}

std::vector<uint8_t> tk_bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::vector<uint8_t> tk_filler(size_t n, uint32_t seed, bool repetitive) {
    std::vector<uint8_t> v(n);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // Repetitive filler draws from the letters a to d and adds one to every seventh byte,
        // starting with the first, so it holds a to e. Otherwise bits 16 to 23 of the generator's
        // state are used.
        v[i] = repetitive ? static_cast<uint8_t>("abcdefgh"[(x >> 16) % 4] + (i % 7 == 0)) : static_cast<uint8_t>(x >> 16);
    }
    return v;
}

std::vector<uint8_t> tk_store_build(const StoreImage& im) {
    const bool sw = im.other_order;
    const uint32_t P = im.exe_prefix;
    // The version header takes 32 bytes at P and the store header 74 bytes at B. Object data
    // follows, at offset 106 when there is no prefix.
    const uint32_t B = P + 32;
    std::vector<uint8_t> out(B + 74, 0);
    // The prefix holds an MZ mark and, at 32, the place of the store, which tk_store_parse
    // follows. P must be at least 36 for that field to lie wholly in front of the version header.
    if (P) {
        out[0] = 'M';
        out[1] = 'Z';
        put32(out, 32, P, false);
    }
    uint32_t code = code_of(im.type_code);
    int32_t level = im.level != INT32_MIN ? im.level : (im.type_code == "WSTU" ? -8 : -10);
    if (im.breakage == StoreBreak::TextFile) {
        std::memcpy(out.data() + P, "Copyright (c) 19", 16);
    } else if (im.version_header) {
        put32(out, P, code, false);
        // Flipping the lowest bit makes the word differ from the right one whatever the type code
        // is. The version header stays low byte first even with other_order.
        put32(out, P + 4, ver_check_word(code) ^ (im.breakage == StoreBreak::BadCheckWord ? 1u : 0u), false);
        put32(out, P + 8, 22, false);
        put32(out, P + 12, static_cast<uint32_t>(level), false);
    }
    std::vector<StoreObject> objs = im.objects;
    if (im.compact) {
        // Compact entries have no number field: an object's number is its position, counted from
        // 1. The given order is kept and the given numbers are replaced, in the copy.
        for (size_t i = 0; i < objs.size(); ++i) objs[i].number = static_cast<uint32_t>(i + 1);
    } else if (im.signed_number_order && im.version <= 4) {
        // As a signed 16-bit key, number 40000 becomes -25536 and sorts before 1. The stable sort
        // leaves equal numbers in the order given.
        auto key = [](const StoreObject& o) { return static_cast<int16_t>(o.number); };
        std::stable_sort(objs.begin(), objs.end(), [&](const StoreObject& a, const StoreObject& b) { return key(a) < key(b); });
    } else {
        std::stable_sort(objs.begin(), objs.end(), [](const StoreObject& a, const StoreObject& b) { return a.number < b.number; });
    }
    std::vector<uint32_t> offsets, stored;
    for (const StoreObject& o : objs) {
        // nothing_stored wins over deflate, and deflate has no effect on the bytes before version
        // 5. The offset recorded next counts from the start of the file, prefix included.
        std::vector<uint8_t> bytes = o.nothing_stored ? std::vector<uint8_t>{}
                                     : (o.deflate && im.version >= 5) ? tk_deflate(o.data) : o.data;
        offsets.push_back(static_cast<uint32_t>(out.size()));
        stored.push_back(static_cast<uint32_t>(bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    const uint32_t data_end = static_cast<uint32_t>(out.size());
    const uint32_t n = static_cast<uint32_t>(objs.size());
    // Three objects take 3 × 30 = 90 bytes in a full version 6 directory, but (3 + 1) × 10 = 40 in
    // a compact one, where the extra record marks the end of the last object.
    const size_t step = im.version == 2 ? 10 : im.version <= 4 ? 16 : im.compact ? 10 : 30;
    const size_t dir_size = step * (n + (im.compact ? 1 : 0));
    out.resize(data_end + dir_size, 0);
    for (uint32_t i = 0; i < n; ++i) {
        const StoreObject& o = objs[i];
        size_t at = data_end + step * i;
        uint32_t size = stored[i];
        // This size equals the length of the whole file, so with any offset above zero the entry
        // runs past the end. Compact entries store no size and are not changed by it.
        if (im.breakage == StoreBreak::EntryPastEnd && i == 0) size = static_cast<uint32_t>(data_end + dir_size);
        const uint32_t expanded = o.expanded_claim >= 0 ? static_cast<uint32_t>(o.expanded_claim) : static_cast<uint32_t>(o.data.size());
        if (im.version == 2) {
            // A relative offset whose sum with the prefix is 2^32: wrapped, it
            // would point at the file's first byte.
            uint32_t rel = im.breakage == StoreBreak::V2OffsetWraps && i == 0 ? 0u - P : offsets[i] - P;
            put16(out, at, static_cast<uint16_t>(o.number), false);
            put32(out, at + 2, rel, false);
            put32(out, at + 6, size, false);
        } else if (im.version <= 4) {
            put16(out, at, static_cast<uint16_t>(o.number), false);
            put32(out, at + 8, offsets[i], false);
            put32(out, at + 12, size, false);
        } else if (im.compact) {
            uint32_t off = offsets[i];
            // Needs at least two objects. The first object's size is the second offset minus the
            // first, which becomes -1 here.
            if (im.breakage == StoreBreak::FallingOffsets && i == 1) off = offsets[0] - 1;
            put32(out, at, off, sw);
            put32(out, at + 4, expanded, sw);
            // The type has one byte: 0xFFFD to 0xFFFF shrink to 253 to 255, and tk_store_parse
            // widens them again. Other types must be below 253 to come back unchanged.
            out[at + 8] = static_cast<uint8_t>(o.type >= 0xFFFD ? o.type & 0xFF : o.type);
            out[at + 9] = static_cast<uint8_t>((o.deflate ? 1 : 0) | (o.native_order ? 2 : 0));
        } else {
            put32(out, at, o.number, sw);
            put16(out, at + 4, o.type, sw);
            put16(out, at + 6, format_of(o.type), sw);
            put32(out, at + 8, size, sw);
            put32(out, at + 12, expanded, sw);
            // Here 2 means deflated and 1 plain, and the next byte is 1 for native order and 2 for
            // the other. The compact form holds the same two facts as bits 0 and 1 of one byte.
            put16(out, at + 16, o.deflate ? 2 : 1, sw);
            out[at + 18] = o.native_order ? 1 : 2;
            put32(out, at + 24, offsets[i], sw);
        }
    }
    if (im.compact && im.version >= 5) {
        // The end record normally holds data_end, where the last object stops. LastRecordPastEnd
        // moves it to one byte beyond the end of the file.
        uint32_t end_rec = data_end + (im.breakage == StoreBreak::LastRecordPastEnd ? static_cast<uint32_t>(dir_size) + 1 : 0);
        if (im.breakage == StoreBreak::EndRecordFalls && n > 0) end_rec = offsets[n - 1] - 1;
        put32(out, data_end + step * n, end_rec, sw);
    }
    uint32_t end = static_cast<uint32_t>(out.size());
    uint32_t count = n + (im.breakage == StoreBreak::CountTooLarge ? 1 : 0);
    uint32_t data_size = data_end - B - 74;
    uint32_t version = im.breakage == StoreBreak::TooOld ? 1 : im.breakage == StoreBreak::TooNew ? 7 : static_cast<uint32_t>(im.version);
    if (im.breakage == StoreBreak::EndMismatch) end = im.version <= 3 ? end + 1 : end - 1;
    if (im.breakage == StoreBreak::EndPastFile) end = static_cast<uint32_t>(out.size()) + 16;
    uint32_t dir_offset = im.version <= 3 ? 0u : data_end, dir_words = static_cast<uint32_t>(dir_size);
    if (im.breakage == StoreBreak::EndInsideHeader) {
        // With the directory's place, size and count all zero, its offset plus size still fits
        // below the shortened end, so it does not add an overrun of its own.
        end = B + 8;
        dir_offset = dir_words = count = 0;
    }
    // The order is fixed by position: tk_store_parse reads these words back at B, B + 4 and so on
    // to B + 28, with the free bytes seventh and the used bytes last.
    const uint32_t words[8] = {version, end, data_size, dir_words, count, dir_offset, 0, data_size};
    for (int i = 0; i < 8; ++i) put32(out, B + 4 * i, words[i], sw);
    put16(out, B + 32, im.breakage == StoreBreak::NonzeroWord ? 1 : 0, sw);
    put16(out, B + 54, im.compact ? 2 : 0, sw);
    // An explicit mark changes this byte alone; the numbers keep the order chosen by other_order.
    // The parser takes a mark above 1 to mean reversed numbers.
    out[B + 56] = im.byte_order_mark ? im.byte_order_mark : (sw ? 2 : 1);
    // The cut comes last because the writes above reach past B + 40 and need the full header in
    // place.
    if (im.breakage == StoreBreak::ShortHeader) out.resize(B + 40);
    return out;
}

std::string tk_store_parse(const std::vector<uint8_t>& b, ParsedStore* out) {
    *out = ParsedStore{};
    if (b.size() >= 64 && b[0] == 'M' && b[1] == 'Z') out->prefix = get32(b, 32, false);
    // 64-bit sums keep a prefix near 2^32 from wrapping round and passing the length test below.
    const uint64_t P = out->prefix, B = P + 32;
    if (B + 74 > b.size()) return "file shorter than the headers";
    out->type_code.assign(reinterpret_cast<const char*>(b.data() + P), 4);
    out->level = static_cast<int32_t>(get32(b, P + 12, false));
    if (get32(b, P + 4, false) != ver_check_word(get32(b, P, false))) return "check word";
    // The mark is a single byte, so it can be read before the order is known, and it decides how
    // the numbers after it are read.
    const bool sw = b[B + 56] > 1;
    out->version = get32(b, B, sw);
    out->end_offset = get32(b, B + 4, sw);
    out->data_size = get32(b, B + 8, sw);
    out->dir_size = get32(b, B + 12, sw);
    uint32_t count = get32(b, B + 16, sw);
    out->dir_offset = get32(b, B + 20, sw);
    out->free_bytes = get32(b, B + 24, sw);
    out->used_bytes = get32(b, B + 28, sw);
    out->flags = get16(b, B + 54, sw);
    if (out->version < 5 || out->version > 6) return "not version 5 or 6";
    if (out->end_offset > b.size()) return "end offset past the file";
    if (uint64_t{out->dir_offset} + out->dir_size > out->end_offset) return "directory past the end";
    const bool compact = out->flags & 2;
    if (uint64_t{count + (compact ? 1u : 0u)} * (compact ? 10 : 30) > out->dir_size) return "count";
    for (uint32_t i = 0; i < count; ++i) {
        ParsedEntry e;
        if (compact) {
            size_t at = out->dir_offset + size_t{i} * 10;
            e.number = i + 1;
            e.offset = get32(b, at, sw);
            // A compact entry's size is the distance to the next record's offset, and the last
            // entry uses the end record. Equal offsets are allowed and mean zero bytes stored.
            uint32_t next = get32(b, at + 10, sw);
            if (next < e.offset) return "falling offsets";
            e.stored_size = next - e.offset;
            e.expanded_size = get32(b, at + 4, sw);
            e.type = b[at + 8] >= 253 ? static_cast<uint16_t>(0xFF00 | b[at + 8]) : b[at + 8];
            // Both flags are turned into the full directory's values, so entries of either form
            // can be compared in the same way.
            e.compression = (b[at + 9] & 1) ? 2 : 1;
            e.byte_order = (b[at + 9] & 2) ? 1 : 2;
        } else {
            size_t at = out->dir_offset + size_t{i} * 30;
            e.number = get32(b, at, sw);
            e.type = get16(b, at + 4, sw);
            e.stored_size = get32(b, at + 8, sw);
            e.expanded_size = get32(b, at + 12, sw);
            e.compression = get16(b, at + 16, sw);
            e.byte_order = b[at + 18];
            e.offset = get32(b, at + 24, sw);
        }
        if (uint64_t{e.offset} + e.stored_size > out->end_offset) return "object past the end";
        std::vector<uint8_t> raw(b.begin() + e.offset, b.begin() + e.offset + e.stored_size);
        if (e.compression == 2) {
            e.data.resize(e.expanded_size);
            uLongf n = e.expanded_size;
            // `n` goes in as the stated size and comes out as the size produced. Too small a claim
            // makes uncompress fail for lack of room, and too large a one leaves `n` below it, so
            // both are reported.
            if (uncompress(e.data.data(), &n, raw.data(), static_cast<uLong>(raw.size())) != Z_OK || n != e.expanded_size)
                return "object " + std::to_string(e.number) + " does not inflate";
        } else {
            e.data = raw;
        }
        out->entries.push_back(std::move(e));
    }
    return "";
}

}  // namespace tk
