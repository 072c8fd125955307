// The flat file-spec interface: null handling and dispatch by kind.
#include "store/fsp.h"

#include <cstring>
#include <new>

#include "platform/sys/path.h"
#include "store/fspint.h"

namespace {

// Puts free functions in front of the spec classes, so that callers need only a FileSpec pointer.
// as_disk, as_url and as_memory test kind() before they cast and give null for a null spec or
// another kind, while fsp_path_spec lets both disk and URL specs through. Once narrowed, a spec
// goes to its virtual method or to a disk, memory, URL or registry helper. The text getters for
// parts and paths empty the buffer before they test the spec, so a refused spec leaves no old text
// behind. Specs made here are given back through fsp_release.
DiskFileSpec* as_disk(FileSpec* s) {
    return (s && s->kind() == FSP_KIND_DISK) ? static_cast<DiskFileSpec*>(s) : nullptr;
}
UrlFileSpec* as_url(FileSpec* s) { return (s && s->kind() == FSP_KIND_URL) ? static_cast<UrlFileSpec*>(s) : nullptr; }
MemoryFileSpec* as_memory(FileSpec* s) {
    return (s && s->kind() == FSP_KIND_MEMORY) ? static_cast<MemoryFileSpec*>(s) : nullptr;
}

}  // namespace

PathFileSpec* fsp_path_spec(FileSpec* spec) {
    // Whatever is not a memory spec is cast to PathFileSpec, so a new kind outside that class must
    // be turned away here first.
    if (!spec || spec->kind() == FSP_KIND_MEMORY) return nullptr;
    return static_cast<PathFileSpec*>(spec);
}

// ---- creating and releasing ---------------------------------------------------------

FileSpec* fsp_new() { return fsp_registry_new_disk(); }
FileSpec* fsp_new_url() { return fsp_registry_new_url(); }
FileSpec* fsp_new_memory() { return new (std::nothrow) MemoryFileSpec; }

// The spec is handed out even when its text could not be set, so the caller must release *out
// after an error too. Test *out rather than the code: only a null *out means that there is no
// spec.
int fsp_new_url_from_text(const char* url, FileSpec** out) {
    *out = nullptr;
    UrlFileSpec* s = fsp_registry_new_url();
    if (!s) return FSP_ERR_NO_MEMORY;
    int err = inet_urlspec_set_url(s, url);
    *out = s;
    return err;
}

int fsp_new_from_path(const char* path, FileSpec** out) {
    *out = nullptr;
    DiskFileSpec* s = fsp_registry_new_disk();
    if (!s) return FSP_ERR_NO_MEMORY;
    int err = fsp_disk_set_path(s, path);
    *out = s;
    return err;
}

// Differs from fsp_new_from_path in how the last word is read: "C:\art" becomes the folder
// "C:\art\" with no name, where the other would take "art" as a name in "C:\".
int fsp_new_from_folder(const char* folder, FileSpec** out) {
    *out = nullptr;
    DiskFileSpec* s = fsp_registry_new_disk();
    if (!s) return FSP_ERR_NO_MEMORY;
    int err = s->set_folder(folder);
    *out = s;
    return err;
}

FileSpec* fsp_dup(FileSpec* spec) {
    if (!spec) return nullptr;
    if (MemoryFileSpec* m = as_memory(spec)) return fsp_memory_dup(m);
    return fsp_registry_dup(static_cast<PathFileSpec*>(spec));
}

// A memory spec and a path spec cannot be copied into each other. Such a pair returns 0 with dest
// unchanged, so 0 alone does not prove that a copy was made.
int fsp_copy(FileSpec* dest, FileSpec* src) {
    if (!dest || !src) return FSP_ERR_NULL;
    if (MemoryFileSpec* d = as_memory(dest)) {
        MemoryFileSpec* s = as_memory(src);
        return s ? fsp_memory_copy(d, s) : 0;
    }
    if (as_memory(src)) return 0;
    return fsp_registry_copy(static_cast<PathFileSpec*>(dest), static_cast<PathFileSpec*>(src));
}

void fsp_release(FileSpec* spec) { fsp_pool_release(spec); }

