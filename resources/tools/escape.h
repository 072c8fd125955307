// The escapes shared by the resource compilers' text formats:
//   \\ \t \r \n \s (a blank) and \xHH (two hex digits, never 00).
#pragma once
#include <string>

namespace rcesc {

inline int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes the escapes of one text; false with a message on a bad one.
inline bool unescape(const std::string& in, std::string& out, std::string& err) {
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= in.size()) return err = "backslash at end of line", false;
        switch (in[i]) {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 's': out += ' '; break;
        case 'x': {
            int hi = i + 1 < in.size() ? hex_digit(in[i + 1]) : -1;
            int lo = i + 2 < in.size() ? hex_digit(in[i + 2]) : -1;
            if (hi < 0 || lo < 0) return err = "\\x needs two hex digits", false;
            if (hi == 0 && lo == 0) return err = "NUL byte in a string", false;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
            break;
        }
        default: return err = std::string("unknown escape \\") + in[i], false;
        }
    }
    if (out.size() > 65535) return err = "string too long", false;
    return true;
}

}  // namespace rcesc
