// The expression scanner: author text to a token stream (see evtok.h),
// with the statement rules of Calculation code and bracket balance.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "store/nd.h"

// Expression error codes of the scanner.
constexpr int EVS_ERR_LINE_TOO_LONG = 1;
constexpr int EVS_ERR_TOKEN_TOO_LONG = 2;
constexpr int EVS_ERR_QUOTE = 3;
constexpr int EVS_ERR_OPERATOR = 4;
constexpr int EVS_ERR_AT_SIGN = 6;
constexpr int EVS_ERR_CLOSING = 9;
constexpr int EVS_ERR_TOO_COMPLEX = 10;
constexpr int EVS_ERR_MEMORY = 11;
constexpr int EVS_ERR_ASSIGNMENT = 12;
constexpr int EVS_ERR_EXPECTED_ASSIGN = 13;
constexpr int EVS_ERR_EXPECTED_STATEMENT = 17;
constexpr int EVS_ERR_SYMBOL = 43;

// Longest line and token text, in bytes.
constexpr int EVS_MAX_LINE = 29999;
constexpr int EVS_TEXT_BUFFER = 30000;
// Brackets open at once, at most.
constexpr int EVS_MAX_DEPTH = 15;

struct EvScanToken {
    int code;
    int length;          // bytes of text or payload in the buffer
    int error;           // expression error code, 0 when none
    int error_offset;    // from the token's start
    int error_length;
};

// One token at *cursor (the text ends with a NUL): fills `text` (at least
// EVS_TEXT_BUFFER + 410 bytes) and moves the cursor past the token.  The
// characters are the decimal point and list separator (0: the locale's).
int evscan_next_token(NodeId icon, const char** cursor, char* text, EvScanToken* token, char decimal,
                      char list_sep);

// 2 when the text starts with "--", else 0.
int evscan_is_comment(const char* text);

struct EvScanResult {
    std::vector<uint8_t> stream;      // the records and the closing 0
    std::vector<uint32_t> offsets;    // stream offset of each record
    std::vector<uint32_t> sources;    // source offset of each record
    int error_pos = 0;                // bytes into the source
    int error_len = 0;
};

// The whole text to a stream: 0, or an expression error code with the
// error's place in the source.
int evscan_tokenize(NodeId icon, const char* text, int statement_mode, char decimal, char list_sep,
                    EvScanResult* out);

// 1 when the icon's compiled block under `attribute` holds more than one
// string literal (blanks and comments aside); 0 when it is a single string
// literal, empty, missing or damaged.
int evscan_item_is_expression(NodeId icon, uint16_t attribute);

// The text as the compiler reads it: in Japanese double-byte mode, full-
// width letters, digits and punctuation outside string literals and
// comments become their single-byte forms (every character stays one
// character, so character positions are unchanged); otherwise the text.
std::string evscan_fold_width(const char* text);

// Where a token of the stream lies in the source text it was scanned from:
// *position gives the record's offset in the stream and receives the byte
// offset of its text in the source, *length that text's length.  A record
// not found (the end of the stream) gives the whole text.  0, or -1 when
// the stream is damaged.
int ev_error_position(NodeId icon, const char* text, const uint8_t* stream, uint32_t stream_length, int* position,
                      int* length);
