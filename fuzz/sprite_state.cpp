// Sprite icons' saved state from outside: the sprite module's state, its
// index and data records and the block a sprite object reads back, from
// the input.  The module's state is restored (damage restores nothing and
// the run goes on), both Sprite icons are shown, the block goes to one or
// both objects, the presentation is painted and stepped, and everything
// is saved.  What was saved must come back: restored into a fresh run and
// saved again, it gives the same records and the same object blocks.
#include <cstdlib>

#include "sprite_state.h"

namespace {

using sprfuzz::Input;
using sprfuzz::kSprites;
using sprfuzz::send;

uint16_t make_record(const std::vector<uint8_t>& bytes) {
    const uint16_t number = exrec_new_record();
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

// What one run saved: the module's records and each object's block.
struct Saved {
    uint8_t state[EXSPRITE_STATE_SIZE] = {};
    std::vector<uint8_t> index, data;
    std::vector<uint8_t> blocks[kSprites];
};

Saved save_all() {
    Saved s;
    if (send(EXOP_SAVE, s.state)) std::abort();   // a save never fails without records
    s.index = sprfuzz::record_bytes(mem_get_u16(s.state));
    s.data = sprfuzz::record_bytes(mem_get_u16(s.state + 2));
    for (int k = 0; k < kSprites; ++k) s.blocks[k] = sprfuzz::save_object(k);
    return s;
}

// Shows, paints, steps every object and paints again.
void run_shown() {
    sprfuzz::paint();
    for (int k = 0; k < kSprites; ++k) sprfuzz::dispatch(k, 15, nullptr);
    sprfuzz::paint();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // After the world is up, so that it closes before the statics it
    // brought to life are destroyed.
    const bool up = sprfuzz::open_world();
    std::atexit(sprfuzz::close_world);
    return up ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in = sprfuzz::decode(data, size);
    sprfuzz::clear_run();
    uint16_t made[sprfuzz::RECORDS];
    for (int r = 0; r < sprfuzz::RECORDS; ++r) {
        made[r] = make_record(in.records[r]);
        if (!(in.flags & (1 << r))) mem_put_u16(in.state + 2 * r, made[r]);
    }
    // A damaged state restores nothing and answers success: the run goes on.
    if (send(EXOP_RESTORE, in.state)) std::abort();
    // The module owns the records its state names (its save deletes them);
    // the input's others go now.
    for (uint16_t n : made)
        if (n && n != mem_get_u16(in.state) && n != mem_get_u16(in.state + 2)) exrec_delete_record(n);
    sprfuzz::show_sprites();
    for (int k = 0; k < kSprites; ++k) {
        const bool to_this = (in.flags & sprfuzz::BLOCK_BOTH) || ((in.flags & sprfuzz::BLOCK_SECOND) != 0) == (k == 1);
        if (to_this && !in.block.empty()) sprfuzz::restore_object(k, in.block);
    }
    run_shown();
    const Saved first = save_all();

    // A fresh run given back what was saved saves the same again.
    for (int k = 0; k < kSprites; ++k) exobj_erase(sprfuzz::sprite(k), 0);
    ixasset_clear_store();
    Saved back = first;
    if (send(EXOP_RESTORE, back.state)) std::abort();
    sprfuzz::show_sprites();
    for (int k = 0; k < kSprites; ++k)
        if (!first.blocks[k].empty()) sprfuzz::restore_object(k, first.blocks[k]);
    run_shown();
    const Saved second = save_all();
    if (second.index != first.index || second.data != first.data) std::abort();
    for (int k = 0; k < kSprites; ++k)
        if (!first.blocks[k].empty() && second.blocks[k] != first.blocks[k]) std::abort();
    sprfuzz::clear_run();
    return 0;
}
