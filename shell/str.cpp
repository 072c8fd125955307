// Text layer: module state, character stepping, measuring, copying and
// building text.  Comparing and searching are in strfind.cpp, character
// classes and width conversions in strwidth.cpp.
#include "shell/str.h"

#include <cstring>
#include <string>

#include "platform/sys/codepage.h"
#include "resources/rc.h"
#include "shell/intl.h"
#include "shell/mem.h"

int str_dbcs = 0;
char str_language = 'E';
int str_japanese_font = 0;

namespace {

// The code page the text layer steps by: the system's (GetACP) from
// str_init on, unless start-up or a test chose one with str_set_code_page.
unsigned g_code_page = 1252;
bool g_code_page_chosen = false;
uint32_t g_max_char_size = 1;
bool g_lead[256] = {};

// Takes the character size and lead bytes of the code page from the
// platform; a code page it does not know is stepped byte by byte.
void load_code_page(unsigned cp) {
    g_code_page = cp;
    pf::CPINFO info{};
    if (!pf::GetCPInfo(cp, &info)) info.MaxCharSize = 1;
    g_max_char_size = info.MaxCharSize;
    for (bool& b : g_lead) b = false;
    for (int i = 0; i + 1 < 12 && (info.LeadByte[i] || info.LeadByte[i + 1]); i += 2)
        for (unsigned c = info.LeadByte[i]; c <= info.LeadByte[i + 1]; ++c) g_lead[c] = true;
}

bool lead_of(unsigned char c) { return g_lead[c]; }

}  // namespace

void str_set_code_page(unsigned code_page) {
    g_code_page_chosen = code_page != 0;
    load_code_page(code_page ? code_page : pf::GetACP());
}
unsigned str_get_code_page() { return g_code_page; }

int str_is_dbcs_code_page() { return g_max_char_size == 2; }

// The system font's character set follows the system code page: Shift-JIS
// (128) on a Japanese system, ANSI (0) otherwise.
int str_system_font_charset() {
    switch (g_code_page) {
    case 932: return 128;
    case 949: return 129;
    case 936: return 134;
    case 950: return 136;
    default: return 0;
    }
}

int str_is_japanese_font() { return str_system_font_charset() == 128; }

int str_is_japanese_mode() { return str_language == 'J' || str_japanese_font; }

int str_init(int base_id, int index) {
    if (!g_code_page_chosen) load_code_page(pf::GetACP());
    str_dbcs = str_is_dbcs_code_page();
    str_language = 'E';
    if (base_id != 0 || index != 0) {
        char lang[10];
        if (str_load(lang, sizeof lang, base_id, index) > 0) {
            str_language = lang[0];
            if (lang[1] == '2') str_dbcs = 1;
        }
    }
    str_japanese_font = str_is_japanese_font();
    return str_japanese_font;
}

int str_load(char* buffer, int size, int base_id, int index) {
    if (!buffer || size < 1) return 0;
    buffer[0] = 0;
    const RcString* s = rc_find_string(static_cast<uint16_t>(base_id + index));
    if (!s) return 0;
    return str_copy(buffer, s->text, size);
}

// ---- stepping ---------------------------------------------------------------

int str_is_lead_byte(unsigned char c) { return str_dbcs && lead_of(c); }

const char* str_next_char(const char* p) {
    if (!*p) return p;
    if (str_is_lead_byte(static_cast<unsigned char>(*p)) && p[1]) return p + 2;
    return p + 1;
}

unsigned str_char_value(const char* p) {
    auto* u = reinterpret_cast<const unsigned char*>(p);
    if (str_is_lead_byte(u[0]) && u[1]) return u[0] | (u[1] << 8);
    return u[0];
}

int str_is_single_byte(const char* pos) {
    if (!*pos) return 1;
    return str_next_char(pos) != pos + 2;
}

// Stepping forward from the start is exact for every code page; the near
// limit only chose a faster path on the original system.
const char* str_prev_char(const char* start, const char* pos, int /*near_limit*/) {
    if (!start || !pos || start >= pos) return pos;
    if (!str_dbcs) return pos - 1;
    const char* p = start;
    for (;;) {
        const char* n = str_next_char(p);
        if (n >= pos || n == p) return p;
        p = n;
    }
}

