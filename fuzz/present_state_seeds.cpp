// Seeds of the presentation-state target: states saved by real runs over
// the same piece (fresh, with the demo's graphics shown, with the focus on
// one of them, after an erase), in the target's layout.
#include <string>

#include "present_state.h"
#include "seedfile.h"

namespace {

std::vector<uint8_t> record_bytes(uint16_t number) {
    std::vector<uint8_t> out;
    MemHandle b = number ? exrec_load_record(number) : 0;
    int32_t n = exrec_record_size(number);
    if (b && n > 0) {
        const auto* p = static_cast<const uint8_t*>(mem_lock(b));
        out.assign(p, p + n);
        mem_unlock(b);
    }
    if (b) exrec_release_record(number);
    return out;
}

void write(const std::string& dir, int n) {
    presfuzz::paint();
    presfuzz::Input in;
    if (presfuzz::send(EXOP_SAVE, in.state, EXWIND_STATE_SIZE)) return;
    for (int r = 0; r < presfuzz::RECORDS; ++r) in.records[r] = record_bytes(mem_get_u16(in.state + 2 * r));
    seed_write(dir, n, presfuzz::encode(in));
}

NodeId id(int n) { return nd_make_id(OPEN_PIECE_SLOT, static_cast<uint16_t>(n)); }

}  // namespace

int main(int argc, char** argv) {
    std::string dir = argc > 1 ? argv[1] : ".";
    if (!presfuzz::open_world()) return 1;
    write(dir, 1);
    for (uint16_t n = 0; n < presfuzz::kDisplays; ++n) exdisp_show_icon(id(presfuzz::kFirstDisplay + n), 0);
    write(dir, 2);
    exwind_set_focus(id(21), 0);
    write(dir, 3);
    exobj_erase(id(20), 0);
    exobj_erase(id(22), 0);
    write(dir, 4);
    presfuzz::close_world();
    return 0;
}
