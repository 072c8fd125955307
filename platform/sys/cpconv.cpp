// Conversions between the code pages and UTF-8.  Each page's table is built
// once, on first use: 1252 from a table of its own (the system's default
// page must not depend on the converters the C library ships), the others
// from glibc's iconv converters.  Encoding is the inverse of decoding, so
// that no character turns into a look-alike (glibc's 932 would make U+00A5
// the byte 0x5C, a path separator).
#include <iconv.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/sys/codepage.h"

namespace pf {
namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;

// 0x80-0x9F of code page 1252; the five unassigned bytes stand for the
// control characters of the same number.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

struct Table {
    std::array<bool, 256> lead{};
    std::array<uint32_t, 256> single{};   // code point of each lone byte, or kNone
    std::vector<uint16_t> pair;           // [lead << 8 | trail] -> code point, 0 = none
    std::unordered_map<uint32_t, uint16_t> encode;   // code point -> byte or lead << 8 | trail
};

// A converter opened when first asked for and closed with itself; `ok` is
// false when glibc lacks it.  Page 1252's table never asks, so the C
// library loads none of its converter modules for the default page.
struct Iconv {
    std::string to, from;
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    bool tried = false;
    Iconv(std::string to_code, std::string from_code) : to(std::move(to_code)), from(std::move(from_code)) {}
    ~Iconv() {
        if (cd != reinterpret_cast<iconv_t>(-1)) ::iconv_close(cd);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() {
        if (!tried) {
            tried = true;
            cd = ::iconv_open(to.c_str(), from.c_str());
        }
        return cd != reinterpret_cast<iconv_t>(-1);
    }

    // Converts all of `in`; the bytes written, or 0 when the converter
    // refuses or leaves input behind.
    size_t run(const uint8_t* in, size_t n, uint8_t* out, size_t room) {
        char buf[4];
        std::copy(in, in + n, buf);
        char* ip = buf;
        char* op = reinterpret_cast<char*>(out);
        size_t il = n, ol = room;
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (::iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return 0;
        // A converter that holds a character back (for a combining mark
        // that might follow) gives it up here.
        if (::iconv(cd, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1)) return 0;
        return room - ol;
    }
};

uint32_t read_u32le(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The single code point `n` bytes of the page decode to, or kNone.
uint32_t decode_one(Iconv& dec, const uint8_t* bytes, size_t n) {
    uint8_t out[8];
    if (!dec.ok() || dec.run(bytes, n, out, sizeof out) != 4) return kNone;
    return read_u32le(out);
}

uint32_t decoded(const Table& t, uint16_t code) {
    if (code < 0x100) return t.single[code];
    uint16_t u = t.pair.empty() ? 0 : t.pair[code];
    return u ? u : kNone;
}

void fill_single(Table& t, uint32_t page, Iconv& dec) {
    for (int b = 0; b < 256; b++) {
        uint8_t byte = static_cast<uint8_t>(b);
        uint32_t u = kNone;
        if (b < 0x80) u = static_cast<uint32_t>(b);
        else if (page == 1252) u = b < 0xA0 ? kCp1252High[b - 0x80] : static_cast<uint32_t>(b);
        else if (!t.lead[byte]) u = decode_one(dec, &byte, 1);
        // The platform's rule for the pages' unassigned bytes.
        if (u == kNone && b >= 0x80 && b < 0xA0 && !t.lead[byte]) u = static_cast<uint32_t>(b);
        t.single[byte] = u;
    }
}

void fill_pairs(Table& t, Iconv& dec) {
    t.pair.assign(0x10000, 0);
    for (int lead = 0x80; lead < 0x100; lead++) {
        if (!t.lead[static_cast<size_t>(lead)]) continue;
        for (int trail = 0x40; trail < 0xFF; trail++) {
            const uint8_t two[2] = {static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)};
            uint32_t u = decode_one(dec, two, 2);
            if (u != kNone && u != 0 && u <= 0xFFFF)
                t.pair[static_cast<size_t>(lead << 8 | trail)] = static_cast<uint16_t>(u);
        }
    }
}

// A character several codes decode to is encoded as glibc encodes it (its
// choice follows the platform's), when that is one of them.
void prefer(Table& t, uint32_t u, Iconv& enc) {
    const uint8_t in[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                           static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
    uint8_t out[4];
    size_t n = enc.ok() ? enc.run(in, sizeof in, out, sizeof out) : 0;
    uint16_t code = n == 1 ? out[0] : n == 2 ? static_cast<uint16_t>(out[0] << 8 | out[1]) : 0;
    if (n && decoded(t, code) == u) t.encode[u] = code;
}

void fill_encode(Table& t, Iconv& enc) {
    for (uint32_t code = 0; code < 0x10000; code++) {
        uint32_t u = decoded(t, static_cast<uint16_t>(code));
        if (u == kNone) continue;
        if (!t.encode.emplace(u, static_cast<uint16_t>(code)).second) prefer(t, u, enc);
        if (t.pair.empty() && code == 0xFF) break;
    }
}

std::unique_ptr<Table> build(uint32_t page) {
    auto t = std::make_unique<Table>();
    CPINFO info;
    bool known = GetCPInfo(page, &info) != 0;
    for (int b = 0; b < 256; b++)
        t->lead[static_cast<size_t>(b)] = known && IsDBCSLeadByteEx(page, static_cast<uint8_t>(b));
    std::string name = "CP" + std::to_string(page);
    Iconv dec("UTF-32LE", name);
    Iconv enc(name, "UTF-32LE");
    if (!known) {
        t->single.fill(kNone);
        for (uint32_t b = 0; b < 0x80; b++) t->single[b] = b;
    } else {
        fill_single(*t, page, dec);
        if (info.MaxCharSize == 2) fill_pairs(*t, dec);
    }
    fill_encode(*t, enc);
    return t;
}

const Table& table(uint32_t code_page) {
    static std::mutex lock;
    static std::map<uint32_t, std::unique_ptr<Table>> tables;
    uint32_t page = code_page ? code_page : GetACP();
    std::lock_guard<std::mutex> hold(lock);
    std::unique_ptr<Table>& t = tables[page];
    if (!t) t = build(page);
    return *t;
}

// The code point of the well-formed UTF-8 sequence at s[i], moving i past
// it; a byte that starts none gives kNone and i moves past that byte only.
uint32_t utf8_next(const std::string& s, size_t& i) {
    uint32_t u = 0;
    size_t n = utf8_char(reinterpret_cast<const uint8_t*>(s.data()) + i, s.size() - i, &u);
    i += n ? n : 1;
    return n ? u : kNone;
}

void utf8_put(std::string& out, uint32_t u) {
    if (u < 0x80) {
        out += static_cast<char>(u);
        return;
    }
    int n = u < 0x800 ? 1 : u < 0x10000 ? 2 : 3;
    out += static_cast<char>(((0xFF00u >> (n + 1)) & 0xFF) | (u >> (6 * n)));
    for (int k = n - 1; k >= 0; k--) out += static_cast<char>(0x80 | ((u >> (6 * k)) & 0x3F));
}

}  // namespace

size_t utf8_char(const uint8_t* s, size_t len, uint32_t* out) {
    if (!s || len == 0) return 0;
    uint8_t b = s[0];
    if (b < 0x80) {
        if (out) *out = b;
        return 1;
    }
    size_t n = b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : 0;
    if (n == 0 || n >= len) return 0;
    uint32_t u = n == 1 ? b & 0x1Fu : n == 2 ? b & 0x0Fu : b & 0x07u;
    // The second byte's range also excludes overlong forms, surrogates
    // and code points past U+10FFFF.
    uint8_t lo = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
    uint8_t hi = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
    for (size_t k = 1; k <= n; k++) {
        if (s[k] < lo || s[k] > hi) return 0;
        lo = 0x80;
        hi = 0xBF;
        u = u << 6 | (s[k] & 0x3Fu);
    }
    if (out) *out = u;
    return n + 1;
}

std::string codepage_to_utf8(const std::string& text, uint32_t code_page, bool* lossless) {
    const Table& t = table(code_page);
    std::string out;
    bool exact = true;
    for (size_t i = 0; i < text.size();) {
        uint8_t b = static_cast<uint8_t>(text[i]);
        uint32_t u = t.single[b];
        size_t size = 1;
        if (t.lead[b]) {
            // A lead byte and whatever follows it are one character.
            size = i + 1 < text.size() ? 2 : 1;
            uint8_t trail = size == 2 ? static_cast<uint8_t>(text[i + 1]) : 0;
            u = size == 2 ? decoded(t, static_cast<uint16_t>(b << 8 | trail)) : kNone;
        }
        i += size;
        if (u == kNone) exact = false;
        utf8_put(out, u == kNone ? '?' : u);
    }
    if (lossless) *lossless = exact;
    return out;
}

std::string codepage_from_utf8(const std::string& utf8, uint32_t code_page, bool* lossless) {
    const Table& t = table(code_page);
    std::string out;
    bool exact = true;
    for (size_t i = 0; i < utf8.size();) {
        uint32_t u = utf8_next(utf8, i);
        auto it = u == kNone ? t.encode.end() : t.encode.find(u);
        if (it == t.encode.end()) {
            exact = false;
            out += '?';
            continue;
        }
        if (it->second > 0xFF) out += static_cast<char>(it->second >> 8);
        out += static_cast<char>(it->second & 0xFF);
    }
    if (lossless) *lossless = exact;
    return out;
}

}  // namespace pf
