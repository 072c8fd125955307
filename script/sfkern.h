// What the system functions ask of the flow kernel, which is built above
// them: posting a call-back for the end of the kernel step, ending the
// piece, and taking the tracking report the kernel gives when a run ends.
// The kernel fills the record when it starts (exk_register); tests may
// install doubles.  A hook that is not set gives the answer of a run
// whose kernel has not started, as each comment says.
#pragma once
#include <cstdint>

using SfKernelCallback = void (*)(int32_t data);

struct SfKernelHooks {
    // Posts `callback(data)` to run after the kernel step: 1 when posted,
    // 0 when another request already waits (this one is dropped).  Unset:
    // 0, nothing is posted.
    int (*post_callback)(SfKernelCallback callback, int32_t data) = nullptr;
    // Ends the piece as the Quit function does (option 0-3, restart).
    // Unset: nothing happens.
    void (*quit)(int option, int restart) = nullptr;
    // Makes `report` the tracking report the kernel gives at the end of a
    // run.  Unset: the report is kept here and handed over once this hook
    // is installed.
    void (*set_final_report)(void (*report)()) = nullptr;
};

// Hooks that are set in `hooks` replace the current ones, null ones keep
// them; a null `hooks` clears them all.
void sfkern_set_hooks(const SfKernelHooks* hooks);
const SfKernelHooks& sfkern_hooks();

int sfkern_post_callback(SfKernelCallback callback, int32_t data);
void sfkern_quit(int option, int restart);
// Offers the tracking report: to the kernel now when it has installed its
// hook, else as soon as it does (the tracking functions may be installed
// before the kernel starts).
void sfkern_offer_final_report(void (*report)());
