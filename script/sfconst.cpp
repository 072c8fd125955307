// The symbol constants of the authoring and icon functions.
#include "script/sfconst.h"

#include "shell/str.h"
#include "shell/symd.h"

namespace {

uint32_t g_symbols[SFCONST_COUNT];

// The string of each constant: the first six follow one another from 67,
// the rest from 87.
int string_of(int c) { return c <= SFCONST_RESPONSE ? 67 + c : 87 + (c - SFCONST_PROPERTY); }

}  // namespace

void sfconst_init_symbols() {
    for (int c = 0; c < SFCONST_COUNT; ++c) {
        char name[64];
        g_symbols[c] = 0;
        if (str_load(name, sizeof name, string_of(c), 0) > 0) g_symbols[c] = symd_string_to_symbol(name, 1);
    }
}

uint32_t sfconst_symbol(SfConst c) { return c >= 0 && c < SFCONST_COUNT ? g_symbols[c] : 0; }

int sfconst_is(uint32_t symbol, SfConst c) { return symbol != 0 && symbol == sfconst_symbol(c) ? 1 : 0; }
