// The compile entry: scan, parse, and lay the block out (evblk.h).
#include <cstring>
#include <new>
#include <string>

#include "script/evp.h"
#include "script/evpint.h"
#include "script/evscan.h"
#include "script/evtok.h"
#include "shell/mem.h"
#include "shell/str.h"

// Turns source text into one compiled block. The scanner produces a token stream, a filtered list
// of its records feeds the parser, and the parser gathers constants and instructions that are then
// joined with the header and the full stream. The parser's payload pointers refer to the scan's
// stream, so the scan result must outlive the parser. Scanner errors arrive as return codes and
// parser errors as exceptions; both leave as a code with a place in the text.
int evp_calc_context();

namespace {

// The stream's records without blanks and comments, for the parser.
void collect_tokens(EvParser* p, const EvScanResult& scan) {
    EvTokenReader r;
    ev_reader_init(&r, scan.stream.data(), static_cast<uint32_t>(scan.stream.size()));
    int code;
    const uint8_t* payload;
    uint32_t length;
    // Counts skipped records too, so that it indexes the scan's offsets: for a name, a blank and
    // an operator the parser gets two tokens, with records 0 and 2.
    uint32_t record = 0;
    while (ev_next_token(&r, &code, &payload, &length)) {
        if (code != TK_BLANK && code != TK_COMMENT_MAP && code != TK_RESERVED) {
            p->tokens.push_back(EvpToken{code, payload, length, record});
        }
        ++record;
    }
    p->tokens.push_back(EvpToken{TK_END, nullptr, 0, record});
}

void parse(EvParser* p, int statement_mode) {
    if (statement_mode) {
        evp_statement_list(p);
    } else if (p->cur() != TK_END) {
        evp_expr(p);
    }
    // Tokens left over after a complete expression are a syntax error. An empty expression text
    // skips the parse and gives a block whose code is the end instruction alone.
    if (p->cur() != TK_END) p->fail(EVP_ERR_SYNTAX);
    p->emit(OP_END);
}

// Header, constants, padding, code and tokens; 1 when over the limit.
int assemble(EvParser* p, const std::vector<uint8_t>& stream, MemHandle* block, int32_t* size) {
    // The block grows in place behind the constants. Their vector began with the 6 header bytes,
    // so constant offsets already count from the block's start. One real gives 6 + 8 = 14 bytes,
    // padded to 16, and a stored code start of 4.
    std::vector<uint8_t>& b = p->consts;
    while (b.size() % 4) b.push_back(0);
    size_t code_start = b.size();
    for (const EvpInstr& in : p->code) {
        uint8_t w[4];
        mem_put_u16(w, static_cast<uint16_t>(in.op));
        mem_put_u16(w + 2, static_cast<uint16_t>(in.operand));
        b.insert(b.end(), w, w + 4);
    }
    size_t tokens = b.size();
    b.insert(b.end(), stream.begin(), stream.end());
    // Must come before the header is written, as its fields hold only 16 bits.
    if (b.size() > EVB_MAX_SIZE) return EVP_ERR_TOO_LONG;
    mem_put_u16(b.data(), static_cast<uint16_t>(b.size()));
    mem_put_u16(b.data() + 2, static_cast<uint16_t>(code_start / 4));
    mem_put_u16(b.data() + 4, static_cast<uint16_t>(tokens));
    MemHandle h = mem_alloc_copy(b.data(), static_cast<int32_t>(b.size()));
    if (!h) return EVP_ERR_MEMORY;
    *block = h;
    *size = static_cast<int32_t>(b.size());
    return 0;
}

// The source place of a parser error: the failing token's text, or the
// whole text when the parser stopped at the end.
void error_place(const EvParser& p, const EvScanResult& scan, uint32_t token, const char* text, int* pos,
                 int* len) {
    uint32_t record = token < p.tokens.size() ? p.tokens[token].record : UINT32_MAX;
    *pos = record < scan.offsets.size() ? static_cast<int>(scan.offsets[record]) : -1;
    ev_error_position(p.icon, text, scan.stream.data(), static_cast<uint32_t>(scan.stream.size()), pos, len);
}

}  // namespace

int evp_compile(NodeId icon, const char* text, MemHandle* block, int32_t* size, int statement_mode,
                char decimal, char list_sep, int* error_pos, int* error_len) {
    *block = 0;
    *size = 0;
    *error_pos = 0;
    *error_len = 0;
    // Error positions count in this folded copy, which has to live until the end because text now
    // points into it.
    const std::string source = evscan_fold_width(text ? text : "");
    text = source.c_str();
    int e = 0;
    try {
        EvScanResult scan;
        e = evscan_tokenize(icon, text, statement_mode, decimal, list_sep, &scan);
        if (e) {
            *error_pos = scan.error_pos;
            *error_len = scan.error_len;
        } else {
            EvParser p;
            p.icon = icon;
            p.calc = evp_calc_context() != 0;
            p.consts.assign(EVB_HEADER_SIZE, 0);
            collect_tokens(&p, scan);
            try {
                parse(&p, statement_mode);
                e = assemble(&p, scan.stream, block, size);
            } catch (const EvpError& err) {
                e = err.code;
                if (e != EVP_ERR_TOO_LONG) error_place(p, scan, err.token, text, error_pos, error_len);
            }
        }
    } catch (const std::bad_alloc&) {
        e = EVP_ERR_MEMORY;
    }
    // The end is converted on its own, before the position is overwritten: with double-byte
    // characters, position 4 and length 2 become 2 and 1.
    if (e && str_is_dbcs_code_page()) {
        int bytes = static_cast<int>(std::strlen(text));
        int end = str_bytes_to_chars(text, bytes, *error_pos + *error_len);
        *error_pos = str_bytes_to_chars(text, bytes, *error_pos);
        *error_len = end - *error_pos;
    }
    return e;
}
