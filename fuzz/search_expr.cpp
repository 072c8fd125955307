// Boolean search expressions: the text after the first eight bytes is
// compiled, evaluated and its terms collected, with a term test that
// answers from the first eight bytes (a bit chosen by the term's place).
// Checked: the code ends in 0 and no code word points outside it, every
// term lies in the text, an error leaves only the end word, collecting
// gives the evaluation's answer, and each collected term held.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "flow/fnd.h"

namespace {

uint64_t g_bits = 0;

void check(bool ok) {
    if (!ok) std::abort();
}

int term_test(const char* text, int start, int length, SearchContext*, int quoted) {
    check(start >= 0 && length >= 0 && text);
    return static_cast<int>((g_bits >> ((start * 7 + length * 3 + quoted) & 63)) & 1);
}

// Walks the code as the evaluator may: every word it reads lies inside.
void check_code(const std::vector<int16_t>& code, size_t text_size) {
    check(!code.empty() && code.back() == FND_OP_END);
    size_t pc = 0;
    while (code[pc] != FND_OP_END) {
        switch (code[pc]) {
        case FND_OP_TERM:
            check(pc + 3 < code.size() - 1);
            check(code[pc + 1] >= 0 && code[pc + 2] >= 0);
            check(static_cast<size_t>(code[pc + 1]) + static_cast<size_t>(code[pc + 2]) <= text_size);
            pc += 4;
            break;
        case FND_OP_AND:
        case FND_OP_OR:
            check(pc + 1 < code.size() - 1 && code[pc + 1] >= 1);
            check(pc + 1 + static_cast<size_t>(code[pc + 1]) < code.size());
            pc += 2;
            break;
        case FND_OP_NOT:
        case FND_OP_NOT_OPEN:
            ++pc;
            break;
        default:
            check(false);
        }
        check(pc < code.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8 || size > 8 + 4096) return 0;
    g_bits = 0;
    for (int i = 0; i < 8; ++i) g_bits |= static_cast<uint64_t>(data[i]) << (8 * i);
    const std::string text(reinterpret_cast<const char*>(data + 8), size - 8);
    const char* t = text.c_str();   // cut at a NUL, as a search text is
    const size_t text_size = std::string(t).size();
    std::vector<int16_t> code;
    const int error = fnd_parse_expression(t, &code);
    check(error == 0 || error == FND_ERR_NO_RIGHT || error == FND_ERR_END || error == FND_ERR_NO_LEFT);
    check_code(code, text_size);
    if (error) {
        check(code.size() == 1);
        return 0;
    }
    const int value = fnd_eval_expression(t, code, term_test, term_test, nullptr);
    std::vector<FndTerm> terms;
    check(fnd_collect_terms(t, code, term_test, term_test, nullptr, &terms) == value);
    for (const FndTerm& term : terms) {
        check(term.start >= 0 && term.length >= 0);
        check(static_cast<size_t>(term.start) + static_cast<size_t>(term.length) <= text_size);
    }
    return 0;
}