// ---- parts ------------------------------------------------------------------------------

int fsp_set_path(FileSpec* spec, const char* text) {
    if (DiskFileSpec* d = as_disk(spec)) return fsp_disk_set_path(d, text);
    if (UrlFileSpec* u = as_url(spec)) return inet_urlspec_set_url(u, text);
    return FSP_ERR_NULL;
}

// Declares p in the calling function and may return from it, so it can stand only once in a
// function, at its outer level, and after any clearing of the out buffer.
#define FSP_PATH_OR(spec, failure) \
    PathFileSpec* p = fsp_path_spec(spec); \
    if (!p) return failure

int fsp_set_folder(FileSpec* spec, const char* text) {
    FSP_PATH_OR(spec, FSP_ERR_NULL);
    return p->set_folder(text);
}

int fsp_set_folder_block(FileSpec* spec, MemHandle block) {
    FSP_PATH_OR(spec, FSP_ERR_NULL);
    return p->set_folder_block(block);
}

int fsp_get_folder(FileSpec* spec, char* buffer, int size) {
    fsp_copy_out("", buffer, size);
    FSP_PATH_OR(spec, FSP_ERR_NULL);
    return p->get_folder(buffer, size);
}

int fsp_get_folder_block(FileSpec* spec, MemHandle* block, int* size) {
    if (block) *block = 0;
    FSP_PATH_OR(spec, FSP_ERR_NULL);
    return p->get_folder_block(block, size);
}

int fsp_get_volume_root(FileSpec* spec, char* buffer, int size) {
    fsp_copy_out("", buffer, size);
    FSP_PATH_OR(spec, FSP_ERR_NULL);
    return p->get_volume_root(buffer, size);
}

int fsp_set_name(FileSpec* spec, const char* text) {
    FSP_PATH_OR(spec, FSP_ERR_NULL);
    return p->set_name(text);
}

int fsp_get_name(FileSpec* spec, char* buffer, int size) {
    fsp_copy_out("", buffer, size);
    FSP_PATH_OR(spec, FSP_ERR_NULL);
    return p->get_name(buffer, size);
}

int fsp_get_base_name(FileSpec* spec, char* buffer, int size) {
    fsp_copy_out("", buffer, size);
    FSP_PATH_OR(spec, FSP_ERR_NULL);
    return p->get_base_name(buffer, size);
}

int fsp_set_extension(FileSpec* spec, const char* text) {
    FSP_PATH_OR(spec, FSP_ERR_NULL);
    return p->set_extension(text);
}

int fsp_get_extension(FileSpec* spec, char* buffer, int size) {
    fsp_copy_out("", buffer, size);
    FSP_PATH_OR(spec, FSP_ERR_NULL);
    return p->get_extension(buffer, size);
}

int fsp_set_ext_code(FileSpec* spec, uint32_t code) {
    // The low byte comes first: 0x545854 gives "TXT". A zero byte ends the text, so code 0 passes
    // an empty extension, which takes the old one off.
    char text[5] = {static_cast<char>(code), static_cast<char>(code >> 8), static_cast<char>(code >> 16),
                    static_cast<char>(code >> 24), 0};
    return fsp_set_extension(spec, text);
}

int fsp_get_ext_code(FileSpec* spec, char* buffer4) {
    if (buffer4) std::memset(buffer4, 0, 4);
    return fsp_get_extension(spec, buffer4, 4);
}

int fsp_set_type_code(FileSpec* /*spec*/, uint32_t /*code*/) { return 0; }

