// The user record file: opening, keeping a damaged file aside, flushing in
// place or into a redirected save folder, records and keyed items, and the
// file's name.
#include "store/exrec.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/sys/file.h"
#include "platform/sys/lasterror.h"
#include "shell/str.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/rm.h"
#include "store/rmint.h"
#include "store/ver.h"

namespace {

uint16_t g_slot = 0;
bool g_redirect = false;
FileSpec* g_save_folder = nullptr;
FileSpec* g_name = nullptr;   // the file last opened, kept to name a redirected copy
ExrecErrorReporter g_reporter = nullptr;
int g_first_error = 0;        // the first store error of a record operation since the open

int open_store(FileSpec* spec) {
    int rc = rm_open_store(spec, RM_SLOT_USER_RECORDS, RM_OPEN_WRITABLE, ver_store_header,
                           VER_USER_RECORDS, 1);
    if (rc == 0) g_slot = RM_SLOT_USER_RECORDS;
    return rc;
}

// The volume must have room for the file before it is touched.  Free space
// that cannot be read is an error of its own (the disk is not usable), not
// a silent cancel: the caller reports why the file could not be opened.
int check_room(FileSpec* spec) {
    int32_t free_bytes = fsp_get_free_space(spec);
    if (free_bytes < 0) return FS_ERR_UNREACHABLE;
    return free_bytes < EXREC_MIN_FREE ? FS_ERR_NO_ROOM : 0;
}

// A folder (or anything else that is not a file) where the record file
// belongs can never be opened as one: it is damage, which the caller keeps
// aside under a name that says so before the run starts a new file.
bool names_a_folder(FileSpec* spec) {
    if (fsp_get_kind(spec) != FSP_KIND_DISK) return false;
    char path[FSP_PATH_BUFFER] = {};
    if (fsp_get_full_path(spec, path, sizeof path) != 0) return false;
    const pf::DWORD attributes = pf::GetFileAttributesA(path);
    return attributes != pf::INVALID_FILE_ATTRIBUTES && (attributes & pf::FILE_ATTRIBUTE_DIRECTORY);
}

// Errors found before the store is touched become the store's last error,
// which is this file's error state.
int fail(int error) { return rm_error = error; }

}  // namespace

uint16_t exrec_slot() { return g_slot; }
uint32_t exrec_key(uint16_t number) { return rm_make_id(g_slot, number); }

int exrec_open(FileSpec* spec, int) {
    exrec_close();
    g_first_error = 0;
    if (spec) {
        fsp_release(g_name);
        g_name = fsp_dup(spec);
        // A file another player holds is refused as denied access, once a
        // player that is ending has had its time to let it go.
        int held = fs_is_open_elsewhere_after_wait(spec, 0);
        if (held) return fail(held == 32 ? FS_ERR_ACCESS : held);
        if (int rc = check_room(spec)) return fail(rc);
        if (names_a_folder(spec)) return fail(RM_ERR_DAMAGED);
    }
    // A damaged file is reported, never replaced here: the caller keeps it
    // aside before it starts a new one.
    return open_store(spec);
}

int exrec_is_damage(int error) { return error >= 5000 && error < 6000; }

void exrec_close() {
    if (g_slot) rm_close_store(g_slot);
    g_slot = 0;
}

int exrec_is_memory_only() { return g_slot && rm_get_file(g_slot) == 0; }

void exrec_set_save_folder(FileSpec* folder) {
    fsp_release(g_save_folder);
    g_save_folder = folder ? fsp_dup(folder) : nullptr;
    g_redirect = g_save_folder != nullptr;
}

int close_write_store_file(FileSpec* target, int slot) {
    if (fs_is_open_elsewhere(target, 0)) return FS_ERR_ACCESS;
    int rc = fs_create_file(target);
    if (rc) return rc;
    fs_take_last_error();
    FsHandle f = fs_open(target, FS_MODE_READ_WRITE);
    rc = f ? rm_save_store_as(slot, f, 0) : fs_take_last_error();
    if (f) fs_close(f);
    if (!f && !rc) rc = FS_ERR_NOT_FOUND;
    if (rc) fs_delete(target);
    return rc;
}

int exrec_flush() {
    if (!g_slot) return 0;
    if (!g_redirect || rm_get_file(g_slot)) return rm_save_store(g_slot, 0);
    // A memory-only file is written whole into the save folder.
    if (!g_name) return rm_error = FSP_ERR_NULL;
    char folder[FSP_PATH_BUFFER];
    if (int rc = fsp_get_folder(g_save_folder, folder, sizeof folder)) return rm_error = rc;
    FileSpec* target = fsp_dup(g_name);
    if (!target) return rm_error = RM_ERR_NO_MEMORY;
    int rc = fsp_set_folder(target, folder);
    if (!rc) rc = close_write_store_file(target, g_slot);
    rm_error = rc;
    fsp_release(target);
    return rc;
}

void exrec_reset() {
    exrec_close();
    exrec_set_save_folder(nullptr);
    fsp_release(g_name);
    g_name = nullptr;
}

// ---- records ----------------------------------------------------------------------

