// The final tracking report, as the run ends: the score, the time of this
// session and the logged-out flag, each when the piece's root asks for it.
#include "script/cmiint.h"
#include "script/exvars.h"
#include "script/svid.h"
#include "shell/clk.h"
#include "store/experm.h"
#include "store/open.h"

namespace {

constexpr uint32_t PROP_REPORT_SCORE = 0x20A0001;
constexpr uint32_t PROP_REPORT_TIME = 0x20B0780;
constexpr uint32_t PROP_REPORT_LOGGED_OUT = 0x20B0520;

// TotalScore as the scoring module (or the value stored) gives it, cut
// toward zero; NaN, infinities and values beyond 64 bits give 0.
int32_t total_score(NodeId root) {
    ScriptValue lent, v;
    exvar_get_value(root, SVID_TotalScore, 0, &lent);
    if (ev_value_copy(&v, &lent) == EV_ERR_NO_MEMORY) return 0;
    ev_value_convert(&v, EV_REAL);
    ev_value_convert(&v, EV_INT);
    int32_t score = ev_get_int(&v);
    ev_value_free(&v);
    return score;
}

}  // namespace

void cmi_final_report() {
    int slot = open_current_slot();
    NodeId root = slot ? nd_get_root(slot) : 0;
    if (root && nd_get_prop(root, PROP_REPORT_SCORE)) cmi_send_int(CMI_SetScore, total_score(root));
    if (root && nd_get_prop(root, PROP_REPORT_TIME)) {
        // Unsigned: a tick count that wrapped since the start still gives
        // the time elapsed.
        uint32_t elapsed = clk_get_ticks() - experm_get_record().start_tick;
        cmi_send_int(CMI_SetTime, static_cast<int32_t>(elapsed / 1000));
    }
    if (root && nd_get_prop(root, PROP_REPORT_LOGGED_OUT)) cmi_send(CMI_SetLoggedOut);
    cmi_drop_lists();
}