int str_char_count(const char* text) {
    if (!str_dbcs) return static_cast<int>(std::strlen(text));
    int n = 0;
    for (const char* p = text; *p; p = str_next_char(p)) ++n;
    return n;
}

int str_chars_to_bytes(const char* text, int byte_length, int n) {
    if (byte_length == 0) byte_length = static_cast<int>(std::strlen(text));
    if (n < 0 || n > byte_length) return n;
    if (!str_dbcs) return n;
    const char* p = text;
    for (int i = 0; i < n && p < text + byte_length && *p; ++i) p = str_next_char(p);
    int bytes = static_cast<int>(p - text);
    return bytes > byte_length ? byte_length : bytes;
}

int str_bytes_to_chars(const char* text, int byte_length, int n) {
    if (byte_length == 0) byte_length = static_cast<int>(std::strlen(text));
    if (n < 0 || n > byte_length) return n;
    if (!str_dbcs) return n;
    int chars = 0;
    const char* p = text;
    while (*p) {
        const char* next = str_next_char(p);
        if (next - text > n) break;
        ++chars;
        p = next;
    }
    return chars;
}

int str_fit_length(const char* text, int n) {
    int len = static_cast<int>(std::strlen(text));
    if (len <= n) return len;
    if (n <= 0) return 0;
    if (!str_dbcs) return n;
    const char* p = text;
    for (;;) {
        const char* next = str_next_char(p);
        if (next - text > n) break;
        p = next;
    }
    return static_cast<int>(p - text);
}

int str_count_by_width(const char* text, int byte_limit, int single_flag) {
    if (!str_dbcs) {
        if (!single_flag) return 0;
        int len = static_cast<int>(std::strlen(text));
        return len < byte_limit ? len : byte_limit;
    }
    int count = 0;
    for (const char* p = text; *p;) {
        const char* next = str_next_char(p);
        if (next - text > byte_limit) break;
        bool single = next == p + 1;
        if (single == (single_flag != 0)) ++count;
        p = next;
    }
    return count;
}

int str_count_cr(const char* text) {
    int n = 0;
    for (; *text; ++text)
        if (*text == '\r') ++n;
    return n;
}

// ---- copying and building ------------------------------------------------

int str_copy(char* dest, const char* src, int size) {
    if (size <= 0) return 0;
    int n = str_fit_length(src, size - 1);
    std::memmove(dest, src, static_cast<size_t>(n));
    dest[n] = 0;
    return n;
}

char* str_append(char* buffer, const char* src, int size) {
    int len = static_cast<int>(std::strlen(buffer));
    int room = size - (len + 1);
    if (room <= 0) return buffer;
    int n = str_fit_length(src, room);
    std::memmove(buffer + len, src, static_cast<size_t>(n));
    buffer[len + n] = 0;
    return buffer;
}

// The quoted form is built in a work string as long as it needs and only
// copied back when it fits the caller's buffer, so a long text can neither
// overrun the buffer nor a fixed work area.
int str_quote(char* text, int size) {
    if (!text || size <= 0) return kStrOverflow;
    std::string q = "\"";
    for (const char* p = text; *p;) {
        const char* next = str_next_char(p);
        if (next == p + 1 && (*p == '"' || *p == '\\')) q += '\\';
        q.append(p, next);
        p = next;
    }
    q += '"';
    if (q.size() + 1 > static_cast<size_t>(size)) return kStrOverflow;
    std::memcpy(text, q.c_str(), q.size() + 1);
    return kStrOk;
}

int str_escape(char* text, int scan_size, int capacity, const char* chars,
               const char* replacements, int* count_out) {
    std::string out;
    int count = 0;
    const char* p = text;
    while (*p && p - text < scan_size) {
        const char* next = str_next_char(p);
        const char* hit = next == p + 1 ? std::strchr(chars, *p) : nullptr;
        if (hit && *p) {
            ++count;
            out += '\\';
            out += replacements[hit - chars];
        } else {
            out.append(p, next);
        }
        p = next;
    }
    if (count_out) {
        *count_out += count;
        return kStrOk;
    }
    out += p;   // the part beyond the scanned bytes is kept as it is
    if (out.size() + 1 > static_cast<size_t>(capacity)) return kStrOverflow;
    std::memcpy(text, out.c_str(), out.size() + 1);
    return kStrOk;
}

