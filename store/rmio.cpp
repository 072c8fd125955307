// File access of the object store: exact reads, checked writes, and the
// crash simulation that tests use to stop every change to files at a
// chosen point.
#include <csignal>

#include "store/rmint.h"

namespace {

// Puts range checks and a countdown of permitted changes in front of the file layer, and turns its
// failures into error codes. Writes, size changes and deletes each use up one permitted change;
// reads and flushes do not. The store-level calls at the end first let the journal save the
// original bytes, then either hold the write or drain what is held and go to the file.
int32_t g_crash_budget = -1;   // changes still allowed; -1 = no simulation
bool g_crashed = false;
int32_t g_kill_budget = -1;    // changes before the process is killed; -1 = never
int64_t g_flushes = 0;

bool change_allowed() {
    // Tested before the countdown, so a budget of 2 lets two changes through and kills the process
    // at the third.
    if (g_kill_budget == 0) raise(SIGKILL);
    if (g_kill_budget > 0) --g_kill_budget;
    if (g_crash_budget < 0) return true;
    // The budget stays at 0, so after the first refusal each later change is refused too, until a
    // test sets it again.
    if (g_crash_budget == 0) {
        g_crashed = true;
        return false;
    }
    --g_crash_budget;
    return true;
}

int layer_error(int fallback) {
    int e = fs_take_last_error();
    return e ? e : fallback;
}

}  // namespace

void rm_test_crash_after(int32_t writes) {
    g_crash_budget = writes < 0 ? -1 : writes;
    g_crashed = false;
}

void rm_test_kill_after(int32_t writes) { g_kill_budget = writes < 0 ? -1 : writes; }

bool rmio_crashed() { return g_crashed; }

int rmio_read(FsHandle f, int64_t offset, void* buffer, int32_t count) {
    if (count == 0) return RM_OK;
    // The file layer takes 32-bit offsets, so the range is checked in 64 bits before the cast.
    if (offset < 0 || offset + count > 0x7FFFFFFF) return RM_ERR_SHORT_READ;
    int32_t got = fs_read_at(f, buffer, count, 0, static_cast<int32_t>(offset));
    if (got < 0) return layer_error(RM_ERR_SHORT_READ);
    return got < count ? RM_ERR_SHORT_READ : RM_OK;
}

int rmio_write(FsHandle f, int64_t offset, const void* data, int32_t count) {
    if (count == 0) return RM_OK;
    if (offset < 0 || offset + count > 0x7FFFFFFF) return RM_ERR_DISK_FULL;
    if (!change_allowed()) return RM_ERR_DISK_FULL;
    int32_t put = fs_write_at(f, data, count, 0, static_cast<int32_t>(offset));
    if (put != count) return layer_error(RM_ERR_DISK_FULL);
    return RM_OK;
}

int rmio_set_size(FsHandle f, int64_t size) {
    if (size < 0 || size > 0x7FFFFFFF) return RM_ERR_DISK_FULL;
    if (!change_allowed()) return RM_ERR_DISK_FULL;
    if (fs_set_size(f, static_cast<int32_t>(size)) < 0) return layer_error(RM_ERR_DISK_FULL);
    return RM_OK;
}

int64_t rm_test_flush_count() { return g_flushes; }

int rmio_flush(FsHandle f) {
    // Refused once a simulated crash has happened, so a caller cannot take a flush after it for
    // success.
    if (g_crashed) return RM_ERR_DISK_FULL;
    ++g_flushes;
    fs_flush(f);
    return RM_OK;
}

int rmio_delete(FileSpec* spec) {
    if (!change_allowed()) return RM_ERR_DISK_FULL;
    return fs_delete(spec);
}

int rmio_store_write(StoreFile* sf, int64_t offset, const void* data, int32_t count) {
    int rc = rmjrnl_before_write(sf, offset, count);
    // Held only while a save runs with a journal open; the original bytes were appended just
    // above, but the journal may not be flushed yet.
    if (!rc && sf->jbatch && sf->jfile) return rmjrnl_hold(sf, offset, data, count);
    // Flushes a dirty journal and makes earlier held writes first, which keeps the order.
    if (!rc) rc = rmjrnl_drain(sf);
    return rc ? rc : rmio_write(sf->file, offset, data, count);
}

// A size change lands after the writes held before it.
int rmio_store_set_size(StoreFile* sf, int64_t size) {
    // Cutting the file loses its tail, so that is journalled first: from 1000 original bytes to
    // 600, the range is 400 bytes at 600. Growth loses nothing, as recovery sets the old size
    // again.
    if (rmjrnl_active(sf) && size < sf->jorig) {
        int rc = rmjrnl_before_write(sf, size, sf->jorig - size);
        if (rc) return rc;
    }
    int rc = rmjrnl_drain(sf);
    return rc ? rc : rmio_set_size(sf->file, size);
}
