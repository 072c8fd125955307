// The source text around the scanner: full-width forms folded before a
// compile, and the place in the source of a token of the stream.
#include <cstring>
#include <string>

#include "script/evscan.h"
#include "script/evtok.h"
#include "shell/str.h"

namespace {

bool lead_at(const char* p) { return str_is_dbcs_code_page() && str_is_lead_byte(static_cast<unsigned char>(*p)) && p[1]; }

// A string literal's length in the source from its opening quote: up to
// the closing quote (escaped quotes and backslashes skipped, double-byte
// characters whole), else up to a CR or the end.
size_t string_length(const char* s) {
    size_t i = 1;
    while (s[i] && s[i] != '\r' && s[i] != '"') {
        if (lead_at(s + i)) i += 2;
        else if (s[i] == '\\' && (s[i + 1] == '"' || s[i + 1] == '\\')) i += 2;
        else ++i;
    }
    return s[i] == '"' ? i + 1 : i;
}

// The bytes of the source that the record (code, text length) came from,
// at `s`.  Numbers are as long as their stored text (the decimal point
// stands for itself); every other record is scanned again from the source,
// which needs neither the decimal point nor the list separator.
size_t record_source_length(NodeId icon, const char* s, int code, uint32_t length, std::string* buffer) {
    switch (code) {
        case TK_INT: case TK_REAL: return std::min<size_t>(length, std::strlen(s));
        case TK_LISTSEP: return s[0] ? 1 : 0;
        case TK_STRING: case TK_STRING_MAP: case TK_STRING_XLAT:
            return s[0] == '"' ? string_length(s) : 0;
        default: break;
    }
    buffer->resize(EVS_TEXT_BUFFER + 410);
    const char* cursor = s;
    EvScanToken t;
    evscan_next_token(icon, &cursor, buffer->data(), &t, '\x01', '\x01');
    return static_cast<size_t>(cursor - s);
}

}  // namespace

std::string evscan_fold_width(const char* text) {
    std::string out;
    if (!text) return out;
    if (!str_is_dbcs_code_page() || !str_is_japanese_mode()) return text;
    enum { CODE, STRING, COMMENT } mode = CODE;
    bool dash = false;   // the last character of code was a minus sign
    for (size_t i = 0; text[i];) {
        size_t n = lead_at(text + i) ? 2 : 1;
        unsigned c = static_cast<unsigned char>(text[i]);
        if (mode == CODE && n == 2) {
            unsigned half = str_char_to_halfwidth(text + i, kWidthLetters | kWidthDigits | kWidthPunct);
            if (half < 0x80) c = half;
        }
        if (mode != CODE || c >= 0x80) {
            out.append(text + i, n);
        } else {
            out.push_back(static_cast<char>(c));
        }
        if (mode == STRING) {
            if (n == 1 && c == '\\' && (text[i + 1] == '"' || text[i + 1] == '\\')) {
                out.push_back(text[++i]);
            } else if (n == 1 && (c == '"' || c == '\r')) {
                mode = CODE;
            }
        } else if (mode == COMMENT) {
            if (n == 1 && (c == '\r' || c == EV_CONTINUATION)) mode = CODE;
        } else if (c == '"') {
            mode = STRING;
        } else if (c == '-' && dash) {
            mode = COMMENT;
        }
        dash = mode == CODE && c == '-' && !dash;
        i += n;
    }
    return out;
}

int ev_error_position(NodeId icon, const char* text, const uint8_t* stream, uint32_t stream_length, int* position,
                      int* length) {
    if (!text) text = "";
    const int total = static_cast<int>(std::strlen(text));
    const uint32_t wanted = *position >= 0 ? static_cast<uint32_t>(*position) : UINT32_MAX;
    *position = 0;
    *length = total;
    EvTokenReader r;
    ev_reader_init(&r, stream, stream ? stream_length : 0);
    std::string buffer;
    size_t at = 0;
    int code;
    const uint8_t* payload;
    uint32_t n;
    for (uint32_t offset = 0; ev_next_token(&r, &code, &payload, &n); offset = r.pos) {
        size_t used = record_source_length(icon, text + at, code, n, &buffer);
        if (offset == wanted) {
            *position = static_cast<int>(at);
            *length = static_cast<int>(used);
            return 0;
        }
        at += used;
        if (at > static_cast<size_t>(total)) break;
    }
    return r.bad ? -1 : 0;
}
