// Reading word signatures and keyword lists, and the index object a search
// asks before scanning an icon's text.
#include "flow/imidx.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "flow/stem.h"
#include "present/cmap.h"
#include "present/edsel.h"
#include "script/sfsvc.h"
#include "shell/str.h"
#include "store/clib.h"
#include "store/rm.h"

// The stored signature of the icon being asked, its words' hashes, and the
// answer they last gave.
struct ImidxIndex {
    // The icon last loaded, whether or not it had a signature. imidx_words_possible reloads when
    // it differs from the icon asked.
    NodeId icon = 0;
    int kind = 0;                     // 3: a stored signature is loaded
    // Owns the bytes that signature.body points into, so it must not be changed or freed while the
    // signature is in use.
    std::vector<uint8_t> item;
    ImidxSignature signature;
    // One hash for each word in `words`, in the same order.
    std::vector<uint32_t> hashes;
    char words[IMIDX_WORDS_SIZE] = {};
    int count = 0;
    // Handed back unchanged while the icon and the held words stay the same; 0 from a fresh load
    // until a lookup has run.
    int answer = 0;
};

namespace {

constexpr int kKindStored = 3;

// A permutation of 0-255: the hash's step table.
constexpr uint8_t kHashTable[256] = {
    53, 189, 142, 47, 149, 235, 126, 245, 174, 110, 37, 201, 109, 31, 78, 135,
    51, 75, 98, 1, 186, 231, 15, 160, 251, 18, 240, 210, 91, 250, 24, 73,
    45, 125, 182, 154, 83, 11, 212, 29, 214, 95, 216, 124, 64, 139, 136, 207,
    34, 108, 85, 187, 61, 242, 225, 132, 163, 23, 74, 167, 196, 177, 157, 224,
    62, 90, 176, 236, 194, 26, 156, 145, 158, 113, 147, 2, 141, 244, 159, 161,
    243, 87, 138, 81, 184, 140, 252, 228, 60, 123, 185, 56, 188, 66, 222, 129,
    144, 120, 198, 25, 217, 104, 69, 44, 200, 130, 94, 206, 170, 230, 9, 227,
    239, 169, 211, 164, 168, 173, 162, 70, 14, 105, 119, 146, 63, 46, 183, 150,
    50, 97, 233, 134, 40, 54, 107, 30, 180, 59, 106, 143, 49, 39, 67, 131,
    203, 229, 191, 153, 79, 86, 8, 215, 117, 192, 41, 55, 89, 101, 10, 248,
    121, 77, 103, 5, 71, 221, 181, 165, 190, 76, 22, 4, 0, 226, 193, 88,
    84, 72, 58, 223, 17, 36, 35, 92, 213, 6, 205, 148, 199, 202, 16, 237,
    82, 12, 52, 115, 171, 209, 80, 33, 241, 238, 116, 100, 57, 68, 43, 155,
    249, 65, 255, 178, 114, 38, 3, 7, 28, 19, 179, 197, 208, 93, 253, 20,
    172, 152, 111, 204, 99, 220, 32, 195, 48, 128, 218, 166, 137, 127, 96, 133,
    13, 234, 42, 175, 102, 27, 247, 21, 232, 254, 112, 151, 118, 219, 246, 122,
};

int64_t g_hashings = 0;

// Put together byte by byte, low byte first, so the offsets need neither alignment nor a
// particular host byte order.
uint32_t get_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Bit 0 is the top bit of byte 0; bit 10 is byte 1 shifted right by 5. There is no bounds check
// here: imidx_read_signature has already matched the body size to the bits the layout needs.
int bit_at(const ImidxSignature* s, uint64_t i) { return (s->body[i >> 3] >> (7 - (i & 7))) & 1; }

// Reads n bits as a number, first bit highest. n = 0 gives 0, which happens when the bucket size
// is 1 and remainders take no bits.
uint32_t bits_at(const ImidxSignature* s, uint64_t i, uint32_t n) {
    uint32_t v = 0;
    for (uint32_t k = 0; k < n; ++k) v = (v << 1) | static_cast<uint32_t>(bit_at(s, i + k));
    return v;
}

// Looks a value up in the coded form. The quotient by M names the bucket and the remainder is
// searched within it: with M = 347, value 1000 lies in bucket 2 with remainder 306. A clear bucket
// bit means the bucket is empty and settles the answer at once.
int coded_has(const ImidxSignature* s, uint32_t v) {
    const uint32_t q = v / s->m;
    if (q >= s->q || !bit_at(s, q)) return 0;
    // Only filled buckets have an entry in the unary counts, so the number of set bits before q
    // tells how many entries to skip.
    uint32_t buckets_before = 0;
    for (uint32_t i = 0; i < q; ++i) buckets_before += static_cast<uint32_t>(bit_at(s, i));
    // The count bits: each value has one, each bucket ends in a zero.
    const uint64_t end = static_cast<uint64_t>(s->q) + s->count;
    uint64_t pos = s->q;
    uint32_t before = 0;
    // Passes one zero for each earlier filled bucket. Every bit passed stands for one value, so
    // `before` ends as the index of this bucket's first remainder: counts 1 1 0 0 are a bucket of
    // three and a bucket of one, and reaching the second leaves `before` at 3.
    for (uint32_t zeros = 0; zeros < buckets_before; ++before, ++pos) {
        if (pos >= end) return 0;
        if (!bit_at(s, pos)) ++zeros;
    }
    // Counts this bucket's values; its closing zero counts too, since it stands for the last
    // value.
    uint32_t c = 0;
    for (int more = 1; more; ++c, ++pos) {
        if (pos >= end) return 0;
        more = bit_at(s, pos);
    }
    if (static_cast<uint64_t>(before) + c > s->count) return 0;
    const uint32_t target = v - q * s->m;
    const uint64_t first = end + static_cast<uint64_t>(before) * s->r;
    for (uint32_t i = 0; i < c; ++i) {
        const uint32_t rem = bits_at(s, first + static_cast<uint64_t>(i) * s->r, s->r);
        // Remainders in a bucket must ascend: the scan stops at the first one not below the
        // target, so a later match would go unseen.
        if (rem >= target) return rem == target ? 1 : 0;
    }
    return 0;
}

// The bytes of item `index` of a stored record into `out`; false when the
// record or the item is missing or damaged.
bool load_item(uint32_t object, int index, std::vector<uint8_t>* out) {
    // Copies the item out so that the record can be unlocked before returning. Once the block is
    // loaded, every path reaches the unlock below.
    out->clear();
    if (!object) return false;
    MemHandle block = rm_load_object(object);
    if (!block) return false;
    const auto* p = static_cast<const uint8_t*>(mem_lock(block));
    bool ok = false;
    uint32_t begin = 0, end = 0;
    if (p && imidx_record_item(p, static_cast<uint32_t>(mem_get_size(block)), index, &begin, &end)) {
        out->assign(p + begin, p + end);
        ok = true;
    }
    if (p) mem_unlock(block);
    rm_unlock_object(object, 0);
    return ok;
}

// Forgets the previous icon's words and answer before anything can fail, so an icon without a
// readable signature stays at kind 0 and answer 0. Clearing the count also makes the next question
// take its words again.
void load_signature(ImidxIndex* x, NodeId icon) {
    x->icon = icon;
    x->kind = 0;
    x->item.clear();
    x->signature = ImidxSignature{};
    x->count = 0;
    x->hashes.clear();
    x->words[0] = 0;
    x->answer = 0;
    // Signatures belong to the library icon a linked icon shows.
    const NodeId target = clib_resolve_icon(icon);
    NdIconChunks chunks;
    if (!target || !nd_icon_chunks(target, &chunks)) return;
    // The low byte of the resolved icon, not of the one asked, picks the item, because the chunk
    // is the resolved icon's too.
    if (!load_item(chunks.signature_object, target & 0xFF, &x->item)) return;
    if (imidx_read_signature(x->item.data(), static_cast<uint32_t>(x->item.size()), &x->signature))
        x->kind = kKindStored;
}

// The counts are compared first, so the walk never runs past the words of either buffer. Order
// matters: the same words in another order count as different and are hashed again.
bool same_words(const ImidxIndex* x, const char* words, int count) {
    if (count != x->count) return false;
    const char* a = x->words;
    const char* b = words;
    for (int i = 0; i < count; ++i, a += std::strlen(a) + 1, b += std::strlen(b) + 1)
        if (str_compare_nocase(a, b) != 0) return false;
    return true;
}

// Takes the text's words; true when they differ from those held.
bool take_words(ImidxIndex* x, const char* text) {
    char words[IMIDX_WORDS_SIZE] = {};
    const int count = imidx_split_words(text, words, sizeof words);
    if (same_words(x, words, count)) return false;
    std::memcpy(x->words, words, sizeof words);
    x->count = count;
    x->hashes.clear();
    const char* w = x->words;
    for (int i = 0; i < count; ++i, w += std::strlen(w) + 1) {
        uint32_t h = 0;
        imidx_hash_word(w, &h);
        x->hashes.push_back(h);
    }
    return true;
}

// A single absent hash is enough for -1. Different words can share a hash, so 1 means only that
// the icon may contain them all.
int lookup(const ImidxIndex* x) {
    if (x->kind != kKindStored) return 0;
    for (size_t i = x->hashes.size(); i-- > 0;)
        if (!imidx_has_value(&x->signature, x->hashes[i])) return -1;
    return 1;
}

bool map_converts_text() { return cmap_exists() && cmap_text_flag(); }

MemHandle keywords_hook(NodeId icon, int32_t* size) { return imidx_get_keywords(icon, size); }

}  // namespace

