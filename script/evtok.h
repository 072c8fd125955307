// Tokens of the expression language and the token stream.
//
// The scanner turns author text into a token stream that is stored inside
// every compiled block: one record per token, a code byte, then for some
// codes the token's text or a fixed payload, then the code byte again.
//   text tokens (17 18 19 25 28 29 30 31 34): text, code
//   24 variable: 6 bytes {i16 id, i16 icon-expression flag, i16 icon index}, code
//   33 function: 2 bytes FunctionId, code
//   22: 4 bytes, code (never written here; read in older streams)
//   other codes: the code byte alone; code 0 ends the stream.
// Stored streams come from pieces, so the reader never trusts them: every
// record is checked against the end of the stream.
#pragma once
#include <cstdint>

enum EvToken : uint8_t {
    TK_END = 0, TK_LPAREN = 1, TK_RPAREN = 2, TK_MUL = 3, TK_DIV = 4, TK_PLUS = 5, TK_MINUS = 6,
    TK_EQ = 7, TK_GT = 8, TK_LT = 9, TK_LE = 10, TK_GE = 11, TK_NE = 12, TK_AND = 13, TK_OR = 14,
    TK_NOT = 15, TK_ASSIGN = 16, TK_INT = 17, TK_STRING = 18, TK_REAL = 19, TK_FALSE = 20,
    TK_TRUE = 21, TK_OLD4 = 22, TK_NEWLINE = 23, TK_VAR = 24, TK_BLANK = 25, TK_BADCHAR = 26,
    TK_BADTOKEN = 27, TK_STRING_MAP = 28, TK_STRING_XLAT = 29, TK_COMMENT_MAP = 30,
    TK_RESERVED = 31, TK_FUNC = 33, TK_SYMBOL = 34, TK_CONCAT = 35, TK_TEST = 36, TK_POW = 37,
    TK_LISTSEP = 38, TK_COLON = 39, TK_ON = 40, TK_OFF = 41, TK_IF = 42, TK_THEN = 43,
    TK_ELSE = 44, TK_ENDKW = 45, TK_REPEAT = 46, TK_WHILE = 47, TK_EXIT = 48, TK_NEXT = 49,
    TK_WITH = 50, TK_TO = 51, TK_DOWN = 52, TK_LBRACKET = 53, TK_RBRACKET = 54, TK_IN = 55,
};
constexpr int TK_LAST = 55;

// Size of a variable reference (payload of token 24 and constant form).
constexpr int EV_VARREF_SIZE = 6;
// The character that stands for a line continuation in source and streams.
constexpr unsigned char EV_CONTINUATION = 0xAC;
// Longest name while scanning, and as a variable or function name.
constexpr int EV_MAX_SCAN_NAME = 409;
constexpr int EV_MAX_NAME = 40;
// Buffer size ev_token_to_text needs for every token but long literals.
constexpr int EV_TOKEN_TEXT_MIN = 410;

// True for codes whose record holds a text ended by the code again.
bool ev_token_has_text(int code);
// Payload size of a fixed-payload code (24, 33, 22), else -1.
int ev_token_payload_size(int code);

struct EvTokenReader {
    const uint8_t* data;
    uint32_t size;   // bytes of the stream
    uint32_t pos;    // offset of the next record
    int bad;         // set when a record ran past the end or lacked its closing code
};

void ev_reader_init(EvTokenReader* reader, const uint8_t* stream, uint32_t size);
// Reads one record: its code, the payload or text (not NUL-ended) and its
// length.  Returns 0 at the end of the stream (token 0, or the stream's end),
// and also when a record is damaged (reader->bad is then set).
int ev_next_token(EvTokenReader* reader, int* code, const uint8_t** payload, uint32_t* length);
// The byte size of a whole stream including its closing 0 (a stream with no
// closing 0 within `size`, or a damaged record: -1).
int32_t ev_stream_length(const uint8_t* stream, uint32_t size);

// Payload helpers for variable references {id, flag, icon index}.
struct EvVarRef {
    uint16_t id;
    int16_t flag;
    uint16_t icon_index;
};
EvVarRef ev_varref_read(const uint8_t* p);
void ev_varref_write(uint8_t* p, const EvVarRef& ref);
