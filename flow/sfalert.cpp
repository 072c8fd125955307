// Refusal alerts of system functions, seen on screen and in the step trace.
#include "flow/sfalert.h"

#include <cstdio>

#include "flow/exkint.h"
#include "script/evsf.h"
#include "shell/msg.h"

void sfalert_show(int number, int variant) {
    if (exk_trace_on()) {
        char what[48];
        std::snprintf(what, sizeof what, "alert %d variant", number);
        exk_trace_note(what, evsf_calling_icon(), variant);
    }
    msg_alert(number, variant);
}
