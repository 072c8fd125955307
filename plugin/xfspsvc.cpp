// The path services the system functions call through their hook table:
// file and network functions turn path arguments into Windows paths, and
// GetIconContents asks where a media icon's external file is.
#include "plugin/xfsp.h"

#include "script/sfsvc.h"

namespace {

// The icon's file-name property: the first it holds of the range, else the
// first of the range.
uint16_t file_property(NodeId icon) {
    for (uint16_t tag = XFSP_FIRST_FILE_PROPERTY; tag <= XFSP_LAST_FILE_PROPERTY; ++tag)
        if (nd_get_attr_size_bytes(icon, tag)) return tag;
    return XFSP_FIRST_FILE_PROPERTY;
}

}  // namespace

int xfsp_icon_external_text(NodeId icon, const uint8_t* data, uint32_t, char* out, int out_size) {
    if (out && out_size > 0) out[0] = 0;
    // An embedded media record names its file in its own payload, which
    // only the media readers can read.
    if (data || !out || out_size <= 0 || !nd_is_valid(icon) || !nd_has_external_media(icon)) return 0;
    ExtFileRef ref;
    xfsp_extfile_init(&ref, icon, file_property(icon));
    xfsp_extfile_get_text(&ref, out, out_size);
    return 1;
}

void xfsp_install() {
    SfServices s;
    s.xfsp_value_to_local_path = xfsp_value_to_local_path;
    s.xfsp_extfile_get_text = xfsp_icon_external_text;
    evsf_set_services(&s);
}
