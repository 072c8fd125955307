// Little-endian field-by-field packing for packets between processes and
// the atom table file.  The reader never reads past its buffer: a short
// buffer turns `ok` false and yields zeros.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pf {

// Values go out low byte first whatever the host's order: u32(0x01020304) appends 04 03 02 01.
struct WireWriter {
    std::vector<uint8_t> b;
    void u8(uint8_t v) { b.push_back(v); }
    void u16(uint16_t v) { for (int i = 0; i < 2; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i))); }
    void u32(uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i))); }
    void u64(uint64_t v) { for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i))); }
    void bytes(const void* p, size_t n) {
        const uint8_t* s = static_cast<const uint8_t*>(p);
        b.insert(b.end(), s, s + n);
    }
    // A 32-bit length comes first and no terminator follows: "ab" becomes 02 00 00 00 61 62.
    void str(const std::string& s) {
        u32(static_cast<uint32_t>(s.size()));
        bytes(s.data(), s.size());
    }
};

// Borrows the buffer, which must outlive the reader. Failure sticks: once `ok` is false each later
// read yields zero or null, so a caller can read all fields and check once at the end.
struct WireReader {
    const uint8_t* p = nullptr;
    size_t n = 0, off = 0;
    bool ok = true;
    WireReader(const uint8_t* data, size_t size) : p(data), n(size) {}
    bool need(size_t k) {
        // `off` never passes `n`, so the subtraction cannot wrap, whereas off + k could for a huge
        // k.
        if (!ok || n - off < k) {
            ok = false;
            return false;
        }
        return true;
    }
    uint64_t le(size_t k) {
        if (!need(k)) return 0;
        uint64_t v = 0;
        for (size_t i = 0; i < k; ++i) v |= static_cast<uint64_t>(p[off + i]) << (8 * i);
        off += k;
        return v;
    }
    uint8_t u8() { return static_cast<uint8_t>(le(1)); }
    uint16_t u16() { return static_cast<uint16_t>(le(2)); }
    uint32_t u32() { return static_cast<uint32_t>(le(4)); }
    uint64_t u64() { return le(8); }
    // Points into the buffer itself, not at a copy.
    const uint8_t* bytes(size_t k) {
        if (!need(k)) return nullptr;
        const uint8_t* r = p + off;
        off += k;
        return r;
    }
    std::string str(size_t max) {
        uint32_t len = u32();
        // Checked before the bytes are taken, so an oversized length fails even if the buffer
        // holds that much.
        if (len > max) {
            ok = false;
            return {};
        }
        const uint8_t* s = bytes(len);
        return s ? std::string(reinterpret_cast<const char*>(s), len) : std::string();
    }
    // Leftover bytes count as failure too.
    bool done() const { return ok && off == n; }
};

}  // namespace pf
