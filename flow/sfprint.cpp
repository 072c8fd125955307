// PrintScreen (see sfprint.h).
#include "flow/sfprint.h"

#include "flow/exk.h"
#include "flow/exwind.h"
#include "hostlink/inet.h"
#include "present/prn.h"
#include "script/evsf.h"
#include "shell/msg.h"

namespace {

// Guards printing with tests in a fixed order, so prn_setup is not reached in trust mode 1 or
// while suspended.
constexpr int kAlertUntrusted = 240, kVariantPrintScreen = 14;

int32_t sf_print_screen(int, ScriptValue*) {
    if (inet_get_trust_mode() == 1) {
        msg_alert(kAlertUntrusted, int32_t{kVariantPrintScreen});
        return 0;
    }
    if (exk_get_suspended() || !prn_setup()) return 0;
    // Pending changes must be painted first, or the print would lack them.
    exwind_flush_display();
    prn_print_screen(0);
    return 0;
}

}  // namespace

void sfprint_register() {
    SfHandler h;
    h.integer = sf_print_screen;
    evsf_set_handler(SF_PRINT_SCREEN, h);
}
