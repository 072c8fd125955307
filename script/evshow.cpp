// Tokens back to text: the source of a compiled block rebuilt from its
// token stream, for display and for error messages.  Stored streams come
// from pieces: a record is never read past the stream's end and no write
// goes past the buffer it was given.
#include "script/evshow.h"

#include <cstring>
#include <string>

#include "script/evblk.h"
#include "script/evname.h"
#include "script/evscan.h"
#include "script/evsf.h"
#include "shell/intl.h"
#include "shell/str.h"

namespace {

// Shown text of the codes without text or payload.
const char* const kTokenText[TK_LAST + 1] = {
    "", "(", ")", "*", "/", "+", "-", "=", ">", "<", "<=", ">=", "<>", "&", "|", "~", ":=", "", "", "",
    "FALSE", "TRUE", "", "\r\n", "", "", "", "", "", "", "", "", "", "", "", "^", "Test", "**", ",",
    ":", "ON", "OFF", "if", "then", "else", "end", "repeat", "while", "exit", "next", "with", "to",
    "down", "[", "]", "in",
};

// Appends within the buffer, always leaving it NUL-ended.
struct Out {
    // Borrowed from the caller, who must give at least one byte: with a size of 0 the ending NUL
    // would already fall outside.
    char* buffer;
    int size;
    int n = 0;
    void put(char c) {
        // The last byte is kept for the NUL: with size 8, n stops at 7, and further characters are
        // dropped without any sign to the caller.
        if (n < size - 1) buffer[n++] = c;
        buffer[n] = 0;
    }
    void put(const char* s, size_t len) {
        for (size_t i = 0; i < len; ++i) put(s[i]);
    }
    void put(const char* s) { put(s, std::strlen(s)); }
};

// Writes a string literal the way the scanner reads it back, so the quotes and escapes count
// against the buffer too; in a full buffer the closing quote is lost.
void quoted(Out* o, const uint8_t* text, uint32_t length) {
    o->put('"');
    bool dbcs = str_is_dbcs_code_page() != 0;
    for (uint32_t i = 0; i < length; ++i) {
        char c = static_cast<char>(text[i]);
        // A lead byte that ends the text has no trail byte to take, so it goes through the switch
        // as a single character.
        if (dbcs && i + 1 < length && str_is_lead_byte(text[i])) {
            // A double-byte character whole: its trail byte is no quote or
            // backslash.  A full-width double quote gets a backslash, as the
            // scanner takes it.
            if (str_char_to_halfwidth(reinterpret_cast<const char*>(text + i), kWidthPunct) == '"') o->put('\\');
            o->put(c);
            // This step plus the loop's own moves past both bytes, so the trail byte is not
            // examined.
            o->put(static_cast<char>(text[++i]));
            continue;
        }
        switch (c) {
            case '\t': o->put("\\t"); break;
            case '\n': o->put("\\n"); break;
            case '\r': o->put("\\r"); break;
            case '"': o->put("\\\""); break;
            case '\\': o->put("\\\\"); break;
            default: o->put(c);
        }
    }
    o->put('"');
}

void function_name(Out* o, int id) {
    char name[EV_MAX_NAME + 1] = "";
    // System ids are answered by the table; other ids go to the user code hook if one is set. A
    // name still empty after that, such as that of the nameless system function, is replaced by
    // string 1235.
    if (evsf_entry(id)) {
        evsf_get_name(name, id);
    } else if (const EvUserCode* uc = ev_user_code(); uc && uc->function_name) {
        uc->function_name(id, name, sizeof name);
    }
    if (!name[0]) str_load(name, sizeof name, 1235, 0);
    o->put(name);
}

// Translates the characters just written when the character map asks.
void translate_from(Out* o, int start, int (*flag)()) {
    const EvCharMap* cm = ev_char_map();
    // Works in place on text already written and NUL-ended; o->n is not adjusted afterwards.
    if (cm && cm->translate && flag && flag()) cm->translate(o->buffer + start, 2, 1);
}

}  // namespace

