// Seeds of the Sprite-state target: states saved by real runs over the
// same piece (nothing shown, both sprites shown, after clicks and changed
// asset properties, one sprite erased), in the target's layout, with the
// first or second object's saved block.
#include <string>

#include "seedfile.h"
#include "script/ev.h"
#include "shell/symd.h"
#include "sprite_state.h"

namespace {

void write(const std::string& dir, int n, int object) {
    sprfuzz::paint();
    sprfuzz::Input in;
    if (sprfuzz::send(EXOP_SAVE, in.state)) return;
    for (int r = 0; r < sprfuzz::RECORDS; ++r) in.records[r] = sprfuzz::record_bytes(mem_get_u16(in.state + 2 * r));
    in.block = sprfuzz::save_object(object);
    in.flags = object ? sprfuzz::BLOCK_SECOND : 0;
    seed_write(dir, n, sprfuzz::encode(in));
}

void click(int k, int x, int y) {
    DisplayMessage m;
    m.x = x;
    m.y = y;
    sprfuzz::dispatch(k, 4, &m);
}

void set_count(int k, int32_t count) {
    AssetNode* node = nullptr;
    if (ixasset_get_node(sprfuzz::sprite(k), 0, &node) != VEA_OK) return;
    ScriptValue v;
    ev_value_set_int(count, &v);
    xasset_set_prop(&node->base, symd_string_to_symbol("count", 0), &v);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : ".";
    if (!sprfuzz::open_world()) return 1;
    write(dir, 1, 0);
    sprfuzz::show_sprites();
    write(dir, 2, 0);
    click(0, 10, 10);
    click(1, 20, 20);
    click(1, 20, 20);
    set_count(0, 5);
    set_count(1, 9);
    for (int k = 0; k < sprfuzz::kSprites; ++k) sprfuzz::dispatch(k, 15, nullptr);
    write(dir, 3, 0);
    write(dir, 4, 1);
    exobj_erase(sprfuzz::sprite(0), 0);
    write(dir, 5, 1);
    sprfuzz::close_world();
    return 0;
}
