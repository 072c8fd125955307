// Guessing the Japanese encoding of a reply and converting JIS and EUC to
// Shift-JIS.
#include "script/sjis.h"

#include <cstring>

namespace {

// Lies outside 0..255, so it fails the range tests made with in(), but it does pass a plain "less
// than or equal" test.
constexpr int kEnd = -1;
constexpr int kEsc = 0x1B;

// Reads the bytes of the data one after another; the end mark past them.
struct Reader {
    const uint8_t* data;
    int32_t length;
    int32_t at = 0;
    // Does not move past the end, so it may be called again after the end mark.
    int next() { return at < length ? data[at++] : kEnd; }
    bool more() const { return at < length; }
};

// Output bounded so that the NUL after it always fits.
struct Writer {
    uint8_t* dst;
    int32_t limit;   // bytes that may be written
    int32_t n = 0;
    bool room(int count) const { return n + count <= limit; }
    // Does not check the limit itself; call room() first.
    void put(int c) { dst[n++] = static_cast<uint8_t>(c); }
};

bool in(int c, int lo, int hi) { return c >= lo && c <= hi; }
// 0x8E is left out because it also opens a half-width katakana in EUC; after_ss2 looks at the byte
// behind it.
bool sjis_lead(int c) { return in(c, 0x81, 0x8D) || in(c, 0x8F, 0x9F); }

// ESC $ B, ESC $ @ and ESC K settle the encoding. Other sequences, such as ESC ( B, keep the
// state.
int after_escape(Reader& r, int state) {
    int d = r.next();
    if (d == 0x24) {
        int e = r.next();
        if (e == 0x42) return SJIS_JIS_B;
        if (e == 0x40) return SJIS_JIS_AT;
    } else if (d == 0x4B) {
        return SJIS_JIS_K;
    }
    return state;
}

// A byte in 0xA1..0xDF: half-width katakana of Shift-JIS, or EUC.
int after_kana_range(Reader& r, int state) {
    int d = r.next();
    if (in(d, 0xF0, 0xFE)) return SJIS_EUC;
    if (in(d, 0xA1, 0xDF)) return SJIS_UNDECIDED;
    if (in(d, 0xE0, 0xEF)) {
        // Both readings are possible: look on until a byte tells.
        int s = SJIS_UNDECIDED;
        // The first byte is in 0xE0..0xEF and decides nothing, so the loop reads on. A byte below
        // 0x40, such as a space or line end, or the end mark stops it undecided.
        for (int b = d; b >= 0x40 && s == SJIS_UNDECIDED; b = r.next()) {
            if (sjis_lead(b)) s = SJIS_SHIFT_JIS;
            else if (b == 0xFD || b == 0xFE) s = SJIS_EUC;
        }
        return s;
    }
    if (d <= 0x9F) return SJIS_SHIFT_JIS;   // the end mark too
    return state;
}

int after_high_lead(Reader& r, int state) {
    int d = r.next();
    if (in(d, 0x40, 0x7E) || in(d, 0x80, 0xA0)) return SJIS_SHIFT_JIS;
    if (d == 0xFD || d == 0xFE) return SJIS_EUC;
    if (in(d, 0xA1, 0xFC)) return SJIS_UNDECIDED;
    return state;
}

int after_ss2(Reader& r, int state) {
    int d = r.next();
    if (in(d, 0x40, 0x7E) || in(d, 0x80, 0xA0) || in(d, 0xE0, 0xFC)) return SJIS_SHIFT_JIS;
    if (in(d, 0xA1, 0xDF)) return SJIS_UNDECIDED;
    return state;
}

int detect_step(Reader& r, int state) {
    int c = r.next();
    if (c == kEsc) return after_escape(r, state);
    if (sjis_lead(c)) return SJIS_SHIFT_JIS;
    if (c == 0x8E) return after_ss2(r, state);
    if (in(c, 0xA1, 0xDF)) return after_kana_range(r, state);
    if (in(c, 0xF0, 0xFE)) return SJIS_EUC;
    if (in(c, 0xE0, 0xEF)) return after_high_lead(r, state);
    return state;
}

// Writes a pair, or the first byte alone when the data ended; false when
// it does not fit.
bool put_pair(Writer& w, int c1, int c2) {
    if (!w.room(c2 == kEnd ? 1 : 2)) return false;
    w.put(c1);
    if (c2 != kEnd) w.put(c2);
    return true;
}

}  // namespace

