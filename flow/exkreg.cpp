// The kernel's start: modules 1 and 20 join the module-state table and the
// kernel answers for its system variables.
#include "flow/exkint.h"
#include "flow/exq.h"
#include "flow/exstate.h"
#include "script/svown.h"

const SysvarOwner* exk_sysvar_owner();

void exk_register() {
    ex_register_module(EXMOD_KERNEL, exk_state);
    ex_register_module(EXMOD_DEFERRED, exq_state);
    sysvar_add_owner(exk_sysvar_owner());
}
