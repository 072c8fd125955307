// The user record file: opening (and recreating a damaged file), flushing
// in place or into a redirected save folder, records and keyed items.
#include "store/exrec.h"

#include <cstdio>
#include <cstring>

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

// Errors of the file's own contents: a damaged, foreign or unreadable
// store.  Only these justify deleting the file and starting a new one;
// anything else (a busy disk, no access, a sharing violation) is passing
// and the saved progress must survive it.
bool is_damage(int error) { return error >= 5000 && error < 6000; }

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

// Errors found before the store is touched become the store's last error,
// which is this file's error state.
int fail(int error) { return rm_error = error; }

}  // namespace

uint16_t exrec_slot() { return g_slot; }
uint32_t exrec_key(uint16_t number) { return rm_make_id(g_slot, number); }

int exrec_open(FileSpec* spec, int) {
    exrec_close();
    if (spec) {
        fsp_release(g_name);
        g_name = fsp_dup(spec);
        // A file another player holds is refused as denied access.
        int held = fs_is_open_elsewhere(spec, 0);
        if (held) return fail(held == 32 ? FS_ERR_ACCESS : held);
        if (int rc = check_room(spec)) return fail(rc);
    }
    int rc = open_store(spec);
    if (rc && spec && is_damage(rc)) {
        fs_delete(spec);
        rc = open_store(spec);
    }
    return rc;
}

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
    for (uint32_t n = 2; n <= 0xFFFF; ++n) {
        if (rmdir_find(g_slot, n) >= 0) continue;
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
    if (rc && g_reporter) g_reporter(rc);
}

// ---- names ------------------------------------------------------------------------

namespace {

void record_extension(char* out, int size) {
    if (!str_load(out, size, 1472, 2) || !out[0]) std::snprintf(out, static_cast<size_t>(size), "rec");
}

}  // namespace

int exrec_set_file_type(FileSpec* spec) {
    char ext[16];
    record_extension(ext, sizeof ext);
    return fsp_set_extension(spec, ext);
}

int exrec_make_name(FileSpec* spec, const char* piece_name) {
    char ext[16], folder[FSP_PATH_BUFFER];
    record_extension(ext, sizeof ext);
    if (fsp_get_folder(spec, folder, sizeof folder)) folder[0] = 0;
    int limit = 259 - static_cast<int>(std::strlen(ext)) - static_cast<int>(std::strlen(folder));
    if (!piece_name || !piece_name[0]) return FS_ERR_BAD_NAME;
    char name[FSP_PATH_BUFFER * 2];
    std::snprintf(name, sizeof name, "%s", piece_name);
    // Shortened from its end a whole character at a time, so that a
    // double-byte character is never split.
    int length = static_cast<int>(std::strlen(name));
    while (length > 0 && length >= limit) {
        length = static_cast<int>(str_prev_char(name, name + length, 0) - name);
        name[length] = 0;
    }
    if (length <= 0) return FS_ERR_BAD_NAME;
    if (int rc = fsp_set_name(spec, name)) return rc;
    return fsp_set_extension(spec, ext);
}