int ev_token_to_text(NodeId icon, int code, const uint8_t* payload, uint32_t length, char* buffer, int size) {
    if (!buffer || size < 1) return 0;
    Out o{buffer, size};
    buffer[0] = 0;
    const char* p = reinterpret_cast<const char*>(payload);
    const EvCharMap* cm = ev_char_map();
    switch (code) {
        case TK_INT: o.put(p, length); break;
        case TK_REAL:
            // The stored point is a period whatever the locale, so 1.5 shows as 1,5 where the
            // decimal character is a comma.
            for (uint32_t i = 0; i < length; ++i) o.put(p[i] == '.' ? intl_decimal_char() : p[i]);
            break;
        case TK_STRING: case TK_STRING_MAP: quoted(&o, payload, length); break;
        case TK_STRING_XLAT:
            quoted(&o, payload, length);
            translate_from(&o, 0, cm ? cm->script_flag : nullptr);
            break;
        case TK_VAR:
            // A payload of any other size is not read as a reference and shows as nothing.
            if (length == EV_VARREF_SIZE) {
                ev_var_ref_text(icon, ev_varref_read(payload), buffer, size);
                // The name was written straight into the buffer, bypassing Out, so the count must
                // catch up; otherwise 0 would be returned and ev_stream_to_text would append
                // nothing.
                o.n = static_cast<int>(std::strlen(buffer));
            }
            break;
        case TK_FUNC:
            if (length == 2) function_name(&o, mem_get_u16(payload));
            break;
        case TK_BLANK: case TK_COMMENT_MAP: case TK_RESERVED:
            // A comment is stored with a leading semicolon, so ;a shows as --a; a semicolon
            // further on stays as it is. A continuation byte grows to three bytes, the sign and a
            // line break.
            for (uint32_t i = 0; i < length; ++i) {
                if (i == 0 && p[0] == ';') o.put("--");
                else if (static_cast<uint8_t>(p[i]) == EV_CONTINUATION) o.put("\xAC\r\n");
                else o.put(p[i]);
            }
            if (code == TK_RESERVED) translate_from(&o, 0, cm ? cm->comment_flag : nullptr);
            break;
        case TK_SYMBOL:
            o.put('#');
            o.put(p, length);
            break;
        case TK_LISTSEP: o.put(intl_list_char() ? intl_list_char() : ','); break;
        default:
            // The range check keeps an unknown code from indexing past the table; it shows as
            // nothing.
            if (code >= 0 && code <= TK_LAST) o.put(kTokenText[code]);
    }
    return o.n;
}

// Room the shown text of a record can need: long literals and escapes
// double a string's bytes.
static int text_room(uint32_t length) { return static_cast<int>(length) * 2 + EV_TOKEN_TEXT_MIN; }

MemHandle ev_stream_to_text(NodeId icon, const uint8_t* stream, uint32_t size) {
    std::string text;
    try {
        std::string piece;
        EvTokenReader r;
        ev_reader_init(&r, stream, size);
        int code;
        const uint8_t* payload;
        uint32_t length;
        while (ev_next_token(&r, &code, &payload, &length)) {
            // Sized anew for each record, since the room depends on its length; only the n bytes
            // written are appended, not the padding.
            piece.assign(static_cast<size_t>(text_room(length)), '\0');
            int n = ev_token_to_text(icon, code, payload, length, piece.data(), static_cast<int>(piece.size()));
            text.append(piece.data(), static_cast<size_t>(n));
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // The extra byte takes the string's NUL into the block, which the caller then owns.
    return mem_alloc_copy(text.c_str(), static_cast<int32_t>(text.size() + 1));
}

MemHandle ev_block_to_text(NodeId icon, const uint8_t* block, uint32_t avail) {
    EvBlockView v;
    if (ev_validate_block(block, avail, &v)) return 0;
    // A valid block without a stream gives an empty text, so that 0 keeps meaning failure.
    if (!v.tokens) return mem_alloc_copy("", 1);
    // The tokens field is an offset from the block's start, and the stream runs to the block's own
    // size, not to avail.
    return ev_stream_to_text(icon, block + v.tokens, v.size - v.tokens);
}

// Answers 0 for an attribute that holds nothing or just one string literal, and 1 for anything
// more. "abc" alone counts one string and gives 0; "a" followed by "b" counts two and gives 1; a
// lone variable counts as other and gives 1. A damaged block gives 0.
int evscan_item_is_expression(NodeId icon, uint16_t attribute) {
    uint16_t length = 0;
    uint8_t* block = nd_lock_attr(icon, attribute, &length);
    if (!block) return 0;
    EvBlockView v;
    int strings = 0, others = 0;
    if (ev_validate_block(block, length, &v) == 0 && v.tokens) {
        EvTokenReader r;
        ev_reader_init(&r, block + v.tokens, v.size - v.tokens);
        int code;
        const uint8_t* payload;
        uint32_t n;
        while (ev_next_token(&r, &code, &payload, &n)) {
            // Blanks and comments around a lone literal do not make it an expression.
            if (code == TK_BLANK || code == TK_COMMENT_MAP || code == TK_RESERVED) continue;
            if (code == TK_STRING || code == TK_STRING_MAP || code == TK_STRING_XLAT) ++strings;
            else ++others;
        }
    }
    // Reached on every path once the lock succeeded, and only after the loop, because the payloads
    // point into the locked block.
    nd_unlock_attr(icon, attribute, 0, block);
    return strings + others > 1 || others > 0 ? 1 : 0;
}
