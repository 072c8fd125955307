// Unload: releases what Preload loaded.  -1 releases every asset, external
// movie, cached bitmap and unused store object; an icon releases its own
// content and, by type, that of the icons inside it.
#include "flow/sfpreload.h"
#include "script/sfsvc.h"
#include "store/chunk.h"
#include "store/clib.h"
#include "store/rm.h"

namespace {

// Releases loaded data with the same kind of stack walk as Preload, but with no allowance, so the
// walk runs until the stack is empty. For -1, sfpreload_unload drops everything at once; otherwise
// it starts from one icon, and release frees each popped icon's content by type before pushing the
// icons inside it. Service hooks that are not set are skipped.
constexpr uint32_t kDescend = 0x1;

const SfServices& svc() { return evsf_services(); }

void release_all() {
    if (svc().ixasset_drop_idle) svc().ixasset_drop_idle();
    if (svc().xmo_unload_all) svc().xmo_unload_all();
    if (svc().cache_flush) svc().cache_flush();
    rmlru_purge_all();
}

void release_graphic(NodeId icon) {
    uint32_t object = sfpreload_graphic_object(icon);
    if (!object) return;
    // The same id names the cached bitmap and the store object, so both are dropped.
    if (svc().cache_drop_key) svc().cache_drop_key(object);
    rmlru_purge_object(object);
}

void release_media(NodeId icon, int type) {
    NodeId library_icon = clib_resolve_icon(icon);
    if (!library_icon) return;
    if (type == ICON_MOVIE) {
        if (sfpreload_has_attr(icon, SFPRELOAD_ATTR_EXTERNAL_MOVIE)) {
            if (svc().xmo_unload_icon_movie) svc().xmo_unload_icon_movie(icon);
        } else {
            chunk_purge_node(library_icon);
        }
        return;
    }
    NodeId playing = svc().exsound_get_playing_icon ? svc().exsound_get_playing_icon() : 0;
    // A playing sound stays loaded. Both ids are compared, since either the icon or its library
    // icon may be the one reported.
    if (playing == icon || playing == library_icon) return;
    if (svc().media_imported_unload_icon) svc().media_imported_unload_icon(library_icon);
}

void release(SfWalkStack* stack, NodeId icon, uint32_t mode) {
    int type = nd_get_type(icon);
    switch (type) {
    case ICON_DISPLAY: release_graphic(icon); break;
    case ICON_INTERACTION: release_graphic(icon); break;
    case ICON_MOVIE: case ICON_SOUND: release_media(icon, type); break;
    case ICON_SPRITE:
        if (svc().ixasset_unload_icon) svc().ixasset_unload_icon(icon);
        break;
    default: break;
    }
    sfpreload_push_inside(stack, icon, type, mode, kDescend);
}

}  // namespace

int32_t sfpreload_unload(NodeId icon) {
    if (icon == static_cast<NodeId>(-1)) {
        release_all();
        return 0;
    }
    NdIconChunks c;
    if (!nd_icon_chunks(icon, &c) || !c.node_loaded || !nd_is_valid(icon)) return 0;
    SfWalkStack stack;
    // Mode 0 lacks the descend bit: an Interaction given directly frees only its own graphic,
    // while one met inside a Map is entered too.
    stack.items.push_back({icon, 0});
    stack.seen.insert(icon);
    while (!stack.items.empty()) {
        SfWalkItem item = stack.items.back();
        stack.items.pop_back();
        release(&stack, item.icon, item.mode);
    }
    return 0;
}
