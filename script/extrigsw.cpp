// Event triggers: the byte-order converter of trigger attributes (tags
// 3000-4999) and the module's start function.
//
// An attribute is {u32 unused, u32 period, u32 mask} and 10-byte entries
// {u16 code, u32 first, u32 second}.  The first word of a key event (codes
// 8 and 9) is a key code of the platform that wrote the piece, so it is
// translated between the two platforms' key tables as well.
#include "script/exeval.h"
#include "script/exstate.h"
#include "script/extask.h"
#include "script/extrig.h"
#include "shell/key.h"
#include "store/swap.h"

namespace {

void reverse_u32(uint8_t* p) { mem_put_u32(p, swap_reverse_u32(mem_get_u32(p))); }

// Key words: the other platform's codes when written, ours when read.
void translate_key(uint8_t* p, int direction) {
    uint32_t key = mem_get_u32(p);
    key = direction == SWAP_FROM_OTHER ? key_convert_platform(key, kKeyPlatformMac, kKeyPlatformWindows)
                                       : key_convert_platform(key, kKeyPlatformWindows, kKeyPlatformMac);
    mem_put_u32(p, key);
}

void convert_entry(uint8_t* e, int direction) {
    // The code is read in our order: after reversing when reading, before
    // when writing.
    uint16_t code = mem_get_u16(e);
    if (direction == SWAP_FROM_OTHER) code = swap_reverse_u16(code);
    bool key = code == EXTRIG_EVENT_KEY || code == EXTRIG_EVENT_KEY_DOWN;
    if (key && direction != SWAP_FROM_OTHER) translate_key(e + 2, direction);
    mem_put_u16(e, swap_reverse_u16(mem_get_u16(e)));
    reverse_u32(e + 2);
    reverse_u32(e + 6);
    if (key && direction == SWAP_FROM_OTHER) translate_key(e + 2, direction);
}

int converter(uint16_t, uint8_t* data, int32_t length, int direction) {
    return extrig_swap_attribute(data, length, direction);
}

}  // namespace

int extrig_swap_attribute(uint8_t* data, int32_t length, int direction) {
    if (!data || length < EXTRIG_ATTR_HEADER || (length - EXTRIG_ATTR_HEADER) % EXTRIG_ENTRY_SIZE)
        return SWAP_ERR_DAMAGED;
    for (int i = 0; i < 3; ++i) reverse_u32(data + 4 * i);
    for (int32_t at = EXTRIG_ATTR_HEADER; at < length; at += EXTRIG_ENTRY_SIZE) convert_entry(data + at, direction);
    return 0;
}

void extrig_swap_install() { swap_set_external(SWAP_EXT_TRIGGER, converter); }

int extrig_register() {
    extrig_swap_install();
    extask_set_handler(EXTASK_TRIGGER, extrig_task_evaluate);
    exeval_set_trigger_pass(extrig_run_marked);
    return ex_register_module(EXMOD_TRIGGERS, extrig_module_state);
}