MemHandle str_dup_block(const char* text) {
    return str_dup_block_n(text, static_cast<int>(std::strlen(text)));
}

MemHandle str_dup_block_n(const char* src, int n) {
    if (n < 0) return 0;
    MemHandle h = mem_alloc(n + 1, MEM_MOVEABLE);
    // Filled without a lock: nothing runs between the look-up and the
    // copy, and a new block is nobody else's yet.
    char* p = h ? static_cast<char*>(mem_peek(h)) : nullptr;
    if (!p) {
        if (h) mem_free(h);
        return 0;
    }
    std::memcpy(p, src, static_cast<size_t>(n));
    p[n] = 0;
    return h;
}

char* str_number_chars(char* dest, int size, const char* text) {
    if (size <= 0) return dest;
    int n = 0;
    auto put = [&](unsigned v) {
        int w = v > 0xFF ? 2 : 1;
        if (n + w > size - 1) return false;
        dest[n++] = static_cast<char>(v & 0xFF);
        if (w == 2) dest[n++] = static_cast<char>(v >> 8);
        return true;
    };
    for (const char* p = text; *p; p = str_next_char(p)) {
        bool ok = true;
        if (str_char_in_set(p, intl_digit_chars()) || str_char_in_set(p, intl_sign_chars()))
            ok = put(str_char_to_halfwidth(p, kWidthDigits | kWidthPunct));
        else if (str_char_in_set(p, intl_decimal_chars()))
            ok = put('.');
        if (!ok) break;
    }
    dest[n] = 0;
    return dest;
}

char* str_cr_to_crlf(char* text, int size) {
    size_t len = std::strlen(text);
    for (size_t i = 0; text[i]; ++i) {
        if (text[i] != '\r' || text[i + 1] == '\n') continue;
        if (len + 2 > static_cast<size_t>(size)) break;
        std::memmove(text + i + 2, text + i + 1, len - i);
        text[i + 1] = '\n';
        ++len;
        ++i;
    }
    return text;
}

char* str_crlf_to_cr(char* text, int lone_lf) {
    if (!text) return nullptr;
    char* w = text;
    for (const char* r = text; *r; ++r) {
        if (*r == '\r' && r[1] == '\n') {
            *w++ = '\r';
            ++r;
        } else if (*r == '\n' && lone_lf) {
            *w++ = '\r';
        } else {
            *w++ = *r;
        }
    }
    *w = 0;
    return text;
}

char* str_replace_char(char* text, char old_char, char new_char) {
    if (!text || !*text) return text;
    for (char* p = text; *p; p = const_cast<char*>(str_next_char(p))) {
        if (!str_is_single_byte(p) || *p != old_char) continue;
        *p = new_char;
        if (!new_char) break;
    }
    return text;
}

namespace {

// The blanks that number parsing skips: space, tab, CR, LF and, with
// double-byte text, the full-width blank.  Returns its width or 0.
int blank_width(const char* p) {
    if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') return 1;
    if (str_dbcs && str_char_value(p) == 0x4081) return 2;
    return 0;
}

// A digit's value and width (full-width digits with double-byte text).
int digit_at(const char* p, int* width) {
    if (*p >= '0' && *p <= '9') return *width = 1, *p - '0';
    unsigned v = str_dbcs ? str_char_value(p) : 0;
    if ((v & 0xFF) == 0x82 && (v >> 8) >= 0x4F && (v >> 8) <= 0x58)
        return *width = 2, static_cast<int>((v >> 8) - 0x4F);
    return -1;
}

}  // namespace

// Wraps modulo 2^32 on overflow, like the 32-bit original, without the
// undefined behaviour of signed overflow.
int32_t str_to_int(const char* text) {
    const char* p = text;
    for (int w; (w = blank_width(p)) != 0;) p += w;
    bool neg = false;
    if (*p == '+' || *p == '-') neg = *p++ == '-';
    uint32_t v = 0;
    for (int w, d; (d = digit_at(p, &w)) >= 0; p += w) v = v * 10u + static_cast<uint32_t>(d);
    if (neg) v = 0u - v;
    return static_cast<int32_t>(v);
}
