// The interpreter's decoded form of a validated block: one entry per
// stored instruction, in the same order, so that jump operands stay
// instruction numbers.  Operands are read once (constants resolved to
// addresses, variable references and numbers unpacked), and an entry that
// starts a common run of instructions carries a fused handler that does the
// whole run at once on plain values.  Because every entry also stands on its
// own, a jump into the middle of such a run lands on ordinary code.
//
// Decoded programs are kept in a small cache keyed by the block's address
// and bytes, so a block run again is neither validated nor decoded again.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "script/evblk.h"
#include "script/evtok.h"

// Handlers: one per opcode kind the machine runs itself, then the fused
// runs.  EVD_GENERIC hands the instruction to the general opcode code.
enum EvdKind : uint8_t {
    EVD_END, EVD_GENERIC, EVD_SHORT, EVD_LONG, EVD_REAL, EVD_STRING, EVD_VAR, EVD_VARREF,
    EVD_ARITH, EVD_COMPARE, EVD_JUMP, EVD_JUMP_FALSE, EVD_POP, EVD_DROP_UNDER, EVD_DUP, EVD_ASSIGN, EVD_CALL,
    // Fused runs (the instructions they stand for):
    EVD_CMP_JF,       // {13 op} {15} {18 x}
    EVD_CMPK_JF,      // {3 k} {13 op} {15} {18 x}
    EVD_ARITH_K,      // {3 k} {12 op}
    EVD_VAR_ARITH,    // {8 v} {12 op}
    EVD_ASSIGN_POP,   // {32} {20}
    EVD_FOR_STEP,     // {35 1} {35 -1} {3 1} {12 5 or 6} {32}
    EVD_VAR_INDEX,    // {8 list} {8 i} {29}
    EVD_VAR_CONCAT,   // {8 v} {2 text} {12 35}
    EVD_SET_ELEMENT_POP,   // {30} {20}
    EVD_VARREF_VAR,   // {9 v} {8 w}
    EVD_VAR_ARITH_K,  // {8 v} {3 k} {12 op}
    EVD_FOR_STEP_K,   // the for step, then {3 k} {13 op} {15} {18 x}
    EVD_ASSIGN_POP_JUMP,   // {32} {20} {19 x}
    EVD_APPEND_POP,   // {9 v} {8 v} {2 text} {12 35} {32} {20}
    EVD_STATEMENT,    // a whole statement in register form (EvdStatement)
    EVD_COUNTED_LOOP, // EVD_FOR_STEP_K whose body is one EVD_STATEMENT that jumps back to it
    EVD_KIND_COUNT
};

struct EvdInstr {
    uint8_t kind;       // the handler, fused when a run starts here
    uint8_t base;       // the handler of this instruction alone
    int16_t op;         // the stored opcode
    int16_t operand;    // the stored operand
    int16_t statement;  // EVD_STATEMENT: its index in the program's statements
    union {
        const uint8_t* constant;   // constant operands: the address in the block
        double real;               // opcode 1
        int32_t value;             // opcode 7
        EvVarRef ref;              // variable references
    };
};

// The register form of one statement on integers: an assignment
// {9 v} expression {32} {20}, an element assignment {9 v} index value {30}
// {20}, or ArraySet(index, value) {14} {20}, each optionally followed by a
// jump.  The expression's instructions become register operations whose
// operands name a register (the stack position the value would have had),
// a constant, or a variable of the running icon read where it is used.
// Register i stands for the i-th value the statement pushes after any
// variable reference.  Reads have no effect, so when an operand is no
// integer, an element or array slot holds none, or arithmetic leaves 32
// bits, the statement runs instruction by instruction from its start.
constexpr int EVD_REGISTERS = 8;

// User variables (ids 1-8192) and run-time variables (12289-16383) hold
// what was assigned; system variables (8193-12288) are made when read, so
// reading them may change others.
inline bool evd_kept_variable(uint16_t id) { return (id >= 1 && id <= 8192) || (id >= 12289 && id <= 16383); }

constexpr int EVD_REGISTER_OPS = 12;

enum EvdOperandKind : uint8_t { EVD_IN_REGISTER, EVD_CONSTANT, EVD_VARIABLE };
struct EvdOperand {
    uint8_t kind;
    int32_t value;      // register, constant, or variable id
};

enum EvdRegisterOp : uint8_t {
    EVD_R_ARITH,        // dst := a op b (op * + -)
    EVD_R_RELATION,     // dst := a op b ? 1 : 0
    EVD_R_ELEMENT,      // dst := element b of the linear list in variable a
    EVD_R_ARRAY_GET,    // dst := ArrayGet(a)
};
struct EvdRegisterOpcode {
    uint8_t code;       // EvdRegisterOp
    uint8_t dst;
    int16_t op;         // the token of an arithmetic or relation
    EvdOperand a, b;
};

enum EvdStatementEnd : uint8_t { EVD_END_ASSIGN, EVD_END_SET_ELEMENT, EVD_END_ARRAY_SET };
struct EvdStatement {
    uint8_t end;        // EvdStatementEnd
    uint8_t count;      // register operations
    uint8_t room;       // stack slots the instructions would use
    bool jumps;         // a jump follows the statement's pop
    uint16_t variable;  // the variable assigned, or whose list is set
    uint16_t array_set; // the function id of ArraySet
    int32_t length;     // stored instructions it stands for (the jump included)
    int32_t target;     // the jump's target
    EvdOperand a, b;    // the value assigned; or the index and the value
    EvdRegisterOpcode ops[EVD_REGISTER_OPS];
    mutable uint8_t misses; // runs that fell back; past a few it is no longer tried
};

// The statement starting at instruction i when the register form covers
// it (evreg.cpp).
bool evd_translate_statement(const std::vector<EvdInstr>& code, size_t i, EvdStatement* out);

struct EvdProgram {
    std::vector<uint8_t> bytes;   // the block as validated (the cache's key)
    const uint8_t* data = nullptr;
    EvBlockView view{};
    std::vector<EvdInstr> code;
    std::vector<EvdStatement> statements;
    int in_use = 0;               // runs now executing it (never evicted then)
    bool cached = false;
    bool fused = false;           // decoded with fused runs (and the read cache) on
    // Per instruction, what a variable read may lend to the call that
    // follows (worked out by the run when first needed; kEvdLendUnknown
    // until then), valid while the function table's generation is `lends_for`.
    mutable std::vector<uint8_t> lends;
    mutable uint32_t lends_for = 0;
};
constexpr uint8_t kEvdLendUnknown = 0xFF;

// The decoded program of a block (validating it first when it is not
// cached), held for one run; null when the block is damaged.
EvdProgram* evd_acquire(const uint8_t* block, uint32_t avail);
void evd_release(EvdProgram* program);
// Empties the cache (programs in use stay until released).
void evd_flush();
// Fused runs and the run's cache of variable values on (1, the default) or
// off: with them off every entry runs alone and reads its variables from
// the store, which tests and the fuzz target use to check that both give
// the same results.  Empties the cache of programs.
void evd_set_fusing(int on);
// The reference path on (1) or off (0, the default): with it on every
// instruction goes to the general opcode code, as the interpreter runs
// without its decoded handlers, whatever the fusing; tests and the fuzz
// target compare it with the decoded form.  Empties the cache of programs.
void evd_set_reference(int on);