int imidx_record_item(const uint8_t* record, uint32_t size, int index, uint32_t* begin, uint32_t* end) {
    // Item 255 also needs offset 256, the last entry of the 1028-byte table. Offsets count from
    // the start of the record, so one below 1028 would point into the table itself.
    if (!record || index < 0 || index > 255 || size < IMIDX_RECORD_TABLE) return 0;
    const uint32_t a = get_u32(record + 4 * index), b = get_u32(record + 4 * (index + 1));
    if (a >= b || a < IMIDX_RECORD_TABLE || b > size) return 0;
    *begin = a;
    *end = b;
    return 1;
}

// For 1000 values: 0.6931 x 500009 / 1000 = 346.58, so 347. Even at the highest accepted count,
// 500009, the result is 1, so the division by M stays defined.
uint32_t imidx_bucket_size(uint32_t count) {
    if (!count) return 0;
    return static_cast<uint32_t>(std::ceil(std::log(2.0) * IMIDX_MODULUS / count));
}

// The base-2 logarithm of M rounded up: 347 gives 9, 256 gives 8 and 1 gives 0.
uint32_t imidx_remainder_bits(uint32_t m) {
    if (!m) return 0;
    uint32_t top = 0;
    while ((m >> (top + 1)) != 0) ++top;
    return top + ((m & (m - 1)) ? 1 : 0);
}

