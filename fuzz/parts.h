// Splits a fuzz input into a flag byte and length-prefixed parts: each part
// is a 16-bit little-endian length and that many bytes, cut at the input's
// end; parts the input does not reach stay empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline void fuzz_split_parts(const uint8_t* data, size_t size, uint8_t* flags, std::vector<uint8_t>* parts,
                             int count) {
    for (int i = 0; i < count; ++i) parts[i].clear();
    *flags = size ? data[0] : 0;
    size_t at = 1;
    for (int i = 0; i < count; ++i) {
        if (at + 2 > size) break;
        size_t n = data[at] | (data[at + 1] << 8);
        at += 2;
        if (n > size - at) n = size - at;
        parts[i].assign(data + at, data + at + n);
        at += n;
    }
}
