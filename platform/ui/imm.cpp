// The input method switch (see imm.h).
#include "platform/ui/imm.h"

#include "platform/backend/backend.h"

namespace pf {
namespace {
BOOL g_on = TRUE;
}

BOOL WINNLSEnableIME(HWND, BOOL enable) {
    const BOOL was = g_on;
    g_on = enable ? TRUE : FALSE;
    backend().set_text_input(g_on != FALSE);
    return was;
}

BOOL imm_text_input_on() { return g_on; }

void imm_reset() { g_on = TRUE; }

}  // namespace pf
