// Word signatures and keyword lists for test pieces, as the authoring side
// writes them: signature items (raw bitmap or coded buckets), keyword
// items with their character-set byte, and the per-chunk records of 257
// offsets that the chunk table names.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tk {

// Items: u16 length, 3-byte header (raw flag, 23-bit count), body.  The
// values are taken modulo 500009, sorted and made unique.
std::vector<uint8_t> tk_signature_raw(std::vector<uint32_t> values);
std::vector<uint8_t> tk_signature_coded(std::vector<uint32_t> values);
// The smaller of the two (coded unless raw is smaller).
std::vector<uint8_t> tk_signature(const std::vector<uint32_t>& values);
// The hashes of the words' stems, as the player makes them.
std::vector<uint32_t> tk_word_hashes(const std::vector<std::string>& words);
// The signature of a text's words.
std::vector<uint8_t> tk_signature_of_text(const std::string& text);

// NUL-terminated keywords, an empty one, then the character-set byte.
std::vector<uint8_t> tk_keyword_item(const std::vector<std::string>& words, uint8_t set = 0);

// A record: 257 little-endian u32 offsets indexed by the icon's low byte,
// then the items (icons without one get equal offsets).
std::vector<uint8_t> tk_index_record(const std::map<int, std::vector<uint8_t>>& items);

}  // namespace tk
