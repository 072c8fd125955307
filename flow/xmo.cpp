// External movie drivers: the entry points the Movie icon calls.  Until a
// driver list exists every open fails cleanly (0), so the icon treats an
// external movie as not playable.
#include "flow/xmo.h"

#include "store/fspec.h"

namespace {
XmoIconFileHook g_icon_file = nullptr;
}

MemHandle xmo_new_movie_block(const uint8_t* reference, int32_t length, NodeId icon, int16_t display_variant) {
    if (!reference || length < XMO_REFERENCE_SIZE) return 0;
    MemHandle h = mem_alloc(XMO_BLOCK_SIZE, MEM_MOVEABLE | MEM_ZEROINIT);
    if (!h) return 0;
    auto* p = static_cast<uint8_t*>(mem_lock(h));
    for (int i = 0; i < XMO_REFERENCE_SIZE; ++i) p[i] = reference[i];
    mem_put_u16(p + XMO_B_KIND, MOVIE_KIND_EXTERNAL);
    mem_put_u32(p + XMO_B_ICON, icon);
    mem_put_u16(p + XMO_B_VARIANT, static_cast<uint16_t>(display_variant));
    mem_unlock(h);
    return h;
}

void xmo_set_icon_file_hook(XmoIconFileHook hook) { g_icon_file = hook; }
int xmo_get_icon_file(NodeId icon, DiskFileSpec* out) {
    if (!g_icon_file) return FSP_ERR_NULL;
    return g_icon_file(icon, 1700, out);
}
int xmo_locate_or_ask(DiskFileSpec*) { return 0; }
int xmo_open_for_icon(NodeId, uint8_t*, DiskFileSpec*) { return 0; }
int xmo_fill_movie_record(uint8_t*, uint8_t*) { return 0; }
int xmo_start(uint8_t*) { return 0; }
int32_t xmo_get_frame(uint8_t*) { return -1; }
void xmo_seek_frame(uint8_t*, int32_t) {}
int xmo_send_option(uint8_t*, void*) { return 0; }
int xmo_send_rate(uint8_t*, double) { return 0; }
void xmo_send_pause_state(uint8_t*) {}
void xmo_release_movie(uint8_t*) {}
int32_t xmo_display_proc(uint8_t* record, int code, DisplayMessage* msg) { return dobj_default_proc(record, code, msg); }
int xmo_preload(NodeId) { return 0; }
void xmo_unload_icon_movie(NodeId) {}
void xmo_unload_all() {}
int32_t xmo_instance_value(NodeId) { return 0; }
int32_t xmo_driver_callback(XmoContext*, int32_t, uint32_t) { return 0; }
int xmo_ensure_drivers() { return 0; }
void xmo_shutdown() {}
