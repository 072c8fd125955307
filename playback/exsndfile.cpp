// SoundBytes: the size of a Sound icon's sound.  A sound stored in the
// piece answers the size of its content; a sound kept in an external file
// is found through the icon's stored file reference and answers that
// file's size, or, for a file on the Internet, the size that the media
// information of the icon's stored sound record gives (the player does not
// fetch the file to count it).
#include "playback/exsndint.h"
#include "store/chunk.h"
#include "store/clib.h"
#include "store/fref.h"
#include "store/fs.h"
#include "store/fsp.h"

namespace {

// The first attribute of the file-reference range that the icon stores
// (0 when none): its sound lives outside the piece.
uint16_t file_reference_tag(NodeId icon) {
    for (uint16_t tag = EXSOUND_ATTR_FIRST_FILE; tag <= EXSOUND_ATTR_LAST_FILE; ++tag)
        if (nd_get_attr_size_bytes(icon, tag) > 0) return tag;
    return 0;
}

// The spec the stored reference makes (its URL first), or null.
FileSpec* spec_of(NodeId icon, uint16_t tag) {
    uint16_t length = 0;
    uint8_t* data = nd_lock_attr(icon, tag, &length);
    if (!data) return nullptr;
    FileSpec* spec = nullptr;
    if (StoredFileRef* ref = fsp_new_fileref()) {
        if (xfsp_fileref_read(ref, data, length) == 0) spec = xfsp_fileref_make_spec(ref, nullptr);
        fsp_free_fileref(ref);
    }
    nd_unlock_attr(icon, tag, 0, data);
    return spec;
}

int32_t external_size(NodeId original, NodeId icon, uint16_t tag) {
    FileSpec* spec = spec_of(icon, tag);
    if (!spec) return 0;
    int32_t size = 0;
    if (fsp_is_url(spec)) {
        const ExsoundDevice& d = exsound_device();
        uint32_t bytes = 0;
        if (d.info_bytes && d.info_bytes(original, &bytes))
            size = bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes);
    } else {
        // A file that cannot be opened has no bytes to tell.
        size = fs_get_file_size(spec);
        if (size < 0) size = 0;
    }
    fsp_release(spec);
    return size;
}

}  // namespace

int32_t exsound_get_file_size(NodeId icon) {
    if (!icon || !nd_is_valid(icon) || nd_get_type(icon) != ICON_SOUND) return 0;
    const NodeId lib = clib_resolve_icon(icon);
    if (!lib) return 0;
    if (const uint16_t tag = file_reference_tag(lib)) return external_size(icon, lib, tag);
    return nd_get_chunks_size(lib);
}
