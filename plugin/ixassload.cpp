// Loading and saving the media data of a store node (see ixasset.h): from
// the icon's content store object, its external file through the local
// file class a plug-in supplies, or its URL through the download opener;
// saved into the content object, made when the icon has none.
#include <cstring>
#include <string>

#include "hostlink/inet.h"
#include "platform/sys/path.h"
#include "plugin/ixasset.h"
#include "plugin/veahost.h"
#include "plugin/veaiface.h"
#include "plugin/veakrt.h"
#include "plugin/xfsp.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/rm.h"

namespace {

constexpr int kPathSize = XFSP_STORED_PATH_MAX;
constexpr uint32_t kUrlSchemes = INET_SCHEME_HTTP | INET_SCHEME_FILE | INET_SCHEME_RTSP;
constexpr uint32_t kStreamBuffer = 1024;

template <class T>
void release(T* p) {
    if (p) p->vt->Release(p);
}

VeaResult load_from_content(AssetNode* n) {
    const uint32_t object = ixasset_content_object(n->icon);
    if (!object) return xasset_media_from_block(&n->base, 0, 0);
    return xasset_media_from_object(&n->base, object);
}

VeaResult load_from_stream(AssetNode* n, IVeaStream* stream) {
    VeaResult r = n->base.asset->vt->LoadMedia(n->base.asset, stream);
    vea_door_rethrow();
    return r;
}

VeaResult load_from_url(AssetNode* n, const char* url) {
    IxassetUrlOpener open = ixasset_url_opener();
    if (!open) return VEA_E_NOT_READY;
    IVeaStream* stream = nullptr;
    VeaResult r = open(url, &stream);
    if (r == VEA_OK && !stream) r = VEA_E_NOT_READY;
    if (r == VEA_OK) r = load_from_stream(n, stream);
    release(stream);
    return r;
}

// A file found through the file layer, read by the plug-in's local-file
// class from its host path.
VeaResult load_from_file(AssetNode* n, const char* path) {
    FileSpec* spec = nullptr;
    if (fsp_new_from_path(path, &spec) != 0 || !spec) return VEA_E_OUT_OF_MEMORY;
    // Where it is named, else in the places the file layer looks.
    FileSpec* found = nullptr;
    if (!fs_file_exists(spec) && fs_locate_file(spec, &found) != 1) found = nullptr;
    char win[FSP_PATH_BUFFER] = {};
    fsp_get_path(found ? found : spec, win, sizeof win);
    const bool exists = found || fs_file_exists(spec);
    if (found) fsp_release(found);
    fsp_release(spec);
    if (!exists) return VEA_E_NOT_FOUND;
    pf::HostPath host;
    if (pf::path_to_host(win, host) != 0) return VEA_E_NOT_FOUND;
    const VeaGuid cls = VEA_CLSID_LOCAL_FILE, iid = VEA_IID_LOCAL_FILE;
    void* out = nullptr;
    VeaResult r = veak_create_instance(vea_get_callback(), &cls, &iid, &out);
    vea_door_rethrow();
    if (r != VEA_OK) return r;
    auto* file = static_cast<IVeaLocalFile*>(out);
    IVeaStream* stream = nullptr;
    r = file->vt->Open(file, host.host.c_str(), 1);
    if (r == VEA_OK) r = file->vt->GetStream(file, kStreamBuffer, &stream);
    if (r == VEA_OK && !stream) r = VEA_E_NO_INTERFACE;
    if (r == VEA_OK) r = load_from_stream(n, stream);
    release(stream);
    release(file);
    vea_door_rethrow();
    return r;
}

}  // namespace

uint32_t ixasset_content_object(NodeId icon) {
    const uint16_t number = nd_get_content_id(icon);
    return number ? rm_make_id(nd_file_of(icon), number) : 0;
}

VeaResult ixasset_external_path(NodeId icon, char* buffer, int size) {
    buffer[0] = '\0';
    ExtFileRef ref;
    if (xfsp_extfile_init(&ref, icon, IXASSET_FILE_PROPERTY) != 0) return VEA_E_OUT_OF_MEMORY;
    // The spec is made with the piece's folder current, so a relative
    // path is already taken against it; a URL stays as it is.
    FileSpec* spec = xfsp_extfile_make_spec(&ref);
    if (!spec) return VEA_OK;
    fsp_get_path(spec, buffer, size);
    buffer[size - 1] = '\0';
    fsp_release(spec);
    return VEA_OK;
}

VeaResult ixasset_load_media(AssetNode* n) {
    if (!n->base.asset) return VEA_E_NOT_READY;
    ixasset_ensure_free(IXASSET_LOAD_RESERVE);
    char path[kPathSize] = {};
    VeaResult r = ixasset_external_path(n->icon, path, sizeof path);
    if (r != VEA_OK) return r;
    if (!path[0] || (n->base.caps & XASSET_CAP_NO_EXTERNAL) || !nd_has_external_media(n->icon))
        return load_from_content(n);
    if (inet_url_scheme_matches(path, kUrlSchemes)) return load_from_url(n, path);
    return load_from_file(n, path);
}

VeaResult ixasset_save_media(AssetNode* n) {
    uint32_t object = ixasset_content_object(n->icon);
    bool made = false;
    if (!object) {
        ObjectRef ref;
        rm_ref_init(&ref);
        ref.type = XASSET_OBJECT_TYPE;
        const int slot = nd_file_of(n->icon);
        if (rm_ref_set_new(&ref, slot, XASSET_OBJECT_TYPE) != RM_OK) return VEA_E_NO_CONTENT;
        object = ref.id;
        made = true;
    }
    uint32_t written = 0;
    VeaResult r = xasset_media_to_object(&n->base, object, &written);
    if (r != VEA_OK) {
        if (made) rm_delete_object(object);
        return r;
    }
    if (made && written) nd_set_prop(n->icon, IXASSET_PROP_NEW_CONTENT, rm_id_number(object));
    return VEA_OK;
}
