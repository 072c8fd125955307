// Seeds of the kernel-state target: states saved by real runs over the
// same piece (fresh, in mid-flow, inside a call, inside a Framework's
// entry pane with a jump half done, with an icon log), in the target's
// layout.
#include <cstdio>
#include <string>

#include "kernel_state.h"

namespace {

std::vector<uint8_t> record_bytes(uint16_t number) {
    std::vector<uint8_t> out;
    if (!number) return out;
    MemHandle b = exrec_load_record(number);
    int32_t n = exrec_record_size(number);
    if (b && n > 0) {
        const auto* p = static_cast<const uint8_t*>(mem_lock(b));
        out.assign(p, p + n);
        mem_unlock(b);
    }
    if (b) exrec_release_record(number);
    return out;
}

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void write(const std::string& dir, const std::string& name) {
    kernfuzz::Input in;
    kernfuzz::send(exk_state, EXOP_SAVE, in.kernel, EXK_STATE_SIZE);
    kernfuzz::send(exq_state, EXOP_SAVE, in.queue, EXQ_STATE_SIZE);
    in.frames = record_bytes(u16(in.kernel + 34));
    in.log = record_bytes(u16(in.kernel + 28));
    in.ops = record_bytes(u16(in.queue + 16));
    std::vector<uint8_t> bytes = kernfuzz::encode(in);
    if (std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

void steps(int n) {
    for (int i = 0; i < n; ++i) exk_step();
}

NodeId id(uint16_t n) { return nd_make_id(OPEN_PIECE_SLOT, n); }

}  // namespace

int main(int argc, char** argv) {
    std::string dir = argc > 1 ? argv[1] : ".";
    if (!kernfuzz::open_world()) return 1;
    write(dir, "fresh");
    steps(4);
    write(dir, "midflow");
    exk_set_icon_log_size(20);
    steps(3);
    write(dir, "logged");
    exk_call_icon(id(12), 1);
    steps(2);
    write(dir, "called");
    exk_jump_to_icon(id(16), 0);
    write(dir, "entry-pane");
    steps(2000);
    write(dir, "stopped");
    kernfuzz::close_world();
    return 0;
}
