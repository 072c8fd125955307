// The kernel's start: modules 1 and 20 join the module-state table, the
// kernel answers for its system variables, and it takes the hooks of the
// flow modules built beside it.
#include "flow/exkint.h"
#include "flow/exq.h"
#include "script/exstate.h"
#include "script/svown.h"

const SysvarOwner* exk_sysvar_owner();
void exk_connect_flow();

void exk_register() {
    ex_register_module(EXMOD_KERNEL, exk_state);
    ex_register_module(EXMOD_DEFERRED, exq_state);
    sysvar_add_owner(exk_sysvar_owner());
    exk_connect_flow();
}
