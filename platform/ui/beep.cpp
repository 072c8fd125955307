#include "platform/ui/beep.h"

#include "platform/backend/backend.h"

namespace pf {
namespace {
UINT g_last_beep = 0xFFFFFFFFu;
}  // namespace

BOOL MessageBeep(UINT type) {
    g_last_beep = type;
    backend().beep(type);
    return TRUE;
}

UINT ui_last_beep() { return g_last_beep; }

}  // namespace pf