int imidx_read_signature(const uint8_t* item, uint32_t size, ImidxSignature* out) {
    *out = ImidxSignature{};
    if (!item || size < IMIDX_ITEM_HEAD) return 0;
    const uint32_t length = static_cast<uint32_t>(item[0] | (item[1] << 8));
    if (length < IMIDX_ITEM_HEAD || length > size) return 0;
    // Built in a local, so a refused item leaves *out empty rather than half filled.
    ImidxSignature s;
    s.raw = (item[2] & 0x80) ? 1 : 0;
    // Header bytes 00 03 E8 give a coded signature of 1000 values.
    s.count = (static_cast<uint32_t>(item[2] & 0x7F) << 16) | (static_cast<uint32_t>(item[3]) << 8) | item[4];
    s.body = item + IMIDX_ITEM_HEAD;
    s.body_size = length - IMIDX_ITEM_HEAD;
    if (s.count > IMIDX_MODULUS) return 0;
    if (s.raw) {
        if (s.body_size < IMIDX_RAW_BODY) return 0;
    } else if (s.count) {
        s.m = imidx_bucket_size(s.count);
        s.q = (IMIDX_MODULUS + s.m - 1) / s.m;
        s.r = imidx_remainder_bits(s.m);
        // Q bucket bits, then one count bit and r remainder bits for each value. With 1000 values,
        // 1441 + 1000 x 10 = 11441 bits, so the body needs at least 1431 bytes.
        const uint64_t bits = static_cast<uint64_t>(s.q) + static_cast<uint64_t>(s.count) * (s.r + 1);
        if (s.r > IMIDX_MAX_BITS || bits > static_cast<uint64_t>(s.body_size) * 8) return 0;
    }
    *out = s;
    return 1;
}

int imidx_has_value(const ImidxSignature* signature, uint32_t value) {
    if (!signature || !signature->body) return 0;
    const uint32_t v = value % IMIDX_MODULUS;
    if (signature->raw) return bit_at(signature, v);
    // A signature of no values holds nothing (and has no bucket size).
    if (!signature->count || !signature->m) return 0;
    return coded_has(signature, v);
}

// Runs the stem through the table three times with seeds 0, 1 and 2, each pass giving one byte:
// results 01, 02 and 03 pack to 0x030201. Stored signatures hold these values, so any change to
// the table or the mixing makes them stop matching.
int imidx_hash_word(const char* stem, uint32_t* out) {
    ++g_hashings;
    const auto* s = reinterpret_cast<const uint8_t*>(stem ? stem : "");
    uint32_t value = 0;
    for (uint32_t seed = 0; seed < 3; ++seed) {
        // The first step is masked: a first byte of 0xFE or 0xFF plus the
        // seed would otherwise index past the table.
        uint32_t h = s[0] ? ((s[0] + seed) ^ kHashTable[0]) & 0xFF : 0;
        for (const uint8_t* p = s[0] ? s + 1 : s; *p; ++p) h = kHashTable[h] ^ *p;
        value |= h << (8 * seed);
    }
    *out = value % IMIDX_MODULUS;
    return 0;
}

