// Dropping all window-system state at once: for tests between cases, and
// for a forked child that must not touch its parent's windows and sockets.
#include "platform/win/state.h"

namespace pf {

void win_reset() {
    wnd_reset();
    tmr_reset();
    q_reset();
    fcs_reset();
    inp_reset();
    cmp_reset();
    pos_reset_metrics();
    cls_reset();
    shm_reset();
    atom_reset();
    watch_reset();
    ipc_reset();
    guard_reset();
}

void win_drop_forked() {
    wnd_reset();
    tmr_reset();
    q_reset();
    fcs_reset();
    inp_reset();
    cmp_reset();
    watch_reset();
    ipc_reset();
}

}  // namespace pf