uint16_t exrec_new_record() {
    if (!g_slot) return 0;
    // Numbers are handed out from 2 upward, the first one not in use.
    if (uint32_t n = rmdir_first_free(g_slot, 2)) {
        // An empty record still needs a block: storing none deletes.
        MemHandle empty = mem_alloc(2, 0);
        if (!empty) return 0;
        uint32_t id = exrec_key(static_cast<uint16_t>(n));
        if (rm_store_object(id, EXREC_TYPE, empty, 0)) {
            mem_free(empty);
            exrec_report_error();
            return 0;
        }
        rm_unlock_object(id, 0);
        return static_cast<uint16_t>(n);
    }
    return 0;
}

int exrec_delete_record(uint16_t number) {
    if (!g_slot || rmdir_find(g_slot, number) < 0) return 0;
    int rc = rm_delete_object(exrec_key(number));
    exrec_report_error();
    return rc;
}

MemHandle exrec_load_record(uint16_t number) {
    if (!g_slot) return 0;
    MemHandle h = rm_load_object(exrec_key(number));
    exrec_report_error();
    return h;
}

// exrec_held_block's look-up, once the store's count has moved.
MemHandle exrec_look_held(uint16_t number, MemHandle block, uint32_t* checked) {
    if (!g_slot || rm_get_loaded_block(exrec_key(number)) != block) return 0;
    *checked = rm_loaded_changes();
    return block;
}

void exrec_release_record(uint16_t number) {
    if (g_slot) rm_unlock_object(exrec_key(number), 0);
}

void exrec_drop_record(uint16_t number, int and_delete) {
    if (!number) return;
    exrec_release_record(number);
    if (and_delete) exrec_delete_record(number);
}

int exrec_store_record(uint16_t number, MemHandle block, int32_t size) {
    if (!g_slot) return 0;
    rm_store_object(exrec_key(number), EXREC_TYPE, block, size);
    int rc = rm_last_error();
    exrec_report_error();
    return rc;
}

int32_t exrec_record_size(uint16_t number) {
    if (!g_slot || rmdir_find(g_slot, number) < 0) return 0;
    int32_t n = rm_get_object_size(exrec_key(number), 1);
    return n < 0 ? 0 : n;
}

// ---- items ------------------------------------------------------------------------

uint32_t exrec_get_item(uint16_t number, uint16_t tag, void* buffer, uint32_t size) {
    if (!g_slot) {
        if (buffer && size) std::memset(buffer, 0, size);
        return 0;
    }
    uint32_t n = fg_get_block(exrec_key(number), tag, buffer, size);
    exrec_report_error();
    return n;
}

int exrec_put_item(uint16_t number, uint16_t tag, const void* data, uint32_t length) {
    if (!g_slot) return 0;
    int rc = fg_set_item(exrec_key(number), EXREC_TYPE, tag, data, length);
    exrec_report_error();
    return rc;
}

uint8_t* exrec_lock_item(uint16_t number, uint16_t tag, uint16_t* length) {
    if (length) *length = 0;
    if (!g_slot) return nullptr;
    uint8_t* p = fg_lock_item(exrec_key(number), tag, length);
    exrec_report_error();
    return p;
}

void exrec_unlock_item(uint16_t number, uint16_t tag, int changed, uint8_t* address) {
    if (g_slot) fg_unlock_item(exrec_key(number), tag, changed, address);
}

int exrec_enumerate_items(uint16_t number, FgVisit callback, void* argument) {
    if (!g_slot) return 0;
    int rc = fg_enumerate_items(exrec_key(number), callback, argument);
    exrec_report_error();
    return rc;
}

void exrec_set_error_reporter(ExrecErrorReporter reporter) { g_reporter = reporter; }

void exrec_report_error() {
    int rc = rm_last_error();
    if (rc && !g_first_error) g_first_error = rc;
    if (rc && g_reporter) g_reporter(rc);
}

int exrec_first_error() { return g_first_error; }

// ---- names ------------------------------------------------------------------------