void sjis_jis_pair(int* c1, int* c2) {
    // Both offsets are taken before the bytes change, since the cell depends on the parity of the
    // old first byte. 0x24 0x22 is even: 18 + 112 and 34 + 126 give 0x82 0xA0. For odd rows the
    // step from 31 to 32 skips 0x7F: 95 becomes 0x7E and 96 becomes 0x80.
    int row = *c1 < 95 ? 112 : 176;
    int cell = (*c1 & 1) == 0 ? 126 : (*c2 >= 96 ? 32 : 31);
    *c1 = ((*c1 + 1) >> 1) + row;
    *c2 = *c2 + cell;
}

int sjis_detect_encoding(const uint8_t* data, int32_t length) {
    Reader r{data, length};
    // Plain bytes keep the state, and the first firm evidence ends the scan, so later bytes cannot
    // overturn it. Empty data stays SJIS_ASCII.
    int state = SJIS_ASCII;
    while ((state == SJIS_UNDECIDED || state == SJIS_ASCII) && r.more()) state = detect_step(r, state);
    return state;
}

void sjis_from_jis(const uint8_t* src, uint8_t* dst, int32_t length, int32_t size, int32_t* out) {
    Reader r{src, length};
    Writer w{dst, size - 1};
    bool two_byte = false;
    while (r.more() && w.room(1)) {
        int c = r.next();
        if (c == kEsc) {
            int d = r.next();
            // ESC $ and ESC ( carry a third byte, which is dropped here; ESC K has none. The
            // escape bytes are not written out.
            if (d == '$' || d == '(') r.next();
            two_byte = d == 'K' || d == '$';
        } else if (c == '\n' || c == '\r') {
            // A line end returns to single bytes, so a missing closing escape spoils no more than
            // its own line.
            two_byte = false;
            w.put(c);
        } else if (two_byte) {
            int d = r.next();
            if (d != kEnd) sjis_jis_pair(&c, &d);
            // A pair that does not fit ends the conversion, so no half character is written.
            if (!put_pair(w, c, d)) break;
        } else {
            w.put(c);
        }
    }
    *out = w.n;
}

void sjis_from_euc(const uint8_t* src, uint8_t* dst, int32_t length, int32_t size, int32_t* out) {
    Reader r{src, length};
    Writer w{dst, size - 1};
    while (r.more() && w.room(1)) {
        int c = r.next();
        if (in(c, 0xA1, 0xFE)) {
            int d = r.next();
            if (in(d, 0xA1, 0xFE)) {
                // Without the high bits an EUC pair is a JIS pair: 0xA4 0xA2 becomes 0x24 0x22,
                // then 0x82 0xA0. If the second byte is out of range, both go out unchanged.
                c -= 0x80;
                d -= 0x80;
                sjis_jis_pair(&c, &d);
            }
            if (!put_pair(w, c, d)) break;
        } else if (c == 0x8E) {
            int d = r.next();
            // The prefix is dropped, as Shift-JIS holds this katakana in one byte: 0x8E 0xB1
            // becomes 0xB1. The loop's room(1) test covers that byte.
            if (in(d, 0xA1, 0xDF)) w.put(d);
            else if (!put_pair(w, c, d)) break;
        } else {
            w.put(c);
        }
    }
    *out = w.n;
}

int sjis_convert_reply(const uint8_t* src, uint8_t* dst, int32_t length, int32_t size, int32_t* out) {
    int encoding = sjis_detect_encoding(src, length);
    // Relies on the numeric order of the encoding constants: a value at or below SJIS_JIS_K takes
    // the JIS path, so renumbering them changes the choice.
    if (encoding <= SJIS_JIS_K) {
        sjis_from_jis(src, dst, length, size, out);
    } else if (encoding == SJIS_EUC) {
        sjis_from_euc(src, dst, length, size, out);
    } else {
        // Keeps one byte free for the caller's NUL, as the converters do. The test for n > 0 stops
        // a negative length from becoming a huge size_t.
        int32_t n = length < size - 1 ? length : size - 1;
        if (n > 0) std::memcpy(dst, src, static_cast<size_t>(n));
        *out = n > 0 ? n : 0;
    }
    return encoding;
}
