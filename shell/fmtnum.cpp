// Number text.  The digits come from a fixed-point conversion (all digits of
// the value rounded to n decimals, the position of the decimal point, the
// sign) and are then laid out by the flag word.
#include "shell/fmtnum.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "shell/intl.h"

namespace {

struct Digits {
    std::string digits;   // significant digits, no leading zeros
    int point = 0;        // digits before the decimal point (may be < 0)
    bool negative = false;
    bool bad = false;     // infinity or not a number
};

// Prints the magnitude with n decimals and reads the digits back, so snprintf does the rounding.
// With n = 2, 1234.5 gives digits 123450 and point 4, 0.05 gives 5 and point -1, and zero gives no
// digits and point -2.
Digits convert(double value, int n) {
    Digits d;
    d.negative = std::signbit(value);
    if (!std::isfinite(value)) return d.bad = true, d;
    // Holds the widest double: 309 integer digits, a point, up to 31 decimals and the NUL.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", n, std::fabs(value));
    const char* dot = std::strchr(buf, '.');
    std::string ip = dot ? std::string(static_cast<const char*>(buf), dot) : std::string(buf);
    std::string all = ip + (dot ? dot + 1 : "");
    size_t lead = all.find_first_not_of('0');
    if (lead == std::string::npos) lead = all.size();
    d.digits = all.substr(lead);
    d.point = static_cast<int>(ip.size()) - static_cast<int>(lead);
    return d;
}

char decimal_char(uint32_t flags) {
    switch (flags & kFmtDecimalMask) {
    case 0x200: return ',';
    case 0: return intl_decimal_char();
    default: return '.';
    }
}

char thousand_char(uint32_t flags) {
    switch (flags & kFmtThousandMask) {
    case 0x1000: return '.';
    case 0: return intl_thousand_char();
    default: return ',';
    }
}

void put_integer(std::string& out, const std::string& digits, int p, uint32_t flags, char sep) {
    if (digits.empty()) return void(out += '0');
    // The first group takes what is left over from threes: seven digits start with a group of 1,
    // so separators fall before indexes 1 and 4, as in 1,234,567.
    int group = p % 3 == 0 ? 3 : p % 3;
    for (int i = 0; i < p; ++i) {
        if (i == group) {
            if ((flags & kFmtGroup) && sep) out += sep;
            group += 3;
        }
        out += digits[static_cast<size_t>(i)];
    }
}

// Drops a "-" that stands before nothing but zeros and separators.
void drop_negative_zero(std::string& s, char dec, char sep) {
    if (s.empty() || s[0] != '-') return;
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i] != '0' && s[i] != dec && s[i] != sep) return;
    s.erase(0, 1);
}

std::string layout(double value, uint32_t flags) {
    char dec = decimal_char(flags), sep = thousand_char(flags);
    int n = (flags & kFmtFixed) ? static_cast<int>(flags & kFmtDecimalsMask) : 0;
    Digits d = convert(value, n);
    // n + point is the number of significant digits. Ten integer digits with n = 8 make 18, so n
    // drops to 5 and the value is converted again, which rounds at the new place instead of
    // cutting digits off.
    if (!d.bad && n + d.point > 15) {
        n = 15 - d.point < 0 ? 0 : 15 - d.point;
        d = convert(value, n);
    }
    if (d.bad || n + d.point + 2 > kFmtMaxText) return "#";
    if (d.point < 0) {
        d.digits.insert(0, static_cast<size_t>(-d.point), '0');
        d.point = 0;
    }
    d.digits.resize(static_cast<size_t>(d.point + n), '0');
    int w = static_cast<int>((flags >> kFmtPadShift) & 0x1F);
    // Pads the integer part to w + 1 digits: w = 3 with the value 42 adds two zeros and gives
    // 0042.
    if ((flags & kFmtPad) && w - d.point + 1 > 0) {
        int zeros = w - d.point + 1;
        d.digits.insert(0, static_cast<size_t>(zeros), '0');
        d.point += zeros;
    }
    std::string out = d.negative ? "-" : "";
    put_integer(out, d.digits, d.point, flags, sep);
    // A value below 1 has no integer digits here, so 0.05 comes out as .05 unless padding supplied
    // a zero.
    bool int_written = d.point > 0;
    if (n > 0) {
        size_t mark = out.size();
        if (dec) out += dec;
        std::string frac = d.digits.substr(static_cast<size_t>(d.point));
        if (!(flags & kFmtKeepZeros)) frac.erase(frac.find_last_not_of('0') + 1);
        out += frac;
        // Trimming removed all decimals, so the decimal character goes too: 5.00 becomes 5, and
        // 0.00 becomes 0 rather than an empty text.
        if (frac.empty()) {
            out.resize(mark);
            if (!int_written) out += '0';
        }
    } else if (!int_written && !d.digits.empty()) {
        out += '0';
    }
    // The sign was taken before rounding, so -0.001 at two decimals can arrive as -0 and leaves as
    // 0.
    drop_negative_zero(out, dec, sep);
    return out;
}

}  // namespace

char* fmtnum_format_real(double value, uint32_t flags, char* buffer, int size) {
    if (!buffer || size < 1) return buffer;
    std::string s = layout(value, flags);
    if (s.size() + 1 > static_cast<size_t>(size)) s = size >= 2 ? "#" : "";
    std::memcpy(buffer, s.c_str(), s.size() + 1);
    return buffer;
}

char* fmtnum_format_int(int32_t value, uint32_t flags, char* buffer, int size) {
    return fmtnum_format_real(static_cast<double>(value), flags, buffer, size);
}