// The reverse of fsp_set_ext_code. At most three characters are copied, so the top byte of the
// result stays zero: "TXT" gives 0x00545854. buffer4 needs four bytes and must not be null, though
// text may be.
uint32_t fsp_make_ext_code(char* buffer4, const char* text) {
    std::memset(buffer4, 0, 4);
    if (text) std::memcpy(buffer4, text, strnlen(text, 3));
    // The step through uint8_t keeps a character above 0x7F from sign-extending over the bytes
    // beside it.
    return static_cast<uint32_t>(static_cast<uint8_t>(buffer4[0])) |
           (static_cast<uint32_t>(static_cast<uint8_t>(buffer4[1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(buffer4[2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(buffer4[3])) << 24);
}

int fsp_get_path(FileSpec* spec, char* buffer, int size) {
    fsp_copy_out("", buffer, size);
    FSP_PATH_OR(spec, FSP_ERR_NOT_FOUND);
    return fsp_copy_path_text(p, buffer, size);
}

int fsp_get_full_path(FileSpec* spec, char* buffer, int size) {
    fsp_copy_out("", buffer, size);
    FSP_PATH_OR(spec, FSP_ERR_NOT_FOUND);
    return fsp_full_path(p, buffer, size);
}

int fsp_get_short_path(FileSpec* spec, char* buffer, int size) {
    fsp_copy_out("", buffer, size);
    FSP_PATH_OR(spec, FSP_ERR_NOT_FOUND);
    if (!fsp_str_is_set(p->path_text())) return FSP_ERR_NOT_FOUND;
    DiskFileSpec* d = as_disk(spec);
    if (!d) return fsp_copy_path_text(p, buffer, size);
    // Both rewrites below change the path text, so they work on a scratch copy and the caller's
    // spec keeps its own form. The drive mapping runs first, so the short form is made from its
    // outcome. Neither result is tested: the caller gets whatever text scratch then holds.
    DiskFileSpec scratch;
    int err = fsp_disk_copy(&scratch, d);
    if (err) return err;
    fsp_disk_map_to_drive(&scratch);
    fsp_disk_to_short_path(&scratch);
    return fsp_copy_path_text(&scratch, buffer, size);
}

int fsp_get_display_name(FileSpec* spec, char* buffer, int size, int form) {
    if (!spec) return FSP_ERR_NULL;
    // Only the low byte of form counts, so 0x101 acts as 1. This works for memory specs as well,
    // since display_text belongs to FileSpec.
    return spec->display_text(buffer, size, form & 0xFF);
}

int fsp_make_absolute(FileSpec* spec, FileSpec* base) {
    FSP_PATH_OR(spec, FSP_ERR_NULL);
    return p->make_absolute(fsp_path_spec(base));
}

int fsp_make_relative(FileSpec* spec, FileSpec* base) {
    FSP_PATH_OR(spec, FSP_ERR_NULL);
    return p->make_relative(fsp_path_spec(base));
}

int fsp_resolve_shortcut(FileSpec* spec) {
    FSP_PATH_OR(spec, FSP_ERR_NULL);
    return p->resolve_shortcut();
}

int fsp_make_temp_name(FileSpec* spec) {
    FSP_PATH_OR(spec, FSP_ERR_NULL);
    return p->make_temp_name();
}

// The running piece's folder as a spec; without a piece, the current
// folder.  A remote piece has no local folder: the folder the process
// happens to be started in is not the piece's.
static DiskFileSpec* piece_folder_spec() {
    std::string folder = fsp_piece_folder();
    // Being remote matters only when no folder is set; a folder that is set is used either way.
    if (folder.empty() && fsp_piece_is_remote()) return nullptr;
    DiskFileSpec* base = fsp_registry_new_disk();
    if (!base) return nullptr;
    if (folder.empty()) {
        char cur[FSP_PATH_BUFFER] = {};
        pf::DWORD n = pf::GetCurrentDirectoryA(sizeof cur, cur);
        // GetCurrentDirectoryA returns the size it needs when the buffer is too small, so a count
        // of sizeof cur or more means that cur holds no usable path. The base then has an empty
        // folder.
        if (n > 0 && n < sizeof cur) folder = cur;
    }
    if (base->set_folder(folder.c_str()) != 0) {
        fsp_pool_release(base);
        return nullptr;
    }
    // The caller owns the pooled spec and must give it back with fsp_pool_release.
    return base;
}

int fsp_resolve_to_piece_folder(FileSpec* spec) {
    FSP_PATH_OR(spec, FSP_ERR_NULL);
    DiskFileSpec* base = piece_folder_spec();
    // FSP_ERR_NULL here can also mean a remote piece without a folder, or a base that could not be
    // made, not just a bad spec.
    if (!base) return FSP_ERR_NULL;
    int err = p->make_absolute(base);
    fsp_pool_release(base);
    return err;
}

int fsp_has_drive(FileSpec* spec) {
    DiskFileSpec* d = as_disk(spec);
    return d ? fsp_disk_has_drive(d) : 0;
}

int fsp_unc_root_length(FileSpec* spec) {
    DiskFileSpec* d = as_disk(spec);
    return d ? fsp_disk_unc_root_length(d) : 0;
}

int32_t fsp_get_free_space(FileSpec* spec) {
    FSP_PATH_OR(spec, 0);
    // With no piece folder set, the spec is measured as it stands. Otherwise it is measured as
    // seen from that folder, because a relative path says nothing about its drive.
    if (fsp_piece_folder().empty()) return fsp_free_bytes(p);
    DiskFileSpec* base = piece_folder_spec();
    if (!base) return fsp_free_bytes(p);
    int32_t result;
    if (p->equals(base)) {
        result = fsp_free_bytes(p);
    } else {
        // make_absolute rewrites the spec it is called on, so a copy takes the change and the
        // caller's path stays relative. If no copy can be had, the spec itself is measured.
        PathFileSpec* copy = fsp_registry_dup(p);
        if (copy) {
            copy->make_absolute(base);
            result = fsp_free_bytes(copy);
            fsp_pool_release(copy);
        } else {
            result = fsp_free_bytes(p);
        }
    }
    fsp_pool_release(base);
    return result;
}

int32_t fsp_get_cluster_size(FileSpec* spec) {
    FSP_PATH_OR(spec, 0);
    return fsp_cluster_size(p);
}

int fsp_check_name(FileSpec* spec) {
    // A URL passes when its name is not empty and has no space; the disk rules are not applied to
    // it. Memory and null specs give 0.
    if (UrlFileSpec* u = as_url(spec)) {
        std::string n = u->name_string();
        return !n.empty() && n.find(' ') == std::string::npos ? 1 : 0;
    }
    DiskFileSpec* d = as_disk(spec);
    return d ? fsp_disk_check_name(d) : 0;
}

void fsp_normalize(FileSpec* spec) {
    if (DiskFileSpec* d = as_disk(spec)) fsp_normalize_path(d);
}

// ---- kinds and comparison ----------------------------------------------------------------

int fsp_get_kind(FileSpec* spec) { return spec ? spec->kind() : 0; }
int fsp_is_url(FileSpec* spec) { return as_url(spec) ? 1 : 0; }
int fsp_is_memory(FileSpec* spec) { return as_memory(spec) ? 1 : 0; }

// Both specs must be of the same kind. Memory specs are never equal here, not even one compared
// with itself.
int fsp_equal(FileSpec* spec, FileSpec* other) {
    if (!spec || !other) return 0;
    if (as_url(spec) && as_url(other)) return as_url(spec)->equals(as_url(other));
    if (as_disk(spec) && as_disk(other)) return as_disk(spec)->equals(as_disk(other));
    return 0;
}

int fsp_same_folder(FileSpec* spec, FileSpec* other) {
    // Unlike fsp_equal, this lets a null other, or a disk spec paired with a URL, through to the
    // class method, which decides the answer. fsp_same_name and fsp_same_ext do likewise.
    if (!spec || as_memory(spec) || as_memory(other)) return 0;
    return static_cast<PathFileSpec*>(spec)->same_folder(fsp_path_spec(other));
}

int fsp_same_name(FileSpec* spec, FileSpec* other) {
    if (!spec || as_memory(spec) || as_memory(other)) return 0;
    return static_cast<PathFileSpec*>(spec)->same_name(fsp_path_spec(other));
}

int fsp_same_ext(FileSpec* spec, FileSpec* other) {
    if (!spec || as_memory(spec) || as_memory(other)) return 0;
    return static_cast<PathFileSpec*>(spec)->same_extension(fsp_path_spec(other));
}

void fsp_invalidate_drive_map() {
    // Only marks the connection table as out of date. Without a registry there is nothing to mark,
    // since a new one starts with stale at 1.
    if (FileSpecRegistry* r = fsp_registry()) r->stale = 1;
}
