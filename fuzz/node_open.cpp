// A testkit piece whose header, node, attribute and title objects are
// replaced by fuzzed bytes, in either byte order: open it in the node
// world, walk the tree from several icons in every walk mode, and read
// (and change) every icon's record, properties, attributes and title.
// One more object of a chosen record type goes through the byte-order
// conversion as it loads.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "node_tree.h"
#include "piece_world.h"
#include "shell/mem.h"
#include "shell/tagl.h"
#include "store/chunk.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/fspec.h"
#include "store/nd.h"
#include "store/rm.h"
#include "store/ver.h"

namespace {


int count_visit(NodeId, void* argument) {
    ++*static_cast<int*>(argument);
    return 1;
}

int title_visit(NodeId, const char* title, void* argument) {
    *static_cast<size_t*>(argument) += std::strlen(title);
    return 1;
}

// Everything a reader may ask of one icon.
void read_icon(NodeId id) {
    char text[512];
    nd_get_title(id, text, sizeof text);
    nd_get_second_text(id, text, sizeof text);
    int32_t four[4];
    nd_get_response_rect(id, four);
    nd_get_area_expr_flag(id);
    nd_get_content_id(id);
    nd_get_library_ref(id);
    for (uint32_t key : {0u, 1u, 4u, 5u, 6u, 7u, 9u, 10u, 0x2020780u, 0x1000180u, 0x4040002u, 0x30100FFu})
        nd_get_prop(id, key);
    nd_get_prev(id);
    nd_get_last_child(id);
    nd_get_child_index(id);
    nd_is_valid(id);
    nd_get_container(id);
    nd_is_child_of_container(id);
    uint32_t length = 0;
    const uint8_t* group = nd_get_attr_list(id, &length);
    for (uint16_t tag : {5, 7, 13, 35, 73, 75}) tagl_get_item_size(group, length, tag);
    nd_get_attr_point(id, 5, four);
    nd_get_attr_rect(id, 13, four);
    LongList list = chunk_get_node_list(id);
    chunk_get_total_size(list, 1);
    chunk_free_list(list);
}

}  // namespace

// The tables that live for the whole run are made before the first input,
// so that the leak check counts only what one input leaves behind.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    mem_budget = 256 << 20;
    piece_world_store_up();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 20)) return 0;
    const bool other = data[0] & 1;
    const uint8_t replace = data[1];
    size_t at = 2;
    tk::IconTree tree = node_fuzz_tree();
    tk::StoreImage image = tk::tk_tree_image(tree, other);
    for (size_t i = 0; i < sizeof kNodeFuzzObjects / sizeof kNodeFuzzObjects[0]; ++i) {
        if (!(replace & (1u << i))) continue;
        size_t n = at + 2 <= size ? static_cast<size_t>(data[at] | (data[at + 1] << 8)) : 0;
        at = at + 2 <= size ? at + 2 : size;
        n = n < size - at ? n : size - at;
        for (tk::StoreObject& o : image.objects)
            if (o.number == kNodeFuzzObjects[i]) o.data.assign(data + at, data + at + n);
        at += n;
    }
    tk::StoreObject extra;
    extra.number = kNodeFuzzExtra;
    extra.type = kNodeFuzzTypes[(data[0] >> 1) % (sizeof kNodeFuzzTypes / sizeof kNodeFuzzTypes[0])];
    extra.data.assign(data + at, data + size);
    extra.native_order = !other;
    image.objects.push_back(extra);
    std::vector<uint8_t> bytes = tk::tk_store_build(image);

    const auto load_extra = [] {
        if (rm_load_object(rm_make_id(1, kNodeFuzzExtra))) rm_unlock_object(rm_make_id(1, kNodeFuzzExtra), 0);
    };
    piece_world_open(bytes, 1, RM_OPEN_WRITABLE, load_extra, [] {
        int count = nd_get_node_count(1);
        NodeId starts[] = {nd_make_id(1, 1), nd_make_id(1, 8), nd_make_id(1, 10), nd_make_id(1, 15),
                           nd_make_id(1, 300)};
        for (NodeId start : starts) {
            int visits = 0;
            for (int mode = 0; mode <= 10; ++mode) nd_walk(start, mode, count_visit, &visits);
            size_t letters = 0;
            nd_walk_titles(start, 7, title_visit, &letters);
        }
        // The tree's icons live in chunks 0 and 1; read those numbers.
        for (int n = 1; n < count && n < 320; n = n == 40 ? 256 : n + 1)
            read_icon(nd_make_id(1, static_cast<uint16_t>(n)));
        read_icon(nd_make_id(1, 300));
        int unique = 0;
        nd_find_by_title(1, "Intro", 0, &unique);
        nd_find_by_title(1, "far", 300, &unique);
        int32_t point[2] = {7, 9};
        nd_set_attr_point(nd_make_id(1, 7), 5, point);
        nd_set_attr(nd_make_id(1, 300), 99, "abc", 3);
        nd_set_prop(nd_make_id(1, 8), 7, 2);
        nd_set_prop(nd_make_id(1, 9), 0x1000180, 1);
        read_icon(nd_make_id(1, 7));
    });
    return 0;
}
