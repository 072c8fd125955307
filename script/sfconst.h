// The symbols that the authoring and icon functions compare their symbol
// arguments with, interned once as the function table is built.
#pragma once
#include <cstdint>

enum SfConst : int {
    SFCONST_BEFORE, SFCONST_AFTER, SFCONST_BEFORE_FIRST_CHILD, SFCONST_AFTER_LAST_CHILD, SFCONST_DISPLAY,
    SFCONST_RESPONSE, SFCONST_PROPERTY, SFCONST_MAP, SFCONST_ABORT_RETRY_IGNORE, SFCONST_OK, SFCONST_OK_CANCEL,
    SFCONST_RETRY_CANCEL, SFCONST_YES_NO, SFCONST_YES_NO_CANCEL, SFCONST_EXCLAMATION, SFCONST_WARNING,
    SFCONST_INFORMATION, SFCONST_ASTERISK, SFCONST_QUESTION, SFCONST_STOP, SFCONST_ERROR, SFCONST_HAND,
    SFCONST_APPLICATION_MODAL, SFCONST_SYSTEM_MODAL, SFCONST_TASK_MODAL,
    SFCONST_COUNT
};

// Interns the names (strings 67-72 and 87-105) in the symbol dictionary;
// a name that cannot be loaded keeps symbol 0.
void sfconst_init_symbols();
// The symbol of a constant, 0 when it was not interned.
uint32_t sfconst_symbol(SfConst c);
// 1 when `symbol` is the constant's (never for symbol 0).
int sfconst_is(uint32_t symbol, SfConst c);
