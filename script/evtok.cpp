// The token-stream reader: records are checked against the stream's end.
#include "script/evtok.h"

#include "shell/mem.h"

// Walks a token stream record by record and converts variable references to and from their six
// stored bytes. ev_next_token picks the record's form from its code: text up to the repeated code,
// a fixed payload closed by the code, or the code alone. The payload it returns points into the
// stream, so the stream must outlive its use.
bool ev_token_has_text(int code) {
    switch (code) {
        case TK_INT: case TK_STRING: case TK_REAL: case TK_BLANK: case TK_STRING_MAP:
        case TK_STRING_XLAT: case TK_COMMENT_MAP: case TK_RESERVED: case TK_SYMBOL:
            return true;
        default:
            return false;
    }
}

int ev_token_payload_size(int code) {
    switch (code) {
        case TK_VAR: return EV_VARREF_SIZE;
        case TK_FUNC: return 2;
        case TK_OLD4: return 4;
        default: return -1;
    }
}

void ev_reader_init(EvTokenReader* reader, const uint8_t* stream, uint32_t size) {
    reader->data = stream;
    reader->size = stream ? size : 0;
    reader->pos = 0;
    reader->bad = 0;
}

namespace {

// Moving pos to the end makes later calls stop as well, so a damaged stream is not resumed midway.
int damaged(EvTokenReader* r, int* code) {
    r->bad = 1;
    r->pos = r->size;
    *code = TK_END;
    return 0;
}

}  // namespace

int ev_next_token(EvTokenReader* r, int* code, const uint8_t** payload, uint32_t* length) {
    *payload = nullptr;
    *length = 0;
    *code = TK_END;
    if (r->pos >= r->size) return 0;
    int c = r->data[r->pos];
    // pos stays on the closing 0, so repeated calls keep returning 0 and ev_stream_length can
    // count that byte.
    if (c == TK_END) return 0;
    uint32_t start = r->pos + 1;
    uint32_t end;
    if (ev_token_has_text(c)) {
        end = start;
        while (end < r->size && r->data[end] != c) ++end;
        if (end >= r->size) return damaged(r, code);
    } else if (int n = ev_token_payload_size(c); n > 0) {
        // Compares what is left instead of adding to start, which could overflow. A variable needs
        // 6 bytes plus its closing code, so 7.
        if (r->size - start < static_cast<uint32_t>(n) + 1) return damaged(r, code);
        end = start + static_cast<uint32_t>(n);
        if (r->data[end] != c) return damaged(r, code);
    } else {
        r->pos = start;
        *code = c;
        return 1;
    }
    *code = c;
    *payload = r->data + start;
    *length = end - start;
    r->pos = end + 1;
    return 1;
}

int32_t ev_stream_length(const uint8_t* stream, uint32_t size) {
    EvTokenReader r;
    ev_reader_init(&r, stream, size);
    int code;
    const uint8_t* p;
    uint32_t n;
    while (ev_next_token(&r, &code, &p, &n)) {
    }
    // Reaching size means no closing 0 was found. For the bytes 20, 0 pos stops at 1 and the
    // length is 2.
    if (r.bad || r.pos >= r.size) return -1;
    return static_cast<int32_t>(r.pos + 1);
}

EvVarRef ev_varref_read(const uint8_t* p) {
    return EvVarRef{mem_get_u16(p), static_cast<int16_t>(mem_get_u16(p + 2)), mem_get_u16(p + 4)};
}

void ev_varref_write(uint8_t* p, const EvVarRef& ref) {
    mem_put_u16(p, ref.id);
    mem_put_u16(p + 2, static_cast<uint16_t>(ref.flag));
    mem_put_u16(p + 4, ref.icon_index);
}
