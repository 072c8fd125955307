// The compiled form of author code: one self-contained block, stored in
// pieces as icon attributes, so its layout is a file format (little-endian):
//
//   0  u16  total size in bytes (at most 65488)
//   2  u16  code start, in units of 4 bytes
//   4  u16  token-stream offset (0: no stream; the code runs to the end)
//   6       constants, unaligned, in the order the compiler made them
//           zero bytes up to a multiple of 4
//   code    instructions {i16 opcode, i16 operand}, the last one {0, 0}
//   tokens  the scanner's token stream, ending with token 0
//
// Constant operands are byte offsets from the block's start; jump operands
// are instruction numbers from the code start.  Blocks come from pieces, so
// every block is validated once before it runs.
#pragma once
#include <cstdint>

constexpr int EVB_HEADER_SIZE = 6;
constexpr int EVB_MAX_SIZE = 65488;

// Opcodes of the interpreter.
enum EvOpcode : int16_t {
    OP_END = 0, OP_REAL = 1, OP_STRING = 2, OP_SHORT = 3, OP_LONG = 7, OP_VAR = 8, OP_VARREF = 9,
    OP_ASSIGN_VAR = 10, OP_UNARY = 11, OP_ARITH = 12, OP_COMPARE = 13, OP_CALL = 14,
    OP_DROP_UNDER = 15, OP_AND = 16, OP_OR = 17, OP_JUMP_FALSE = 18, OP_JUMP = 19, OP_POP = 20,
    OP_ICON_VAR = 21, OP_STRING_MAP = 22, OP_STRING_XLAT = 23, OP_SYMBOL = 24, OP_NEW_LIST = 25,
    OP_NEW_PROPLIST = 26, OP_APPEND = 27, OP_ADD_PROP = 28, OP_ELEMENT = 29, OP_SET_ELEMENT = 30,
    OP_ICON_VARREF = 31, OP_ASSIGN = 32, OP_STEP_IN = 33, OP_STEP_IN_ELEMENT = 34, OP_DUP = 35,
};
constexpr int OP_LAST = 35;

// The header fields of a block, read without trusting them.
struct EvBlockView {
    const uint8_t* data;
    uint32_t size;         // total size from the header
    uint32_t code_start;   // in bytes
    uint32_t code_end;     // in bytes
    uint32_t tokens;       // token-stream offset, 0 when none
};

// 0 with the view filled, -1 when the block is damaged: header sizes,
// the code area, every constant's offset and size (strings ended within the
// constants), jump targets inside the code, a final {0, 0}, a token stream
// that ends within the block.  `avail` is the bytes the caller holds.
int ev_validate_block(const uint8_t* block, uint32_t avail, EvBlockView* view);

// Byte-order conversion between our order and the other one: to_native 1
// reads a block of the other order.  0, or 5000 when the block cannot be
// walked (it is then left unchanged).
int ev_swap_block(uint8_t* block, uint32_t avail, int to_native);
// Joins the stored-record converters as the converter of compiled
// expressions (attributes 1000-2999).
void ev_swap_install();

// Calls the callback with every variable reference (kind 0, 6 bytes) and
// every FunctionId (kind 1, 2 bytes) of the instructions; it may change
// them, or refuse (0).  When any changed, the token stream gets the same
// treatment so that the shown text stays in step.  1, or 0 when refused or
// the block is damaged (the block is then unchanged).
using EvRebindFn = int (*)(int kind, uint8_t* ref, void* user);
int ev_rebind_refs(uint8_t* block, uint32_t avail, EvRebindFn callback, void* user, int* changed);
