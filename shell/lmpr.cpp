// The formatter.  Each call keeps its own output position and room, so a
// directive may format recursively (a plug-in value's text does).
#include "shell/lmpr.h"

#include <cstring>

namespace {

LmprValueFormatter g_value_formatter = nullptr;

// Output state of one call: the next byte and the bytes still free for
// characters (the NUL's place is kept apart).
struct Out {
    char* at;
    int room;
    int count;
};

// Stores one byte when room is left, else drops it silently.
void lmpr_put_char(Out& o, char c) {
    if (o.room <= 0) return;
    *o.at++ = c;
    --o.room;
    ++o.count;
}

void lmpr_put_text(Out& o, const char* s) {
    for (; *s && o.room > 0; ++s) lmpr_put_char(o, *s);
}

// Numbers in base 10 or 16; the width pads before the digits and does not
// count the sign.
void lmpr_put_number(Out& o, uint32_t arg, unsigned base, int width, bool zero, bool is_signed) {
    uint32_t mag = arg;
    if (is_signed && static_cast<int32_t>(arg) < 0) {
        lmpr_put_char(o, '-');
        mag = 0u - arg;
    }
    char digits[16];
    int n = 0;
    do {
        digits[n++] = "0123456789ABCDEF"[mag % base];
        mag /= base;
    } while (mag);
    // Padding beyond the room would be dropped anyway; stop there.
    for (int pad = width - n; pad > 0 && o.room > 0; --pad) lmpr_put_char(o, zero ? '0' : ' ');
    while (n > 0) lmpr_put_char(o, digits[--n]);
}

void put_hex8(Out& o, uint32_t v) { lmpr_put_number(o, v, 16, 8, true, false); }

// The 'p' directive: second word, ':', first word.
void lmpr_put_pair(Out& o, uint32_t first, uint32_t second) {
    put_hex8(o, second);
    lmpr_put_char(o, ':');
    put_hex8(o, first);
}

// A text argument: "<null>" for none, "<invalid>" for a number in its place.
const char* lmpr_check_text(const LmprArg* a) {
    if (!a) return "<null>";
    if (a->kind == LmprArg::kText) return a->ptr ? static_cast<const char*>(a->ptr) : "<null>";
    if (a->kind == LmprArg::kNumber && a->word == 0) return "<null>";
    return "<invalid>";
}

uint32_t word_of(const LmprArg* a) { return (a && a->kind == LmprArg::kNumber) ? a->word : 0; }

void put_value(Out& o, const LmprArg* a) {
    if (!a || !a->ptr || a->kind != LmprArg::kValue) return lmpr_put_text(o, "<null>");
    if (!g_value_formatter) return lmpr_put_text(o, "<invalid>");
    // Formatted straight into the room that is left, then taken as output.
    if (o.room <= 0) return;
    g_value_formatter(a->ptr, o.at, o.room + 1);
    int n = static_cast<int>(strnlen(o.at, static_cast<size_t>(o.room)));
    o.at += n;
    o.room -= n;
    o.count += n;
}

struct Directive {
    bool alt = false, zero = false;
    int width = 0;
};

// Reads decimal digits, saturating far above any useful width.
int read_number(const char*& p) {
    int n = 0;
    for (; *p >= '0' && *p <= '9'; ++p) n = n < 100000 ? n * 10 + (*p - '0') : n;
    return n;
}

}  // namespace

void lmpr_set_value_formatter(LmprValueFormatter f) { g_value_formatter = f; }

int lmpr_vformat(char* buffer, int size, const char* format, const LmprArg* args, int count) {
    if (!buffer || size < 1) return 0;
    Out o{buffer, size - 1, 0};
    const char* p = format ? format : "<null>";
    bool positional = std::strncmp(p, "%$", 2) == 0;
    if (positional) p += 2;
    int cur = 0;
    auto take = [&]() -> const LmprArg* { return cur < count ? &args[cur++] : (++cur, nullptr); };
    while (*p) {
        if (positional) cur = 1;
        if (*p != '%') {
            lmpr_put_char(o, *p++);
            continue;
        }
        const char* start = p++;
        Directive d;
        if (*p == '#') d.alt = true, ++p;
        if (*p == '0') d.zero = true, ++p;
        d.width = read_number(p);
        if (*p == '$') {
            ++p;
            cur = d.width <= 1 ? 0 : d.width - 1;
            d.width = 0;
            if (*p == '0') d.zero = true, ++p;
            d.width = read_number(p);
        }
        if (*p == 'l' || *p == 'L') ++p;
        char conv = *p;
        switch (conv) {
        case '%': lmpr_put_char(o, '%'); break;
        case 'c': case 'C': lmpr_put_char(o, static_cast<char>(word_of(take()) & 0xFF)); break;
        case 'd': case 'D': lmpr_put_number(o, word_of(take()), 10, d.width, d.zero, true); break;
        case 'u': case 'U': lmpr_put_number(o, word_of(take()), 10, d.width, d.zero, false); break;
        case 'x': case 'X':
            if (d.alt) lmpr_put_text(o, "0x");
            lmpr_put_number(o, word_of(take()), 16, d.width, d.zero, false);
            break;
        case 'k': case 'K': {
            uint32_t kb = static_cast<uint32_t>((static_cast<uint64_t>(word_of(take())) + 1023) / 1024);
            lmpr_put_number(o, kb, 10, 0, false, false);
            if (d.alt) lmpr_put_char(o, 'K');
            break;
        }
        case 's': case 'S': case 'P': lmpr_put_text(o, lmpr_check_text(take())); break;
        case 'p': {
            uint32_t first = word_of(take());
            lmpr_put_pair(o, first, word_of(take()));
            break;
        }
        case 'v': put_value(o, take()); break;
        default:
            // Not a directive: the '%' and what follows are ordinary text.
            lmpr_put_char(o, '%');
            p = start + 1;
            continue;
        }
        ++p;
    }
    *o.at = 0;
    return o.count;
}
