// Icon file specs through the icon's external-file reference.
#include "playback/objfile.h"

#include "plugin/xfsp.h"
#include "store/fsp.h"

// Only a disk spec is copied out; other kinds answer XFSP_ERR_NULL.
int obj_get_icon_file_spec(NodeId icon, int property, DiskFileSpec* out) {
    if (!out) return XFSP_ERR_NULL;
    ExtFileRef ref;
    const int e = xfsp_extfile_init(&ref, icon, static_cast<uint16_t>(property));
    if (e == XFSP_ERR_NO_MEMORY) return XFSP_ERR_NO_MEMORY;
    // Errors other than memory shortage are folded into one code.
    if (e != 0) return XFSP_ERR_NULL;
    FileSpec* spec = xfsp_extfile_make_spec(&ref);
    if (!spec) return XFSP_ERR_NULL;
    int result = XFSP_ERR_NULL;
    if (spec->kind() == FSP_KIND_DISK)
        result = fsp_disk_copy(out, static_cast<DiskFileSpec*>(spec)) == 0 ? 0 : XFSP_ERR_NO_MEMORY;
    // The spec made above belongs to this function and is released whether or not the copy
    // succeeded.
    fsp_release(spec);
    return result;
}

int obj_store_icon_file_spec(NodeId icon, int property, DiskFileSpec* spec) {
    ExtFileRef ref;
    const int e = xfsp_extfile_init(&ref, icon, static_cast<uint16_t>(property));
    // Unlike the getter, this passes the reference's error on unchanged.
    return e != 0 ? e : xfsp_extfile_store_spec(&ref, spec);
}
