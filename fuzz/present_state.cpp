// The presentation window's saved state from outside: the window state's
// block and its four records (presentation list, attached data, index,
// palette) from the input.  The state is restored (a refused one starts
// afresh, as a run does), the whole presentation is painted and saved; a
// save that succeeded must restore and paint again.  The run state is then
// closed and deleted.
#include <cstdlib>
#include <cstring>

#include "present_state.h"

namespace {

using presfuzz::Input;
using presfuzz::send;

uint16_t make_record(const std::vector<uint8_t>& bytes) {
    uint16_t number = exrec_new_record();
    if (!number) return 0;
    MemHandle block = mem_alloc(static_cast<int32_t>(bytes.size()), MEM_MOVEABLE);
    if (block && !bytes.empty()) {
        std::memcpy(mem_lock(block), bytes.data(), bytes.size());
        mem_unlock(block);
    }
    if (block && exrec_store_record(number, block, static_cast<int32_t>(bytes.size()))) mem_free(block);
    exrec_release_record(number);
    return number;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // After the world is up, so that it closes before the statics it
    // brought to life are destroyed.
    const bool up = presfuzz::open_world();
    std::atexit(presfuzz::close_world);
    return up ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in = presfuzz::decode(data, size);
    // The previous input's list and records go.
    send(EXOP_CLOSE);
    send(EXOP_DELETE);
    uint16_t made[presfuzz::RECORDS];
    for (int r = 0; r < presfuzz::RECORDS; ++r) {
        made[r] = make_record(in.records[r]);
        if (!(in.keep & (1 << r))) mem_put_u16(in.state + 2 * r, made[r]);
    }
    if (send(EXOP_RESTORE, in.state, EXWIND_STATE_SIZE)) {
        uint8_t scratch[EXWIND_STATE_SIZE];
        send(EXOP_INIT, scratch);
    }
    presfuzz::paint();
    uint8_t saved[EXWIND_STATE_SIZE];
    if (send(EXOP_SAVE, saved, EXWIND_STATE_SIZE) == 0) {
        // What was saved comes back: anything else is a save that reported
        // success for a state it cannot give back.
        send(EXOP_CLOSE);
        if (send(EXOP_RESTORE, saved, EXWIND_STATE_SIZE)) std::abort();
        presfuzz::paint();
    }
    send(EXOP_CLOSE);
    send(EXOP_DELETE);
    for (uint16_t n : made)
        if (n) exrec_delete_record(n);
    return 0;
}
