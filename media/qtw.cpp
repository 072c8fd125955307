/*
 * Keeps no state, so the calls need no pairing or order.
 */
#include "media/qtw.h"

int qtw_initialize(int32_t* out) {
    if (out) *out = 0;
    return 0;
}

void qtw_terminate() {}