namespace {

constexpr int NAME_MAX_BYTES = 255;   // one name on the host's file systems
constexpr int PATH_MAX_TEXT = FSP_MAX_PATH - 1;
constexpr int KEEP_LIMIT = 999;       // kept copies of damaged files beside one record file

void record_extension(char* out, int size) {
    if (!str_load(out, size, 1472, 2) || !out[0]) std::snprintf(out, static_cast<size_t>(size), "rec");
}

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Bytes of the unit of a name at `at`: a %XX escape (a hosted piece's name
// is its URL's), else one single- or double-byte character.  Names are cut
// between units only.
size_t unit_length(const std::string& s, size_t at) {
    if (s[at] == '%' && at + 2 < s.size() && is_hex(s[at + 1]) && is_hex(s[at + 2])) return 3;
    return static_cast<size_t>(str_next_char(s.c_str() + at) - (s.c_str() + at));
}

// The longest run of whole units from the start that takes at most `limit` bytes.
std::string whole_units(const std::string& s, size_t limit) {
    size_t at = 0;
    while (at < s.size()) {
        size_t n = unit_length(s, at);
        if (at + n > limit) break;
        at += n;
    }
    return s.substr(0, at);
}

// The name with each character that no file name may hold (a URL may)
// written as its %XX escape.
std::string escape_unusable(const std::string& s) {
    std::string out;
    for (size_t at = 0; at < s.size();) {
        size_t n = unit_length(s, at);
        auto c = static_cast<unsigned char>(s[at]);
        if (n == 1 && (c < 0x20 || std::strchr("<>:\"/\\|?*", c))) {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            out += escape;
        } else {
            out.append(s, at, n);
        }
        at += n;
    }
    return out;
}

// FNV-1a: a hash of the whole name that does not change between runs.
uint32_t name_hash(const std::string& s) {
    uint32_t h = 2166136261u;
    for (unsigned char c : s) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

// A name split at its last dot (a trail byte is never taken for one): the
// part before it and the extension.
void split_extension(const std::string& name, std::string* base, std::string* ext) {
    size_t dot = 0;
    for (size_t at = 0; at < name.size(); at += unit_length(name, at))
        if (name[at] == '.') dot = at;
    *base = dot > 0 ? name.substr(0, dot) : name;
    *ext = dot > 0 ? name.substr(dot + 1) : std::string();
}

void folder_of(FileSpec* spec, char* folder, int size) {
    if (fsp_get_folder(spec, folder, size)) folder[0] = 0;
}

// Bytes a name may take in `folder`: the path stays within the platform's
// limit and the name within the host's.
int name_room(const char* folder) {
    return std::min(NAME_MAX_BYTES, PATH_MAX_TEXT - static_cast<int>(std::strlen(folder)));
}

// A name that stands as it is: it fits the limit record files have always
// been named within, and holds only characters a file name may.
bool keeps_its_name(const std::string& name, int limit) {
    return static_cast<int>(name.size()) < limit && escape_unusable(name) == name;
}

}  // namespace

int exrec_set_file_type(FileSpec* spec) {
    char ext[16];
    record_extension(ext, sizeof ext);
    return fsp_set_extension(spec, ext);
}

int exrec_make_name(FileSpec* spec, const char* piece_name) {
    if (!piece_name || !piece_name[0]) return FS_ERR_BAD_NAME;
    char ext[16], folder[FSP_PATH_BUFFER];
    record_extension(ext, sizeof ext);
    folder_of(spec, folder, sizeof folder);
    const std::string name = piece_name;
    const int ext_length = static_cast<int>(std::strlen(ext));
    if (keeps_its_name(name, PATH_MAX_TEXT - ext_length - static_cast<int>(std::strlen(folder)))) {
        int rc = fsp_set_name(spec, name.c_str());
        if (!rc) rc = fsp_set_extension(spec, ext);
        PathFileSpec* made = fsp_path_spec(spec);
        if (rc || (made && static_cast<int>(made->name_string().size()) <= NAME_MAX_BYTES)) return rc;
    }
    // Any other name is shortened between whole characters and escapes and
    // ends in "~" and the hash of the whole name, so that pieces whose names
    // share the part kept still have record files of their own.
    char tail[16];
    std::snprintf(tail, sizeof tail, "~%08X.", name_hash(name));
    int room = name_room(folder) - static_cast<int>(std::strlen(tail)) - ext_length;
    if (room < 1) return FS_ERR_BAD_NAME;
    std::string base, old_ext;
    split_extension(name, &base, &old_ext);
    std::string made = whole_units(escape_unusable(base), static_cast<size_t>(room)) + tail + ext;
    return fsp_set_name(spec, made.c_str());
}

int exrec_keep_damaged(FileSpec* spec, FileSpec** kept) {
    if (kept) *kept = nullptr;
    PathFileSpec* path = fsp_path_spec(spec);
    if (!path || fsp_get_kind(spec) != FSP_KIND_DISK) return FS_ERR_REFUSED;
    std::string base, ext;
    split_extension(path->name_string(), &base, &ext);
    if (!ext.empty()) ext = "." + ext;
    char folder[FSP_PATH_BUFFER];
    folder_of(spec, folder, sizeof folder);
    int rc = FS_ERR_BAD_NAME;
    for (int n = 1; n <= KEEP_LIMIT; ++n) {
        char mark[24];
        if (n == 1) std::snprintf(mark, sizeof mark, ".damaged");
        else std::snprintf(mark, sizeof mark, ".damaged-%d", n);
        int room = name_room(folder) - static_cast<int>(std::strlen(mark) + ext.size());
        if (room < 1) return FS_ERR_BAD_NAME;
        FileSpec* target = fsp_dup(spec);
        if (!target) return RM_ERR_NO_MEMORY;
        rc = fsp_set_name(target, (whole_units(base, static_cast<size_t>(room)) + mark + ext).c_str());
        if (!rc) rc = fs_rename(spec, target);
        if (!rc && kept) *kept = target;
        else fsp_release(target);
        // An earlier kept file is never written over: the next number is tried.
        if (rc != static_cast<int>(pf::ERROR_ALREADY_EXISTS) && rc != static_cast<int>(pf::ERROR_FILE_EXISTS))
            return rc;
    }
    return rc;
}
