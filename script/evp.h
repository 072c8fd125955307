// The expression compiler: author text to a compiled block (evblk.h).
#pragma once
#include <cstdint>

#include "shell/mem.h"
#include "store/nd.h"

// Expression error codes of the parser.
constexpr int EVP_ERR_TOO_LONG = 1;
constexpr int EVP_ERR_SYNTAX = 5;
constexpr int EVP_ERR_TEST_ARGS = 7;
constexpr int EVP_ERR_RPAREN = 8;
constexpr int EVP_ERR_LPAREN = 9;
constexpr int EVP_ERR_MEMORY = 11;
constexpr int EVP_ERR_OPERAND = 14;
constexpr int EVP_ERR_TOO_MANY = 15;
constexpr int EVP_ERR_NOT_VARIABLE = 16;
constexpr int EVP_ERR_EXPRESSION = 19;
constexpr int EVP_ERR_TOO_FEW = 29;
constexpr int EVP_ERR_CALC_FUNCTION = 30;
constexpr int EVP_ERR_NOT_STATEMENT = 33;
constexpr int EVP_ERR_END_NOT_IF = 34;
constexpr int EVP_ERR_THEN = 35;
constexpr int EVP_ERR_END = 36;
constexpr int EVP_ERR_LOOP_NEWLINE = 37;
constexpr int EVP_ERR_LOOP_HEAD = 38;
constexpr int EVP_ERR_END_NOT_REPEAT = 39;
constexpr int EVP_ERR_WITH_HEAD = 40;
constexpr int EVP_ERR_OUTSIDE_LOOP = 41;
constexpr int EVP_ERR_NO_USER_FUNCTION = 42;
constexpr int EVP_ERR_LIST = 44;
constexpr int EVP_ERR_BRACKET = 45;
constexpr int EVP_ERR_SUBSCRIPT = 46;
constexpr int EVP_ERR_CALC_VARIABLE = 56;

// Compiles the text.  On success (0) *block is a new movable block owned by
// the caller and *size its size; on failure *block is 0 and the error's
// place is given in the text (in characters in double-byte mode).
// statement_mode: a statement list (Calculation code) rather than one
// expression.  decimal, list_sep: 0 for the locale's characters.
int evp_compile(NodeId icon, const char* text, MemHandle* block, int32_t* size, int statement_mode,
                char decimal, char list_sep, int* error_pos, int* error_len);

// While set, functions and variables reserved for Calculation icons are
// accepted.  Returns the previous flag.
int evp_set_calc_context(int flag);
