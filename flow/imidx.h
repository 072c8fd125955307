// The word-signature index: for each icon a piece may store a compact set
// of the hashes of its words' stems, so that a whole-word search skips
// icons that cannot contain its words, and each icon's keyword list.
//
// A chunk of 256 icons names its signature record and its keyword record
// in the third and fourth words of its chunk-table entry.  Both records
// start with 257 u32 offsets indexed by the icon's low byte: item n spans
// offset n to offset n + 1 (equal: no item).
//
// Signature item: u16 length (this word included; 0 empty), a 3-byte
// header (bit 7 of byte 0 raw, then a 23-bit count n, most significant
// first) and the body.  Values are word hashes modulo 500009.  A raw body
// is a 500009-bit map; a coded one holds Q bucket bits, the buckets'
// counts in unary, then each value's remainder in r bits (all most
// significant bit first), with M = ceil(ln 2 x 500009 / n), Q = ceil(500009 / M)
// and r the bits of M - 1.
//
// Keyword item: NUL-terminated keywords, an empty keyword, then the
// character-set byte (0 as stored, 1 converted, else the set to convert
// from while a character map with its keyword flag is active).
//
// Every offset, length, count and bit position comes from the piece and is
// checked; whatever cannot be read answers "cannot tell" and the search
// scans the text instead.  Double-byte text is never indexed.
#pragma once
#include <cstdint>

#include "shell/mem.h"
#include "store/nd.h"

constexpr uint32_t IMIDX_MODULUS = 500009;
constexpr uint32_t IMIDX_RAW_BODY = 62502;      // ceil(500009 / 8)
constexpr uint32_t IMIDX_ITEM_HEAD = 5;         // length word and header
constexpr int IMIDX_RECORD_TABLE = 257 * 4;
constexpr uint32_t IMIDX_MAX_BITS = 19;         // r never exceeds the bits of 500008
constexpr int IMIDX_WORDS_SIZE = 512;           // the search words' stems, NUL-separated
constexpr int IMIDX_ERR_NO_RECORD = 5002;

// A signature item, read: the body stays where it was.
struct ImidxSignature {
    int raw = 0;
    uint32_t count = 0;        // n
    uint32_t m = 0, q = 0, r = 0;
    const uint8_t* body = nullptr;
    uint32_t body_size = 0;
};

// The byte span of item `index` (0..255) of a signature or keyword record;
// 0 when the record has no such item or its offsets do not rise within it.
int imidx_record_item(const uint8_t* record, uint32_t size, int index, uint32_t* begin, uint32_t* end);
// Reads a signature item; 1 when it is whole and consistent, 0 when empty
// (length 0) or damaged.
int imidx_read_signature(const uint8_t* item, uint32_t size, ImidxSignature* out);
// 1 when the value (taken modulo 500009) is in the signature.
int imidx_has_value(const ImidxSignature* signature, uint32_t value);
// The coded form's bucket size M for n values (0 for n = 0) and the bits
// of a remainder.
uint32_t imidx_bucket_size(uint32_t count);
uint32_t imidx_remainder_bits(uint32_t m);

// The word hash of a stem, modulo 500009; always 0.
int imidx_hash_word(const char* stem, uint32_t* out);
// Hashings done so far (the query cache is seen through it).
int64_t imidx_hash_count();
// The words of a search text, stemmed, NUL-separated into `out` (words
// over 63 bytes and those that no longer fit are dropped); their number.
int imidx_split_words(const char* text, char* out, int size);

// One search's index object; none in double-byte mode.
struct ImidxIndex;
ImidxIndex* imidx_open();
void imidx_close(ImidxIndex* index);
// 1 when every word of the text is in the icon's signature, -1 when one
// is absent, 0 when it cannot tell.  `force` takes the text's words anew.
// Double-byte mode (and a null index there) answers -1.
int imidx_words_possible(ImidxIndex* index, NodeId icon, const char* text, int force);

// The icon's keyword list as a new block of NUL-separated words ending in
// an empty word, its size in *size; 0 when it has none.
MemHandle imidx_get_keywords(NodeId icon, int32_t* size);

// The system functions' keyword hook, from the start-up step.
void imidx_install();
