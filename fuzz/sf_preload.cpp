// Preload, NetPreload and Unload over a testkit piece made from the bytes:
// each group of six bytes adds an icon of any type under an earlier one,
// with a type part (content ids, library references), attributes 33, 35
// and 54, and links that may loop.  Every icon and -1 is walked with
// budgets of 0 and 64 MB on hook doubles.  The walks must end, a count
// may not exceed the icons, and every store object's users must come back
// to what they were.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "flow/sfpreload.h"
#include "piece_world.h"
#include "script/sfsvc.h"
#include "testkit/icontree.h"

namespace {

constexpr size_t kMaxIcons = 60;

uint16_t number_of(size_t i) { return static_cast<uint16_t>(i < 30 ? 2 + i : 256 + i); }

int draw_double(uint32_t, int64_t* allowance, int, NodeId) {
    if (*allowance < 100) return 4;
    *allowance -= 100;
    return 0;
}

// The piece: a root Map and up to kMaxIcons icons.
tk::IconTree tree_of(const uint8_t* data, size_t size, size_t* count) {
    tk::IconTree t;
    t.add(1, 6);
    size_t n = size / 6 < kMaxIcons ? size / 6 : kMaxIcons;
    std::vector<uint16_t> numbers{1};
    std::vector<uint8_t> kinds{6};
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* b = data + 6 * i;
        size_t p = b[1] % numbers.size();
        uint8_t kind = static_cast<uint8_t>(b[0] % 16);
        int list = kinds[p] == 12 ? 2 + b[2] % 3 : 2;
        tk::TreeIcon& icon = t.add(number_of(i), kind, numbers[p], list);
        icon.type_part = {b[3], b[4], b[5], b[3], b[4], b[5], 0, 0};
        if (b[2] & 0x10) icon.attrs.push_back({33, [](TkBytes& d) { d.u32(1); }});
        if (b[2] & 0x20) icon.attrs.push_back({35, [b](TkBytes& d) { d.u16(2).u16(0).u32(b[4]).u32(b[5]); }});
        if (b[2] & 0x40) icon.attrs.push_back({54, [b](TkBytes& d) { d.u32(b[3]).u32(b[5]); }});
        numbers.push_back(number_of(i));
        kinds.push_back(kind);
    }
    // Links that loop back: a next sibling or a first child taken from the bytes.
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* b = data + 6 * i;
        if (!(b[2] & 0x80)) continue;
        tk::TreeIcon* icon = t.find(number_of(i));
        uint16_t target = numbers[b[5] % numbers.size()];
        if (b[4] & 1)
            icon->next = target;
        else
            icon->first_child = target;
    }
    *count = n + 1;
    return t;
}

int32_t call(int id, int32_t argument, int32_t flag) {
    ScriptValue argv[2];
    ev_value_set_int(argument, &argv[0]);
    ev_value_set_int(flag, &argv[1]);
    ScriptValue result;
    ev_value_clear(&result);
    evsf_call(0, id, 2, argv, &result);
    return ev_get_int(&result);
}

// The ids of the store's objects (only those can be loaded).
std::vector<uint32_t> objects_of_store() {
    std::vector<uint32_t> ids;
    rmdir_enumerate(
        1,
        [](uint32_t id, void* list, const StoreDirEntry*) {
            static_cast<std::vector<uint32_t>*>(list)->push_back(id);
            return 0;
        },
        &ids);
    return ids;
}

// The users of each object, into a vector kept between calls (allocating
// it each time would cost more than the walks themselves).
void users_of(const std::vector<uint32_t>& ids, std::vector<int>* users) {
    users->clear();
    for (uint32_t id : ids) users->push_back(rm_get_users(id));
}

// A walk holds nothing itself: an object loaded before keeps its users,
// and one it loaded has none, or the one hold of the node world (icon
// chunks stay locked while they are loaded).
bool balanced(const std::vector<uint32_t>& ids, const std::vector<int>& before, const std::vector<int>& after) {
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i] >= 0 && after[i] != before[i]) {
            std::fprintf(stderr, "object %08x: %d users before, %d after\n", ids[i], before[i], after[i]);
            return false;
        }
        if (before[i] < 0 && after[i] > 1) {
            std::fprintf(stderr, "object %08x: loaded with %d users\n", ids[i], after[i]);
            return false;
        }
    }
    return true;
}

void walk_all(size_t icons) {
    std::vector<uint32_t> ids = objects_of_store();
    std::vector<int> before, after;
    before.reserve(ids.size());
    after.reserve(ids.size());
    for (int32_t budget : {0, 64 << 20}) {
        mem_budget = budget;
        for (size_t i = 0; i <= icons; ++i) {
            int32_t id = static_cast<int32_t>(nd_make_id(1, i == 0 ? 1 : number_of(i - 1)));
            for (int fn : {31074, 31195}) {
                users_of(ids, &before);
                int32_t n = call(fn, id, static_cast<int32_t>(i & 1));
                if (n > static_cast<int32_t>(icons) || n < -static_cast<int32_t>(icons)) __builtin_trap();
                users_of(ids, &after);
                if (!balanced(ids, before, after)) __builtin_trap();
            }
            call(31180, id, 0);
        }
        call(31180, -1, 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    piece_world_up();
    sfpreload_install();
    SfServices s;
    s.pig_draw_graphic = draw_double;
    s.pig_prefetch_graphic = [](NodeId icon) { return static_cast<int>(icon & 4); };
    s.ixasset_preload_icon = [](NodeId icon, int64_t*) { return icon & 8 ? 8 : 0; };
    s.media_imported_preload_icon = [](NodeId, int) { return 0; };
    s.xmo_preload = [](NodeId) { return 1; };
    evsf_set_services(&s);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 6 * kMaxIcons + 6) return 0;
    size_t icons = 0;
    tk::IconTree tree = tree_of(data, size, &icons);
    piece_world_run(tk::tk_store_build(tk::tk_tree_image(tree, false)), [icons] { walk_all(icons); });
    return 0;
}
