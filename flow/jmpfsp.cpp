// A jump's two files kept as stored file references, items 1 and 2 of a
// tagged list: the form a return point and a posted jump carry them in,
// so that a resume file read on another machine can still find them.
#include <cstring>
#include <vector>

#include "flow/jmp.h"
#include "shell/tagl.h"
#include "store/fref.h"
#include "store/fsp.h"

namespace {

// The stored bytes of a spec's reference; empty when it cannot be made.
std::vector<uint8_t> stored_bytes(FileSpec* spec) {
    std::vector<uint8_t> out;
    StoredFileRef* ref = spec ? fsp_new_fileref() : nullptr;
    if (ref && fsp_fileref_set_from_spec(ref, spec) == 0) {
        out.resize(xfsp_fileref_stored_size(ref, 0));
        if (out.empty() || xfsp_fileref_write(ref, out.data(), 0) != 0) out.clear();
    }
    if (ref) fsp_free_fileref(ref);
    return out;
}

// A new spec from stored bytes, null when they give none.
FileSpec* spec_from(const uint8_t* data, uint32_t size) {
    if (!data || !size) return nullptr;
    StoredFileRef* ref = fsp_new_fileref();
    if (!ref) return nullptr;
    FileSpec* spec = xfsp_fileref_read(ref, data, size) == 0 ? xfsp_fileref_make_spec(ref, nullptr) : nullptr;
    fsp_free_fileref(ref);
    return spec;
}

FileSpec* item_spec(MemHandle list, uint16_t tag) {
    const auto* p = static_cast<const uint8_t*>(mem_lock(list));
    if (!p) return nullptr;
    const auto avail = static_cast<uint32_t>(mem_get_size(list));
    FileSpec* spec = nullptr;
    if (const uint8_t* item = tagl_find(p, avail, tag)) spec = spec_from(item + 4, mem_get_u16(item + 2));
    mem_unlock(list);
    return spec;
}

}  // namespace

int jmpfsp_store_refs(MemHandle list, FileSpec* piece, FileSpec* records) {
    std::vector<uint8_t> a = stored_bytes(piece), b = stored_bytes(records);
    if (a.empty() || b.empty()) return FSP_ERR_NO_MEMORY;
    if (!tagl_set_item(list, JMPSTK_PIECE, a.data(), static_cast<uint32_t>(a.size())) ||
        !tagl_set_item(list, JMPSTK_RECORDS, b.data(), static_cast<uint32_t>(b.size())))
        return FSP_ERR_NO_MEMORY;
    return 0;
}

int jmpfsp_load_refs(MemHandle list, FileSpec** piece, FileSpec** records) {
    *piece = *records = nullptr;
    FileSpec* a = item_spec(list, JMPSTK_PIECE);
    if (!a) return FSP_ERR_NOT_FOUND;
    FileSpec* b = item_spec(list, JMPSTK_RECORDS);
    if (!b) {
        fsp_release(a);
        return FSP_ERR_NOT_FOUND;
    }
    *piece = a;
    *records = b;
    return 0;
}

int jmpfsp_check_ref(const uint8_t* data, uint32_t size) {
    FileSpec* spec = spec_from(data, size);
    fsp_release(spec);
    return spec ? 1 : 0;
}
