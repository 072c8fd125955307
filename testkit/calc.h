// Author code for test pieces: user variables declared in a piece, and
// calculations compiled against them into the blocks icons store.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/icontree.h"

namespace tk {

// A user variable of the piece: ids 1, 2 ... in order, with an integer
// initial value.
struct PieceVariable {
    std::string name;
    int32_t initial = 0;
};

// Declares the variables in the piece's header (names and initial values).
void tk_add_variables(IconTree& tree, const std::vector<PieceVariable>& variables);

// Compiles author code with the variables as the piece's user variables:
// the block, or an empty vector when the code does not compile.  The
// function and variable tables are set up for the call when the caller
// has not done so.
std::vector<uint8_t> tk_compile(const std::string& code, const std::vector<PieceVariable>& variables,
                                int statement_mode = 1);

// A Calculation icon whose attached calculation is the compiled code.
TreeIcon& tk_add_calc(IconTree& tree, uint16_t number, uint16_t parent, const std::string& title,
                      const std::vector<uint8_t>& code, int list = 2);
// A Map icon.
TreeIcon& tk_add_map(IconTree& tree, uint16_t number, uint16_t parent, const std::string& title = "", int list = 2);

}  // namespace tk
