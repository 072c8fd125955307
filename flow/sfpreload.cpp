// Preload and NetPreload.  The walk keeps its own stack and handles each
// icon once: the links between icons come from the piece, and a loop among
// them must end.  The allowance is 64-bit, since the budget less what is
// loaded can pass 2^31 either way.
#include "flow/sfpreload.h"

#include <algorithm>

#include "script/evsf.h"
#include "script/sfstrint.h"
#include "script/sfsvc.h"
#include "shell/mem.h"
#include "shell/tagl.h"
#include "store/chunk.h"
#include "store/clib.h"
#include "store/rm.h"

namespace {

// Walks the icons under a starting icon and loads or prefetches their data until an allowance
// taken from the memory budget runs out. The script handlers call walk, which sets the allowance
// and pops icons off a stack into handle. That takes the icon's own chunks first, then its
// graphic, media or sprite by type, and last pushes the icons inside it. The Walk record carries
// the remaining allowance and the count through these steps, and a false from a step ends the
// whole walk.
constexpr uint32_t kFlag = 0x1;         // load fully (the second argument)
constexpr uint32_t kDescend = 0x1000;   // go into contents
constexpr int64_t kReserve = 65536;

struct Walk {
    bool net = false;
    int64_t allowance = 0;
    int32_t count = 0;
    bool failed = false;
    SfWalkStack stack;
};

const SfServices& svc() { return evsf_services(); }

// A size equal to the allowance still passes: with 100 left, 100 is accepted and leaves 0, and 1
// is then refused. A refusal deducts nothing, and a negative allowance refuses even size 0.
bool charge(Walk* w, int64_t size) {
    if (size < 0) size = 0;
    if (size > w->allowance) return false;
    w->allowance -= size;
    return true;
}

// Loads an icon's node and attribute chunks, charging those not loaded.
bool load_chunks(Walk* w, NodeId icon) {
    NdIconChunks c;
    if (!nd_icon_chunks(icon, &c)) return true;
    if (!c.node_loaded && c.node_object) {
        // Charged before loading, so a refused chunk is not brought in.
        if (!charge(w, rm_get_object_size(c.node_object, 1))) return false;
        nd_get_node(icon);
    }
    if (!c.attr_loaded && c.attr_object) {
        if (!charge(w, rm_get_object_size(c.attr_object, 1))) return false;
        uint32_t length;
        nd_get_attr_list(icon, &length);
    }
    return true;
}

bool graphic(Walk* w, NodeId icon, uint32_t mode) {
    if (w->net) return !svc().pig_prefetch_graphic || svc().pig_prefetch_graphic(icon) == 0;
    uint32_t object = sfpreload_graphic_object(icon);
    if (!object || !svc().pig_draw_graphic) return true;
    // The service gets the allowance by pointer and can lower it itself, so nothing is charged
    // here.
    return svc().pig_draw_graphic(object, &w->allowance, (mode & kFlag) ? 3 : 1, icon) == 0;
}

// Every chunk of a media icon's chunk list, loaded (charged) or fetched.
bool chunk_list(Walk* w, NodeId library_icon) {
    LongList list = chunk_get_node_list(library_icon);
    if (!list) return true;
    bool ok = true;
    // Entry 0 is skipped: a count of 4 handles 1, 2 and 3. A refusal ends the loop instead of
    // returning, so the list is still freed.
    for (int i = 1; ok && i < chunk_get_count(list); ++i) {
        if (w->net) {
            chunk_prefetch(list, i);
        } else if (!rm_get_loaded_block(chunk_object_id(list, i))) {
            ok = charge(w, chunk_get_size(list, i, 1));
            if (ok && chunk_load(list, i)) chunk_unlock(list, i);
        }
    }
    chunk_free_list(list);
    return ok;
}

bool media(Walk* w, NodeId icon, int type, uint32_t mode) {
    NodeId library_icon = clib_resolve_icon(icon);
    if (!library_icon) return true;
    // The attribute is read from the icon itself, not its library icon. External movies are not
    // charged, and a failed open does not stop the walk.
    if (type == ICON_MOVIE && sfpreload_has_attr(icon, SFPRELOAD_ATTR_EXTERNAL_MOVIE)) {
        if (!w->net && svc().xmo_preload) svc().xmo_preload(icon);
        return true;
    }
    if (!load_chunks(w, library_icon) || !chunk_list(w, library_icon)) return false;
    if (svc().media_imported_preload_icon) svc().media_imported_preload_icon(library_icon, (mode & kFlag) ? 1 : 0);
    return true;
}

bool sprite(Walk* w, NodeId icon) {
    if (w->net || !svc().ixasset_preload_icon) return true;
    // Only result 8 ends the walk.
    return svc().ixasset_preload_icon(icon, &w->allowance) != 8;
}

// One icon by its type; false when the allowance ran out.
bool handle(Walk* w, NodeId icon, uint32_t mode) {
    if (svc().exsound_poll) svc().exsound_poll();
    if (!load_chunks(w, icon)) return false;
    int type = nd_get_type(icon);
    bool ok = true;
    switch (type) {
    case ICON_DISPLAY: case ICON_INTERACTION: ok = graphic(w, icon, mode); break;
    case ICON_MOVIE: case ICON_SOUND: ok = media(w, icon, type, mode); break;
    case ICON_SPRITE: ok = sprite(w, icon); break;
    default: break;
    }
    if (!ok) return false;
    // Reached only when the icon's content succeeded, so the icons inside a refused one are not
    // pushed.
    sfpreload_push_inside(&w->stack, icon, type, mode, kDescend);
    ++w->count;
    return true;
}

// A negative result is the count finished before the allowance ran out: failing on the third icon
// gives -2. Failing on the first gives 0, the same as an invalid icon.
int32_t walk(NodeId icon, uint32_t flag, bool net) {
    if (!nd_is_valid(icon)) return 0;
    Walk w;
    w.net = net;
    int64_t budget = mem_budget, in_memory = rm_get_memory_used(), cached = rmlru_get_cached_size();
    if (net) {
        uint32_t bitmaps = svc().cache_bytes_in_use ? svc().cache_bytes_in_use() : 0;
        w.allowance = budget - in_memory - static_cast<int64_t>(bitmaps) + cached - kReserve;
    } else {
        if (svc().cache_drop_discarded) svc().cache_drop_discarded();
        int64_t assets = svc().ixasset_total_size ? svc().ixasset_total_size() : 0;
        // With a budget of 10,000,000, 4,000,000 in memory, 1,000,000 cached and 500,000 of
        // assets, 6,434,464 bytes remain.
        w.allowance = budget - in_memory + cached - assets - kReserve;
    }
    // Pushed directly, not through sfpreload_push_list, so the start icon's siblings stay out. Its
    // mode lacks kDescend, so an Interaction given directly is not entered.
    w.stack.items.push_back({icon, flag});
    w.stack.seen.insert(icon);
    while (!w.stack.items.empty()) {
        SfWalkItem item = w.stack.items.back();
        w.stack.items.pop_back();
        if (!handle(&w, item.icon, item.mode)) return -w.count;
    }
    return w.count;
}

// The flag: 1 when the second argument is absent or 1.
uint32_t flag_arg(int argc, ScriptValue* argv) { return argc < 2 || sfstr_int_arg(argc, argv, 1, 0) == 1 ? kFlag : 0; }

int32_t sf_preload(int argc, ScriptValue* argv) {
    return walk(static_cast<NodeId>(sfstr_int_arg(argc, argv, 0, 0)), flag_arg(argc, argv), false);
}

int32_t sf_net_preload(int argc, ScriptValue* argv) {
    return walk(static_cast<NodeId>(sfstr_int_arg(argc, argv, 0, 0)), flag_arg(argc, argv), true);
}

int32_t sf_unload(int argc, ScriptValue* argv) {
    return sfpreload_unload(static_cast<NodeId>(sfstr_int_arg(argc, argv, 0, 0)));
}

}  // namespace

