// Date patterns of the regional settings ("dddd, MMMM d, yyyy" and so on).
#include <cstring>
#include <ctime>

#include "shell/intl.h"
#include "shell/lmpr.h"
#include "shell/str.h"

namespace {

// Output of one pattern: names and numbers are cut to the room left.
struct DateOut {
    char* buf;
    int size;
    // Length written so far, without the NUL. room() still counts the NUL's byte, so one more
    // character needs a room of at least 2.
    int len;
    int room() const { return size - len; }
    // len grows by str_copy's result, which must therefore be the bytes really copied after any
    // cut.
    void put(const char* text) { len += str_copy(buf + len, text, room()); }
    void put_string(int id) {
        char name[64];
        str_load(name, sizeof name, id, 0);
        put(name);
    }
    void put_number(const char* fmt, int v) {
        char n[16];
        lmpr_format(n, sizeof n, fmt, v);
        put(n);
    }
};

int run_length(const char* p) {
    // The caller must not stand on the closing NUL; from any other character the NUL ends the run.
    int n = 1;
    while (p[n] == p[0]) ++n;
    return n;
}

void put_day(DateOut& o, const struct tm& tm, int run) {
    if (run == 1) return o.put_number("%d", tm.tm_mday);
    if (run == 2) return o.put_number("%02d", tm.tm_mday);
    // Three letters take the names from string 16, four or more the names from 1200.
    o.put_string(run == 3 ? 16 + tm.tm_wday : 1200 + tm.tm_wday);
}

void put_month(DateOut& o, const struct tm& tm, int run) {
    if (run == 1) return o.put_number("%d", tm.tm_mon + 1);
    if (run == 2) return o.put_number("%02d", tm.tm_mon + 1);
    o.put_string(run == 3 ? 32 + tm.tm_mon : 1184 + tm.tm_mon);
}

void put_year(DateOut& o, const struct tm& tm, int run) {
    int year = tm.tm_year + 1900;
    // For 2005, "yy" gives "05"; every other run length gives "2005".
    if (run == 2) return o.put_number("%02d", year % 100);
    o.put_number("%04d", year);
}

// The era letters of the Japanese build: era name, Japanese weekday names
// and the era year.
void put_japanese(DateOut& o, const struct tm& tm, char letter, int run) {
    if (letter == 'G') return o.put_string(44);
    if (letter == 'W') return o.put_string((run == 2 ? 1207 : 23) + tm.tm_wday);
    o.put_number(run == 1 ? "%01d" : "%02d", (tm.tm_year + 1900) % 100 - 88);
}

// Copies literal text up to the closing quote, which is skipped.
const char* put_literal(DateOut& o, const char* p) {
    char quote = *p++;
    while (*p && *p != quote && o.room() >= 2) {
        // A double-byte character is copied whole or not at all.
        const char* next = str_next_char(p);
        if (next - p > o.room() - 1) break;
        while (p < next) o.buf[o.len++] = *p++;
        o.buf[o.len] = 0;
    }
    while (*p && *p != quote) ++p;
    // A quote left open ends at the pattern's NUL, so the caller's loop stops there.
    return *p ? p + 1 : p;
}

}  // namespace

// Each run of one letter is one field, and its length picks the form. With English names, "dddd,
// MMMM d, yyyy" gives "Friday, March 5, 1999".
int intl_format_date(char* buffer, int size, DateTime date, const char* pattern) {
    if (!buffer || size < 1) return 0;
    buffer[0] = 0;
    struct tm tm;
    if (!intl_to_local(date, &tm)) return 0;
    DateOut o{buffer, size, 0};
    const char* p = pattern;
    while (*p && o.room() >= 2) {
        char c = *p;
        int run = run_length(p);
        bool japanese = str_language == 'J';
        switch (c) {
        // put_literal has already moved p past the quoted text, so the step by run below must be
        // skipped.
        case '\'': case '"': p = put_literal(o, p); continue;
        case 'd': put_day(o, tm, run); break;
        case 'M': put_month(o, tm, run); break;
        case 'y': put_year(o, tm, run); break;
        case 'G': case 'W': case 'n':
            // Outside the Japanese build these letters are passed over without output.
            if (japanese) put_japanese(o, tm, c, run);
            break;
        default: {
            const char* next = str_next_char(p);
            // Text that no longer fits ends the result here, cut at a whole character.
            if (next - p > o.room() - 1) return o.len;
            while (p < next) o.buf[o.len++] = *p++;
            o.buf[o.len] = 0;
            continue;
        }
        }
        p += run;
    }
    return o.len;
}