int64_t imidx_hash_count() { return g_hashings; }

int imidx_split_words(const char* text, char* out, int size) {
    if (size > 0) out[0] = 0;
    int count = 0, used = 0;
    const char* p = text ? text : "";
    while (*p) {
        auto separator = [](const char* c) {
            const auto b = static_cast<unsigned char>(*c);
            return b == ' ' || b == '\t' || b == '\r' || b == '\n' || (*c != '\'' && match_is_punct(c));
        };
        while (*p && separator(p)) ++p;
        const char* start = p;
        while (*p && !separator(p)) ++p;
        const size_t length = static_cast<size_t>(p - start);
        // Also skips the empty stretch after trailing separators. Dropping a word only makes the
        // question looser, never wrongly negative.
        if (!length || length > STEM_WORD_LIMIT) continue;
        char word[STEM_WORD_LIMIT + 1] = {};
        std::memcpy(word, start, length);
        char stem[STEM_OUT_SIZE] = {};
        stem_word(stem, word);
        const int n = static_cast<int>(std::strlen(stem)) + 1;
        // With size 8, a first stem of three letters takes 4 bytes; a second would need 4 more
        // plus the closing NUL and is dropped. The loop goes on, as a shorter word may still fit.
        if (n == 1 || used + n >= size) continue;   // room for the closing NUL
        std::memcpy(out + used, stem, static_cast<size_t>(n));
        used += n;
        out[used] = 0;
        ++count;
    }
    return count;
}

ImidxIndex* imidx_open() {
    if (str_dbcs) return nullptr;
    return new (std::nothrow) ImidxIndex();
}

void imidx_close(ImidxIndex* index) { delete index; }

int imidx_words_possible(ImidxIndex* x, NodeId icon, const char* text, int force) {
    if (!x || str_dbcs) return str_dbcs ? -1 : 0;
    if (x->icon != icon || !icon) load_signature(x, icon);
    const bool nonempty = text && *text;
    bool taken = false;
    // Once words are held, a changed text for the same icon is noticed only with `force`. A text
    // that yields no words matches the empty list of a fresh load and leaves the answer at 0.
    if ((x->count == 0 && nonempty) || force) taken = take_words(x, text ? text : "");
    if (!taken) return x->answer;
    int answer = lookup(x);
    // An answer of -1 takes at least one hashed word, so `text` cannot be null here.
    if (answer == -1 && map_converts_text() && cmap_needs_mapping(text)) {
        // Signatures of text in the other character set: ask again with the
        // words converted, then hold the words as the text gives them.
        std::string copy = text;
        cmap_translate_str(copy.data(), 1, 2);
        if (copy != text) {
            take_words(x, copy.c_str());
            // The lookup must come before the original words are put back, since it reads the
            // hashes now held.
            answer = lookup(x);
            take_words(x, text);
        }
    }
    x->answer = answer;
    return answer;
}

MemHandle imidx_get_keywords(NodeId icon, int32_t* size) {
    if (size) *size = 0;
    NdIconChunks chunks;
    std::vector<uint8_t> item;
    if (!icon || !nd_icon_chunks(icon, &chunks) || !load_item(chunks.keyword_object, icon & 0xFF, &item))
        return 0;
    // The words run to an empty word, which the set byte must follow.
    size_t end = 0;
    // For "red", "car" and the empty word, `end` goes 0, 4, 8 and stops on the empty word; the set
    // byte is then at 9.
    while (end < item.size() && item[end]) {
        const void* nul = std::memchr(item.data() + end, 0, item.size() - end);
        if (!nul) return 0;
        end = static_cast<size_t>(static_cast<const uint8_t*>(nul) - item.data()) + 1;
    }
    if (end + 2 > item.size() || end == 0) return 0;   // no words, or no terminator and byte
    const uint8_t set = item[end + 1];
    // Counts the empty word but not the set byte, so the set byte is left out of the returned
    // block.
    const auto length = static_cast<int32_t>(end + 1);
    if (set > 1 && cmap_exists() && cmap_record_flag())
        cmap_translate_n(reinterpret_cast<char*>(item.data()), length, set, 1);
    MemHandle block = mem_alloc_copy(item.data(), length);
    if (!block) return 0;
    if (size) *size = length;
    return block;
}

void imidx_install() {
    SfServices s;
    s.imidx_get_keywords = keywords_hook;
    evsf_set_services(&s);
}