void sfpreload_push_list(SfWalkStack* stack, NodeId first, uint32_t mode) {
    size_t start = stack->items.size();
    for (NodeId id = first; id && nd_is_valid(id) && stack->seen.insert(id).second; id = nd_get_next(id))
        stack->items.push_back({id, mode});
    // Only the new part is reversed: chain A, B, C onto X gives X, C, B, A, so A pops first and
    // earlier items keep their place.
    std::reverse(stack->items.begin() + static_cast<std::ptrdiff_t>(start), stack->items.end());
}

// The descend bit is a parameter because Preload and Unload use different bits.
void sfpreload_push_inside(SfWalkStack* stack, NodeId icon, int type, uint32_t mode, uint32_t descend) {
    switch (type) {
    case ICON_INTERACTION: case ICON_DECISION:
        if (mode & descend) sfpreload_push_list(stack, nd_get_first_child(icon), mode);
        break;
    case ICON_MAP: case ICON_KNOWLEDGE: sfpreload_push_list(stack, nd_get_first_child(icon), mode | descend); break;
    case ICON_FRAMEWORK:
        // Pushed last first, so that list 3 runs, then 4, then 2.
        if (mode & descend) sfpreload_push_list(stack, nd_get_branch_first(icon, 2), mode);
        sfpreload_push_list(stack, nd_get_branch_first(icon, 4), mode | descend);
        sfpreload_push_list(stack, nd_get_branch_first(icon, 3), mode | descend);
        break;
    default: break;
    }
}

uint32_t sfpreload_graphic_object(NodeId icon) {
    NodeId library_icon = clib_resolve_icon(icon);
    uint16_t content = library_icon ? nd_get_content_id(library_icon) : 0;
    // The file number fills the high half and the content id the low: file 2, content 0x15 gives
    // 0x20015.
    return content ? (static_cast<uint32_t>(nd_file_of(library_icon)) << 16) | content : 0;
}

int sfpreload_has_attr(NodeId icon, uint16_t tag) {
    uint32_t length = 0;
    const uint8_t* group = nd_get_attr_list(icon, &length);
    return group && tagl_find(group, length, tag) ? 1 : 0;
}

void sfpreload_install() {
    evsf_set_handler(31074, {.integer = sf_preload});
    evsf_set_handler(31180, {.integer = sf_unload});
    evsf_set_handler(31195, {.integer = sf_net_preload});
}
