// Code page tables.  1252 is a table of its own; 932 and 437 are built once
// from glibc's iconv converters, so that decoding is a table look-up.
#include "platform/gdi/ft/codepage.h"

#include <iconv.h>

#include <array>
#include <cstring>
#include <vector>

#include "platform/gdi/ft/fontdefs.h"
#include "platform/sys/codepage.h"

namespace pf {

namespace {

// Changed through cp_set_acp alone, which keeps it to 1252 or 932.
UINT g_acp = 1252;

// 0x80-0x9F of code page 1252; the five unassigned codes map to the C1
// controls of the same value, as the platform's conversion does.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Outside 0x80-0x9F a byte is its own Unicode value; byte 0x80 is looked up and gives U+20AC.
uint32_t cp_1252(BYTE b) {
    if (b >= 0x80 && b < 0xA0) return kCp1252High[b - 0x80];
    return b;
}

// Convert 1 or 2 bytes with iconv; 0 when the converter has no character.
uint32_t cp_iconv_one(iconv_t cd, const char* bytes, size_t n) {
    char in[2];
    std::memcpy(in, bytes, n);
    char* inp = in;
    size_t inleft = n;
    uint32_t outbuf[2] = {0, 0};
    char* outp = reinterpret_cast<char*>(outbuf);
    size_t outleft = sizeof(outbuf);
    // A call without buffers puts the converter back in its initial state, so an earlier failed
    // conversion cannot affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
    // Accepted only when all input was used and exactly one 4-byte character was written, leaving
    // 4 of the 8 output bytes free.
    if (r == static_cast<size_t>(-1) || inleft != 0 || outleft != sizeof(outbuf) - 4) return 0;
    return outbuf[0];
}

// Building the table and looking codes up share this test, so both agree on which bytes start a
// pair.
bool cp_932_lead(BYTE b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

struct DbcsTable {
    std::array<uint32_t, 256> single{};
    std::vector<uint16_t> dbcs;   // indexed by lead << 8 | trail (BMP only)
};

// Built on first use; when glibc lacks the converter the single bytes
// below 0x80 are still ASCII and the rest decode as unmapped.
const DbcsTable& cp_932_table() {
    // The static is initialized once, even with several threads, and the table is never freed, so
    // references to it stay valid until the program ends.
    static const DbcsTable* table = [] {
        auto* t = new DbcsTable;
        t->dbcs.assign(0x10000, 0);
        for (int b = 0; b < 0x80; ++b) t->single[b] = static_cast<uint32_t>(b);
        // Naming the byte order keeps iconv from writing a byte-order mark ahead of the character.
        iconv_t cd = iconv_open("UTF-32LE", "CP932");
        if (cd == reinterpret_cast<iconv_t>(-1)) return t;
        for (int b = 0x80; b < 0x100; ++b) {
            // A lead byte means nothing alone, so its single entry stays 0, the mark for unmapped.
            if (cp_932_lead(BYTE(b))) continue;
            char c = static_cast<char>(b);
            t->single[b] = cp_iconv_one(cd, &c, 1);
        }
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!cp_932_lead(BYTE(lead))) continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                char two[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                uint32_t u = cp_iconv_one(cd, two, 2);
                // The pair 0x82 0xA0 is stored at index 0x82A0 as U+3042. Characters beyond 16
                // bits do not fit the table and stay 0.
                if (u <= 0xFFFF) t->dbcs[(lead << 8) | trail] = static_cast<uint16_t>(u);
            }
        }
        iconv_close(cd);
        return t;
    }();
    return *table;
}

const std::array<uint32_t, 256>& cp_437_table() {
    static const std::array<uint32_t, 256>* table = [] {
        auto* t = new std::array<uint32_t, 256>{};
        for (int b = 0; b < 0x80; ++b) (*t)[b] = static_cast<uint32_t>(b);
        iconv_t cd = iconv_open("UTF-32LE", "CP437");
        if (cd == reinterpret_cast<iconv_t>(-1)) return t;
        for (int b = 0x80; b < 0x100; ++b) {
            char c = static_cast<char>(b);
            (*t)[b] = cp_iconv_one(cd, &c, 1);
        }
        iconv_close(cd);
        return t;
    }();
    return *table;
}

}  // namespace

UINT cp_acp() { return g_acp; }

int cp_set_acp(UINT codepage) {
    // Any other page returns 1 and leaves the current one as it was.
    if (codepage != 1252 && codepage != 932) return 1;
    g_acp = codepage;
    return 0;
}

UINT cp_from_charset(BYTE charset) {
    switch (charset) {
    // Read at the time of the call, so a later cp_set_acp changes the answer for this character
    // set.
    case DEFAULT_CHARSET: return g_acp;
    case SYMBOL_CHARSET: return CP_SYMBOL;
    case SHIFTJIS_CHARSET: return 932;
    case OEM_CHARSET: return 437;
    case UTF8_CHARSET: return CP_UTF8;
    default: return 1252;
    }
}

BYTE cp_charset_of(UINT codepage) {
    switch (codepage) {
    case CP_SYMBOL: return SYMBOL_CHARSET;
    case 932: return SHIFTJIS_CHARSET;
    case 437: return OEM_CHARSET;
    case CP_UTF8: return UTF8_CHARSET;
    default: return ANSI_CHARSET;
    }
}

bool cp_is_dbcs(UINT codepage) { return codepage == 932; }

bool cp_is_lead_byte(UINT codepage, BYTE b) { return codepage == 932 && cp_932_lead(b); }

uint32_t cp_to_unicode(UINT codepage, UINT code) {
    // Values past U+10FFFF and the surrogates U+D800 to U+DFFF are not characters and give 0.
    if (codepage == CP_UTF8) return code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF) ? code : 0;
    if (code > 0xFF) {
        // The test against 0xFFFF keeps the index inside the table. It is needed because the cast
        // to BYTE would drop the higher bits before the lead byte is checked.
        if (codepage != 932 || code > 0xFFFF || !cp_932_lead(BYTE(code >> 8))) return 0;
        return cp_932_table().dbcs[code];
    }
    BYTE b = static_cast<BYTE>(code);
    switch (codepage) {
    case CP_SYMBOL: return 0xF000u + b;
    case 932: return cp_932_lead(b) ? 0 : cp_932_table().single[b];
    case 437: return cp_437_table()[b];
    default: return cp_1252(b);
    }
}

int cp_next_char(UINT codepage, const uint8_t* s, int len, UINT* code, uint32_t* unicode) {
    if (!s || len <= 0) return 0;
    if (codepage == CP_UTF8) {
        uint32_t u = 0xFFFD;
        const size_t taken = utf8_char(s, static_cast<size_t>(len), &u);
        // A malformed sequence still consumes one byte, so a caller's loop moves on. U+FFFD is set
        // again in case the decoder wrote to u.
        if (!taken) u = 0xFFFD;
        if (code) *code = u;
        if (unicode) *unicode = u;
        return taken ? static_cast<int>(taken) : 1;
    }
    UINT c = s[0];
    int n = 1;
    // The bytes 82 A0 41 in page 932 decode as 0x82A0 with n = 2, then 0x41 with n = 1. A lead
    // byte at the very end is taken alone and has no Unicode value.
    if (len >= 2 && cp_is_lead_byte(codepage, s[0])) {
        c = (UINT(s[0]) << 8) | s[1];
        n = 2;
    }
    if (code) *code = c;
    if (unicode) *unicode = cp_to_unicode(codepage, c);
    return n;
}

}  // namespace pf
