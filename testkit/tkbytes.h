// Byte images of stored records in either byte order, written field by
// field.  In this program's order numbers are little-endian and the first
// field of a bit-field word sits in its lowest bits; in the other order
// numbers are big-endian and the first field sits in the highest bits.
// Building both images from the same field list gives twins that the
// byte-order converter must map onto each other.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

class TkBytes {
public:
    explicit TkBytes(bool other_order = false) : big_(other_order) {}

    bool other_order() const { return big_; }
    const std::vector<uint8_t>& bytes() const { return b_; }
    std::vector<uint8_t>& bytes() { return b_; }
    size_t size() const { return b_.size(); }

    TkBytes& u8(uint32_t v) {
        b_.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    TkBytes& u16(uint32_t v) { return number(v, 2); }
    TkBytes& u32(uint32_t v) { return number(v, 4); }
    TkBytes& real(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        for (int i = 0; i < 8; ++i) b_.push_back(static_cast<uint8_t>(bits >> (8 * (big_ ? 7 - i : i))));
        return *this;
    }
    TkBytes& raw(const void* data, size_t n) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        b_.insert(b_.end(), p, p + n);
        return *this;
    }
    TkBytes& text(const char* s) { return raw(s, std::strlen(s) + 1); }
    TkBytes& zeros(size_t n) {
        b_.insert(b_.end(), n, 0);
        return *this;
    }
    TkBytes& pad_even() {
        if (b_.size() & 1) b_.push_back(0);
        return *this;
    }
    // A bit-field word of 16 or 32 bits from {width, value} fields.
    TkBytes& bits(int word_bits, std::initializer_list<std::pair<int, uint32_t>> fields) {
        return number(pack_bits(word_bits, fields, big_), word_bits / 8);
    }
    static uint32_t pack_bits(int word_bits, std::initializer_list<std::pair<int, uint32_t>> fields, bool big) {
        uint32_t w = 0;
        int at = big ? word_bits : 0;
        for (const auto& f : fields) {
            uint32_t mask = f.first >= 32 ? 0xFFFFFFFFu : ((1u << f.first) - 1);
            if (big) {
                at -= f.first;
                w |= (f.second & mask) << at;
            } else {
                w |= (f.second & mask) << at;
                at += f.first;
            }
        }
        return w;
    }
    // Overwrites a number already written at `offset`.
    void put(size_t offset, uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b_[offset + i] = static_cast<uint8_t>(v >> (8 * (big_ ? n - 1 - i : i)));
    }
    TkBytes& append(const TkBytes& other) { return raw(other.b_.data(), other.b_.size()); }

private:
    TkBytes& number(uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b_.push_back(static_cast<uint8_t>(v >> (8 * (big_ ? n - 1 - i : i))));
        return *this;
    }
    bool big_;
    std::vector<uint8_t> b_;
};
