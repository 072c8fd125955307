/*
 * Buffers reads and writes of one file around a single system handle. Both directions share the
 * handle's one file position, so the two buffers are kept from holding bytes at once: reading
 * first writes out the waiting bytes, and writing first drops the read-ahead and moves the file
 * back to the reader's place. Callers open the stream before they read or write. Closing writes
 * what is waiting and frees both buffers, which a later open takes anew.
 */
#include "plugin/veakstream.h"

#include <cstring>

#include "platform/sys/file.h"
#include "platform/sys/lasterror.h"
#include "plugin/veakalloc.h"

namespace {

constexpr uint32_t kErrAccessDenied = 5;
constexpr uint32_t kErrNotEnoughMemory = 8;
constexpr uint32_t kErrInvalidAccess = 12;

bool is_open(const VeaFileStream* s) { return s->file != pf::INVALID_HANDLE_VALUE; }

// System memory of the size asked, halved after each refusal down to one
// byte; the size obtained goes to *got.
uint8_t* take_buffer(int32_t size, int32_t* got) {
    for (int32_t n = size > 0 ? size : 1; n >= 1; n /= 2) {
        if (auto* p = static_cast<uint8_t*>(veak_sys_take(static_cast<size_t>(n)))) {
            *got = n;
            return p;
        }
    }
    *got = 0;
    return nullptr;
}

void free_buffers(VeaFileStream* s) {
    veak_sys_give(s->read_buffer);
    veak_sys_give(s->write_buffer);
    s->read_buffer = s->write_buffer = nullptr;
    s->read_size = s->write_size = 0;
}

VeaResult write_file(VeaFileStream* s, const void* data, uint32_t count) {
    pf::DWORD done = 0;
    if (!pf::WriteFile(s->file, data, count, &done, nullptr) || done != count) return VEA_E_DAMAGED;
    return VEA_OK;
}

VeaResult flush(VeaFileStream* s) {
    if (s->waiting == 0) return VEA_OK;
    if (!is_open(s)) return VEA_E_STREAM_CLOSED;
    int32_t n = s->waiting;
    // The count is cleared before the write, so bytes whose write failed are not written again by
    // the next flush or by closing.
    s->waiting = 0;
    return write_file(s, s->write_buffer, static_cast<uint32_t>(n));
}

// Drops what the read buffer holds.  The file stands past the bytes not
// yet taken, so it is moved back to them: what is written next lands where
// the reader stopped, not past what it had not read.
VeaResult drop_read(VeaFileStream* s) {
    int32_t unread = s->held - s->read_at;
    s->held = s->read_at = 0;
    if (unread <= 0 || !is_open(s)) return VEA_OK;
    // The high half is -1 because the distance is a negative 64-bit number passed in two halves.
    // With held 100 and read_at 30 the move is -70; a high half of 0 would turn it into a jump of
    // nearly 4 GB forward.
    pf::LONG high = -1;
    // INVALID_SET_FILE_POINTER can also be the low half of a valid position, so the last error is
    // cleared first and decides whether the move failed.
    pf::SetLastError(0);
    if (pf::SetFilePointer(s->file, -unread, &high, pf::FILE_CURRENT) == pf::INVALID_SET_FILE_POINTER &&
        pf::GetLastError() != 0)
        return VEA_E_DAMAGED;
    return VEA_OK;
}

VeaResult file_position(VeaFileStream* s, uint64_t* out) {
    pf::LONG high = 0;
    pf::SetLastError(0);
    pf::DWORD low = pf::SetFilePointer(s->file, 0, &high, pf::FILE_CURRENT);
    if (low == pf::INVALID_SET_FILE_POINTER && pf::GetLastError() != 0) return VEA_E_DAMAGED;
    *out = (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low;
    return VEA_OK;
}

// ---- the table ----------------------------------------------------------------------

VeaResult st_query(VeaFileStream*, const VeaGuid*, void** out) {
    if (out) *out = nullptr;
    return VEA_E_NO_INTERFACE;
}

uint32_t st_add_ref(VeaFileStream* s) { return ++s->refs; }

VeaResult st_close(VeaFileStream* s) {
    if (!is_open(s)) return VEA_E_STREAM_CLOSED;
    VeaResult r = flush(s);
    free_buffers(s);
    if (!pf::CloseHandle(s->file) && r == VEA_OK) r = VEA_E_DAMAGED;
    s->file = pf::INVALID_HANDLE_VALUE;
    s->held = s->read_at = s->waiting = 0;
    return r == VEA_OK ? VEA_OK : VEA_E_DAMAGED;
}

uint32_t st_release(VeaFileStream* s) {
    if (--s->refs != 0) return s->refs;
    // The answer of this close is lost, so a caller that must know whether the last bytes were
    // written closes or flushes before letting go.
    if (is_open(s)) st_close(s);
    // A failed open can leave buffers on a closed stream; they are given back here.
    free_buffers(s);
    VeaAllocator* a = s->allocator;
    veak_free(a, s->path);
    veak_free(a, s);
    return 0;
}

VeaResult st_open(VeaFileStream* s, int32_t mode) {
    if (is_open(s)) return VEA_E_STREAM_OPEN;
    if (mode < 0 || mode > 2) return VEA_E_INVALID_ARG;
    // Mode 0 needs just the read buffer, mode 2 just the write buffer, mode 1 both. A buffer left
    // by a failed open is used again.
    if (mode != 2 && !s->read_buffer && !(s->read_buffer = take_buffer(s->requested, &s->read_size)))
        return VEA_E_OUT_OF_MEMORY;
    if (mode != 0 && !s->write_buffer && !(s->write_buffer = take_buffer(s->requested, &s->write_size)))
        return VEA_E_OUT_OF_MEMORY;
    s->held = s->read_at = s->waiting = 0;
    pf::DWORD access = mode == 0 ? pf::GENERIC_READ : mode == 2 ? pf::GENERIC_WRITE : pf::GENERIC_READ | pf::GENERIC_WRITE;
    pf::HANDLE h = pf::CreateFileA(s->path, access, 0, nullptr, pf::OPEN_EXISTING, 0, 0);
    if (h == pf::INVALID_HANDLE_VALUE) {
        uint32_t e = pf::GetLastError();
        if (e == kErrAccessDenied || e == kErrInvalidAccess) return VEA_E_ACCESS;
        if (e == kErrNotEnoughMemory) return VEA_E_OUT_OF_MEMORY;
        return VEA_E_DAMAGED;
    }
    s->file = h;
    return VEA_OK;
}

VeaResult st_read(VeaFileStream* s, void* buffer, uint32_t count) {
    if (!s->read_buffer) return VEA_E_ACCESS;
    if (VeaResult r = flush(s)) return r;
    auto* out = static_cast<uint8_t*>(buffer);
    // With 4 bytes left in the buffer and 10 asked, 4 are copied, the buffer is refilled and 6
    // more follow. If the file ends first, the bytes already copied stay in the caller's buffer
    // and count as read.
    while (count > 0) {
        if (s->read_at >= s->held) {
            if (!is_open(s)) return VEA_E_STREAM_CLOSED;
            pf::DWORD got = 0;
            if (!pf::ReadFile(s->file, s->read_buffer, static_cast<pf::DWORD>(s->read_size), &got, nullptr))
                return VEA_E_DAMAGED;
            if (got == 0) return VEA_E_END_OF_FILE;
            s->held = static_cast<int32_t>(got);
            s->read_at = 0;
        }
        uint32_t n = static_cast<uint32_t>(s->held - s->read_at);
        if (n > count) n = count;
        std::memcpy(out, s->read_buffer + s->read_at, n);
        s->read_at += static_cast<int32_t>(n);
        out += n;
        count -= n;
    }
    return VEA_OK;
}

VeaResult st_write(VeaFileStream* s, const void* data, uint32_t count) {
    if (!s->write_buffer) return VEA_E_ACCESS;
    if (VeaResult r = drop_read(s)) return r;
    // Data larger than the whole buffer goes straight to the file, after the waiting bytes so that
    // the order is kept.
    if (count > static_cast<uint32_t>(s->write_size)) {
        if (VeaResult r = flush(s)) return r;
        if (!is_open(s)) return VEA_E_STREAM_CLOSED;
        return write_file(s, data, count);
    }
    // With a buffer of 32768 and 32000 waiting, a write of 768 still fits, while one of 1000
    // flushes first and then starts at the buffer's beginning.
    if (count > static_cast<uint32_t>(s->write_size - s->waiting))
        if (VeaResult r = flush(s)) return r;
    std::memcpy(s->write_buffer + s->waiting, data, count);
    s->waiting += static_cast<int32_t>(count);
    return VEA_OK;
}

VeaResult st_get_position(VeaFileStream* s, uint64_t* out) {
    if (!is_open(s)) return VEA_E_STREAM_CLOSED;
    return file_position(s, out);
}

VeaResult st_set_position(VeaFileStream* s, uint64_t position) {
    s->held = s->read_at = 0;
    // Waiting bytes belong at the old position, so they are written before the file is moved.
    if (VeaResult r = flush(s)) return r;
    if (!is_open(s)) return VEA_E_STREAM_CLOSED;
    if (position > 0x7FFFFFFFu) return VEA_E_POSITION;
    pf::LONG high = 0;
    pf::SetLastError(0);
    if (pf::SetFilePointer(s->file, static_cast<pf::LONG>(position), &high, pf::FILE_BEGIN) ==
            pf::INVALID_SET_FILE_POINTER &&
        pf::GetLastError() != 0)
        return VEA_E_DAMAGED;
    return VEA_OK;
}

// Finds the end by moving there: the file stays at its end, and a write that follows appends.
VeaResult st_get_end(VeaFileStream* s, uint64_t* out) {
    if (!is_open(s)) return VEA_E_STREAM_CLOSED;
    s->held = s->read_at = 0;
    if (VeaResult r = flush(s)) return r;
    pf::LONG high = 0;
    pf::SetLastError(0);
    pf::DWORD low = pf::SetFilePointer(s->file, 0, &high, pf::FILE_END);
    if (low == pf::INVALID_SET_FILE_POINTER && pf::GetLastError() != 0) return VEA_E_DAMAGED;
    *out = (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low;
    return VEA_OK;
}

// A failed write of the waiting bytes is reported: data the caller thinks
// is in the file must not be lost silently.
VeaResult st_flush(VeaFileStream* s) { return flush(s); }

// Filled by position, so the order must match VeaFileStreamVtbl. Some neighbours, such as AddRef
// and Release, have the same signature, and the compiler would not notice them swapped.
const VeaFileStreamVtbl kStreamTable = {st_query, st_add_ref, st_release, st_open, st_close, st_read,
                                        st_write, st_get_position, st_set_position, st_get_end, st_flush};

}  // namespace

// The path is copied, and no file or buffer is touched until Open. The buffer pointers and
// counters are not set here, so this relies on veak_alloc giving zeroed memory.
VeaFileStream* veak_stream_new(VeaAllocator* a, const char* path, int32_t buffer_size) {
    if (!path) return nullptr;
    auto* s = static_cast<VeaFileStream*>(veak_alloc(a, sizeof(VeaFileStream)));
    if (!s) return nullptr;
    s->path = veak_strdup(a, path);
    if (!s->path) {
        veak_free(a, s);
        return nullptr;
    }
    s->vt = &kStreamTable;
    s->allocator = a;
    s->refs = 1;
    s->requested = buffer_size > 0 ? buffer_size : 32768;
    s->file = pf::INVALID_HANDLE_VALUE;
    return s;
}

VeaResult veak_stream_bytes_left(VeaFileStream* s, uint64_t* out) {
    *out = 0;
    if (!is_open(s)) return VEA_E_STREAM_CLOSED;
    uint64_t at = 0;
    if (VeaResult r = file_position(s, &at)) return r;
    pf::DWORD high = 0;
    pf::SetLastError(0);
    pf::DWORD low = pf::GetFileSize(s->file, &high);
    if (low == pf::INVALID_FILE_SIZE && pf::GetLastError() != 0) return VEA_E_DAMAGED;
    uint64_t size = (static_cast<uint64_t>(high) << 32) | low;
    // The file stands past the read-ahead, which is taken off again. In a file of 100 bytes with
    // 64 read into the buffer and 10 of them taken, unread is 54, pos is 10 and 90 bytes are left.
    uint64_t unread = static_cast<uint64_t>(s->held - s->read_at);
    uint64_t pos = at >= unread ? at - unread : 0;
    *out = size > pos ? size - pos : 0;
    return VEA_OK;
}
