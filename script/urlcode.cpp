/*
 * Turns text into its percent-encoded form in a newly allocated block, and turns such text back
 * within its own buffer. Encoding measures first and writes second, and both passes ask the same
 * class test, so the block fits exactly. The caller owns the returned block, which comes back
 * unlocked.
 */
#include "script/urlcode.h"

#include <cstring>

namespace {

// Class of the characters 32-127, by (c - 32).
constexpr unsigned char kClass[96] = {
    0,  15, 0,  0,  15, 0,  0,  15, 15, 15, 0,  15, 15, 15, 15, 14,   //  !"#$%&'()*+,-./
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 14, 0,  0,  0,  0,  0,    // 0-9 : ; < = > ?
    0,  15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,   // @ A-O
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 0,  14, 0,  0,  15,   // P-Z [ \ ] ^ _
    0,  15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,   // ` a-o
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 0,  14, 15, 0,  0,    // p-z { | } ~ DEL
};

// The range tests come first because they keep the table index within 0-95. "/" has class 14, so
// mask 15 copies it while mask 1 writes "%2F".
bool must_encode(unsigned char c, int mask) { return c < 32 || c >= 128 || !(kClass[c - 32] & mask); }

}  // namespace

int url_hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // 87 is 'a' - 10, so "f" (102) gives 15.
    return c - 87;
}

MemHandle url_encode(const char* text, int mask) {
    if (!text) return 0;
    size_t len = std::strlen(text), count = 0;
    for (const char* p = text; *p; ++p) count += must_encode(static_cast<unsigned char>(*p), mask);
    // Each encoded character grows from one byte to three: "a b" needs 3 + 2 + 1 = 6 bytes for
    // "a%20b" and its terminator.
    if (len + 2 * count + 1 > 0x7FFFFFFF) return 0;
    MemHandle h = mem_alloc(static_cast<int32_t>(len + 2 * count + 1), MEM_MOVEABLE);
    char* out = h ? static_cast<char*>(mem_lock(h)) : nullptr;
    if (!out) {
        if (h) mem_free(h);
        return 0;
    }
    static const char kHex[] = "0123456789ABCDEF";
    char* w = out;
    for (const char* p = text; *p; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (!must_encode(c, mask)) {
            *w++ = static_cast<char>(c);
            continue;
        }
        *w++ = '%';
        *w++ = kHex[c >> 4];
        *w++ = kHex[c & 15];
    }
    *w = 0;
    mem_unlock(h);
    return h;
}

char* url_decode(char* text) {
    if (!text) return text;
    // The write position never passes the read position, so unread text is not overwritten.
    char* w = text;
    for (const char* p = text; *p;) {
        if (*p != '%') {
            *w++ = *p++;
            continue;
        }
        if (!p[1]) break;   // a final "%": nothing after it to read
        int v = url_hex_value(p[1]) * 16;
        if (p[2]) {
            v += url_hex_value(p[2]);
            p += 3;
        } else {
            p += 2;
        }
        *w++ = static_cast<char>(v & 0xFF);
    }
    *w = 0;
    return text;
}
