// Hook and service records compose: installing a record sets the hooks it
// names and keeps every other one, so each subsystem fills its own slots.
#pragma once

// Sets `slot` to `hook` when the installer names one; a null hook keeps
// what is there.
template <typename F>
void hook_take(F& slot, F hook) {
    if (hook) slot = hook;
}
