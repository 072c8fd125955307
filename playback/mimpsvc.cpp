// The script functions' hooks into imported media: preloading and
// releasing an icon's own media, the reader's name of a media payload, and
// the external file a payload refers to.
#include <cstring>

#include "playback/mimpsvc.h"
#include "playback/mimp.h"
#include "script/sfsvc.h"

namespace {

// The attribute holding a media icon's own imported-media record.
constexpr uint16_t kMediaAttr = 54;

// The previous answer for an icon's own external file.
int (*g_icon_text)(NodeId, const uint8_t*, uint32_t, char*, int) = nullptr;

// A new object of the payload (null: the icon's own record); null when
// there is none or it does not load.
ImportedMedia* load(NodeId icon, const uint8_t* data, uint32_t size) {
    MemHandle copy = 0;
    if (!data) {
        copy = nd_copy_attr(icon, kMediaAttr);
        if (!copy) return nullptr;
        data = static_cast<const uint8_t*>(mem_lock(copy));
        size = static_cast<uint32_t>(mem_get_size(copy));
    }
    ImportedMedia* o = media_imported_new();
    int e = o ? 0 : MOBJ_ERR_NO_MEMORY;
    if (o) {
        o->ops->set_icon(o, icon);
        e = o->ops->load(o, data, size);
    }
    if (copy) {
        mem_unlock(copy);
        mem_free(copy);
    }
    if (e && o) {
        o->ops->destroy(o, 1);
        o = nullptr;
    }
    return o;
}

int preload_icon(NodeId icon, int flag) {
    ImportedMedia* o = load(icon, nullptr, 0);
    if (!o) return 0;
    const int e = o->ops->preload(o, flag);
    o->ops->destroy(o, 1);
    return e;
}

void unload_icon(NodeId icon) {
    if (ImportedMedia* o = load(icon, nullptr, 0)) {
        o->ops->unload(o);
        o->ops->destroy(o, 1);
    }
}

int reader_class_name(NodeId icon, const uint8_t* data, uint32_t size, char* out, int out_size) {
    if (!out || out_size <= 0) return 0;
    out[0] = 0;
    ImportedMedia* o = load(icon, data, size);
    if (!o || !o->source) {
        if (o) o->ops->destroy(o, 1);
        return 0;
    }
    IVeaAsset* asset = nullptr;
    char name[32] = {};
    const int e = o->source->ops->make_reader(o->source, &asset, name, sizeof name);
    if (asset) asset->vt->Release(asset);
    o->ops->destroy(o, 1);
    if (e || !name[0]) return 0;
    std::strncpy(out, name, static_cast<size_t>(out_size) - 1);
    out[out_size - 1] = 0;
    return 1;
}

int extfile_text(NodeId icon, const uint8_t* data, uint32_t size, char* out, int out_size) {
    if (!data) return g_icon_text ? g_icon_text(icon, data, size, out, out_size) : 0;
    if (!out || out_size <= 0) return 0;
    out[0] = 0;
    ImportedMedia* o = load(icon, data, size);
    const int file = o && media_imported_source_is_file(o);
    if (file) o->source->ops->describe(o->source, out, out_size);
    if (o) o->ops->destroy(o, 1);
    return file;
}

}  // namespace

void mimpsvc_install() {
    g_icon_text = evsf_services().xfsp_extfile_get_text;
    if (g_icon_text == extfile_text) g_icon_text = nullptr;
    SfServices s;
    s.media_imported_preload_icon = preload_icon;
    s.media_imported_unload_icon = unload_icon;
    s.media_reader_class_name = reader_class_name;
    s.xfsp_extfile_get_text = extfile_text;
    evsf_set_services(&s);
}
