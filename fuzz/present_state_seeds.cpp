// Seeds of the presentation-state target: states saved by real runs over
// the same piece (fresh, with the demo's graphics shown, with the focus on
// one of them, after an erase), in the target's layout.
#include <string>

#include "present_state.h"
#include "present/gfx.h"
#include "present/grpobj.h"
#include "present/shapeobj.h"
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

// A group holding a filled rectangle put straight on the list, whose
// members are saved as attached data.
void add_group() {
    DrawAttributes a;
    gfx_init_draw_attrs(&a);
    uint8_t shape[SHAPE_RECORD_SIZE];
    shapeobj_init_rect(shape, DOBJ_HANDLER_RECT, a, Rect{5, 5, 40, 30}, DOBJ_DRAWS);
    DisplayList members{};
    if (!dml_init(&members)) return;
    dml_append_copy(&members, shape);
    uint8_t group[GRP_RECORD_SIZE];
    grpobj_init(group, Rect{5, 5, 40, 30}, DOBJ_DRAWS);
    grpobj_set_members(group, members);
    dml_append_copy(exobj_display_list(), group);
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
    add_group();
    write(dir, 5);
    presfuzz::close_world();
    return 0;
}
