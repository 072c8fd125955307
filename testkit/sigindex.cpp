// Signature and keyword records written field by field.
#include "testkit/sigindex.h"

#include <algorithm>

#include "flow/imidx.h"

namespace tk {
namespace {

// Fills each byte from its top bit down: 1, 0, 1 gives 0xA0. Unused low bits of the last byte stay
// 0.
struct BitWriter {
    std::vector<uint8_t> bytes;
    uint64_t at = 0;
    void put(uint32_t bit) {
        if (at / 8 >= bytes.size()) bytes.push_back(0);
        if (bit) bytes[at / 8] |= static_cast<uint8_t>(0x80 >> (at % 8));
        ++at;
    }
    void put_bits(uint32_t value, uint32_t n) {
        for (uint32_t k = n; k-- > 0;) put((value >> k) & 1);
    }
};

// The modulus comes before sorting, since it changes the order and can make new duplicates: 500010
// and 1 both become 1.
std::vector<uint32_t> normalised(std::vector<uint32_t> values) {
    for (uint32_t& v : values) v %= IMIDX_MODULUS;
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

// The length covers the head as well and is little-endian, but the count is big-endian under the
// raw flag: a raw item of 70000 values has 0x81, 0x11, 0x70.
std::vector<uint8_t> item(bool raw, uint32_t count, const std::vector<uint8_t>& body) {
    const size_t length = IMIDX_ITEM_HEAD + body.size();
    std::vector<uint8_t> out{static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8),
                             static_cast<uint8_t>((raw ? 0x80 : 0) | ((count >> 16) & 0x7F)),
                             static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

void put_u32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> tk_signature_raw(std::vector<uint32_t> values) {
    values = normalised(std::move(values));
    std::vector<uint8_t> body(IMIDX_RAW_BODY, 0);
    // The same bit order as BitWriter: value 10 sets 0x20 in byte 1.
    for (uint32_t v : values) body[v / 8] |= static_cast<uint8_t>(0x80 >> (v % 8));
    return item(true, static_cast<uint32_t>(values.size()), body);
}

std::vector<uint8_t> tk_signature_coded(std::vector<uint32_t> values) {
    values = normalised(std::move(values));
    const auto n = static_cast<uint32_t>(values.size());
    // Leaves before the bucket size is worked out for a count of zero; the item is a bare head.
    if (!n) return item(false, 0, {});
    // The bucket count is rounded up so that the values left over at the top have one too: buckets
    // of 1000 would need 501.
    const uint32_t m = imidx_bucket_size(n), q = (IMIDX_MODULUS + m - 1) / m, r = imidx_remainder_bits(m);
    std::vector<uint32_t> counts(q, 0);
    for (uint32_t v : values) ++counts[v / m];
    BitWriter w;
    for (uint32_t c : counts) w.put(c ? 1 : 0);
    // Only used buckets get a length here, as c - 1 ones and a zero: 1 is written 0, 3 is written
    // 110.
    for (uint32_t c : counts) {
        if (!c) continue;
        for (uint32_t k = 1; k < c; ++k) w.put(1);
        w.put(0);
    }
    // The remainders follow in sorted order, so they line up with the buckets and counts before
    // them; 2345 in buckets of 1000 leaves 345.
    for (uint32_t v : values) w.put_bits(v - (v / m) * m, r);
    return item(false, n, w.bytes);
}

std::vector<uint8_t> tk_signature(const std::vector<uint32_t>& values) {
    std::vector<uint8_t> coded = tk_signature_coded(values);
    // At equal size the raw form is returned.
    if (coded.size() < IMIDX_ITEM_HEAD + IMIDX_RAW_BODY) return coded;
    return tk_signature_raw(values);
}

std::vector<uint32_t> tk_word_hashes(const std::vector<std::string>& words) {
    std::vector<uint32_t> out;
    for (const std::string& w : words) {
        char stems[IMIDX_WORDS_SIZE] = {};
        const int n = imidx_split_words(w.c_str(), stems, sizeof stems);
        const char* s = stems;
        // The stems lie one after another, each ended by a NUL, hence the step of length plus one.
        for (int i = 0; i < n; ++i, s += std::string(s).size() + 1) {
            uint32_t h = 0;
            imidx_hash_word(s, &h);
            out.push_back(h);
        }
    }
    return out;
}

std::vector<uint8_t> tk_signature_of_text(const std::string& text) { return tk_signature(tk_word_hashes({text})); }

std::vector<uint8_t> tk_keyword_item(const std::vector<std::string>& words, uint8_t set) {
    std::vector<uint8_t> out;
    for (const std::string& w : words) {
        out.insert(out.end(), w.begin(), w.end());
        out.push_back(0);
    }
    // This empty word ends the list, so an empty string among `words` would look like its end.
    out.push_back(0);
    out.push_back(set);
    return out;
}

std::vector<uint8_t> tk_index_record(const std::map<int, std::vector<uint8_t>>& items) {
    std::vector<uint8_t> body;
    std::vector<uint8_t> out;
    uint32_t at = IMIDX_RECORD_TABLE;
    // The 257th offset gives item 255 its end. With only a 10-byte item 3, offsets 0 to 3 equal
    // the table size and 4 to 256 are 10 more. Keys outside 0 to 255 are passed over.
    for (int i = 0; i <= 256; ++i) {
        put_u32(out, at);
        auto it = items.find(i);
        if (i < 256 && it != items.end()) {
            body.insert(body.end(), it->second.begin(), it->second.end());
            at += static_cast<uint32_t>(it->second.size());
        }
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace tk
