// The kernel's saved state from outside: a testkit piece whose kernel
// (module 1) and deferred-operation (module 20) blocks and records come
// from the input.  Both are restored, the run resumes and steps at most
// 10,000 times, and both are saved and deleted again.  A block the kernel
// refuses starts the run afresh, as opening a piece does.
#include <cstdlib>

#include "kernel_state.h"

namespace {

using kernfuzz::Input;

uint16_t make_record(const std::vector<uint8_t>& bytes) {
    uint16_t number = exrec_new_record();
    if (number && !bytes.empty()) {
        MemHandle block = mem_alloc_copy(bytes.data(), static_cast<int32_t>(bytes.size()));
        if (block) exrec_store_record(number, block, static_cast<int32_t>(bytes.size()));
        exrec_release_record(number);
    }
    return number;
}

void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::atexit(kernfuzz::close_world);
    return kernfuzz::open_world() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in = kernfuzz::decode(data, size);
    // The previous input's kernel and queue leave the record file.
    kernfuzz::send(exk_state, EXOP_DELETE);
    kernfuzz::send(exq_state, EXOP_DELETE);
    uint16_t made[3] = {make_record(in.frames), make_record(in.log), make_record(in.ops)};
    if (!(in.keep & 1)) put16(in.kernel + 34, made[0]);
    if (!(in.keep & 2)) put16(in.kernel + 28, made[1]);
    if (!(in.keep & 4)) put16(in.queue + 16, made[2]);
    if (kernfuzz::send(exk_state, EXOP_RESTORE, in.kernel, EXK_STATE_SIZE)) {
        uint8_t scratch[EXK_STATE_SIZE];
        kernfuzz::send(exk_state, EXOP_INIT, scratch);
    }
    if (kernfuzz::send(exq_state, EXOP_RESTORE, in.queue, EXQ_STATE_SIZE)) {
        uint8_t scratch[EXQ_STATE_SIZE];
        kernfuzz::send(exq_state, EXOP_INIT, scratch);
    }
    exk_set_suspended_flag(0);
    for (int i = 0; i < 10000 && !exk_step(); ++i) {
    }
    uint8_t saved_kernel[EXK_STATE_SIZE], saved_queue[EXQ_STATE_SIZE];
    kernfuzz::send(exk_state, EXOP_SAVE, saved_kernel, EXK_STATE_SIZE);
    kernfuzz::send(exq_state, EXOP_SAVE, saved_queue, EXQ_STATE_SIZE);
    kernfuzz::send(exk_state, EXOP_DELETE);
    kernfuzz::send(exq_state, EXOP_DELETE);
    for (uint16_t n : made)
        if (n) exrec_delete_record(n);
    return 0;
}
