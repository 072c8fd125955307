// Open files: the slot table, the record table and positioned I/O over
// disk, memory and host files.
#include "store/fs.h"

#include <algorithm>
#include <cstring>

#include "hostlink/inet.h"
#include "hostlink/netprof.h"
#include "platform/sys/lasterror.h"
#include "store/fsp.h"
#include "store/fsint.h"

namespace {

// Keeps up to 99 files open at once, each as a slot with its kind and handle plus a record in
// g_records with a disk file's path or a memory file's contents, size and position. fs_open takes
// a slot, opens the object and then appends the record; later calls turn the handle into a slot
// with fs_slot_of and branch on its kind. Reads and writes go through fs_seek first, which moves
// the platform's or host's pointer or the position in the record. fs_init must run before the
// first open because it creates the record table.
FsSlot g_slots[FS_SLOT_COUNT];
ElementTable g_records;
uint32_t g_next_serial = 1;

constexpr uint32_t kRecordKey = 0x80000;   // the handle pair in the first 8 bytes
constexpr uint32_t kMemoryFlag = 0x10000;

}  // namespace

// A handle is accepted when its low word is 1 to 99, its high word is 0 and the slot is in use. So
// 5 finds slot 5 if a file is open there, while 0x100000005 has the same low word but gives null.
FsSlot* fs_slot_of(FsHandle h) {
    uint32_t slot = fs_handle_slot(h);
    if (slot == 0 || slot >= FS_SLOT_COUNT || (h >> 32) != 0) return nullptr;
    if (g_slots[slot].kind == FS_SLOT_FREE) return nullptr;
    return &g_slots[slot];
}

// Hands the code back so that a caller can store the error and return it in one statement.
int fs_set_error(int code) {
    pf::SetLastError(static_cast<uint32_t>(code));
    return code;
}

// Taking the error also clears it, so a second call with no failure in between gives 0.
int fs_take_last_error() {
    int code = static_cast<int>(pf::GetLastError());
    pf::SetLastError(0);
    return code;
}

// Slots are wiped without closing what they hold, so files still open have to be closed with
// fs_free first. The result is 1 on success and 0 when the record table cannot be made.
int fs_init() {
    for (FsSlot& s : g_slots) s = FsSlot{};
    wbs_free(&g_records);
    return wbs_create(&g_records, sizeof(FsRecord), nullptr) ? 1 : 0;
}

void fs_free() {
    // A bare slot number works as a handle because a handle's high word is 0. The table is freed
    // after this loop, since fs_close needs a file's record to release it.
    for (uint32_t slot = 1; slot < FS_SLOT_COUNT; ++slot)
        if (g_slots[slot].kind != FS_SLOT_FREE) fs_close(slot);
    wbs_free(&g_records);
}

int fs_open_count() {
    int n = 0;
    for (uint32_t slot = 1; slot < FS_SLOT_COUNT; ++slot) n += g_slots[slot].kind != FS_SLOT_FREE;
    return n;
}

uint32_t fs_open_kind(FsHandle h) {
    FsSlot* s = fs_slot_of(h);
    return s ? s->kind : FS_SLOT_FREE;
}

// ---- records --------------------------------------------------------------------------

bool fs_record_get(FsHandle h, FsRecord* out, uint32_t* position) {
    FsRecord key{};
    key.slot = static_cast<int32_t>(fs_handle_slot(h));
    // The search compares the handle pair only, so the slot number is all that has to be filled
    // in. Position 0 means no match, which is why the position also decides the result.
    uint32_t pos = wbs_find(&g_records, &key, out, kRecordKey);
    if (position) *position = pos;
    return pos != 0;
}

// Callers work on a copy of the record, so a new size, position or contents handle takes effect
// only once it is put back here. The position must be the one fs_record_get reported for the same
// file.
bool fs_record_put(uint32_t position, const FsRecord& record) {
    return wbs_set_item(&g_records, position, &record) != 0;
}

namespace {

// Gives the lowest free slot, or 0 when none is left. The slot stays marked free until one of the
// open functions fills it. Numbers are reused, so a handle must not be kept after fs_close: the
// same value may then name another file.
uint32_t take_slot() {
    for (uint32_t slot = 1; slot < FS_SLOT_COUNT; ++slot)
        if (g_slots[slot].kind == FS_SLOT_FREE) return slot;
    return 0;
}

void free_slot(uint32_t slot) { g_slots[slot] = FsSlot{}; }

// The read flag wins over the low bits, so mode 10 (8 + 2) counts as reading. This has to agree
// with access_for, because fs_open applies the trust check only to modes accepted here.
bool open_for_writing(int mode) {
    if (mode & FS_MODE_READ_FLAG) return false;
    return mode == FS_MODE_WRITE || mode == FS_MODE_READ_WRITE || mode == FS_MODE_READ_WRITE_3;
}

pf::DWORD access_for(int mode) {
    if (mode & FS_MODE_READ_FLAG) return pf::GENERIC_READ;
    switch (mode) {
        case FS_MODE_WRITE: return pf::GENERIC_WRITE;
        case FS_MODE_READ_WRITE:
        case FS_MODE_READ_WRITE_3: return pf::GENERIC_READ | pf::GENERIC_WRITE;
        // A mode outside the known values, such as 4, gets read access only.
        default: return pf::GENERIC_READ;
    }
}

// Opens a disk file into the slot; 0 or the error.
int open_disk(uint32_t slot, DiskFileSpec* spec, int mode, FsRecord* rec) {
    // Resolving the folder changes the spec, so it is done on a pooled copy and the caller's spec
    // stays as it was. The copy has to be released on the refusal path as well as the normal one.
    DiskFileSpec* abs = fsp_registry_new_disk();
    if (!abs) return FS_ERR_NO_MEMORY;
    fsp_disk_copy(abs, spec);
    fsp_resolve_to_piece_folder(abs);
    if (!fsp_disk_check_name(abs)) {
        fsp_pool_release(abs);
        return FS_ERR_BAD_NAME;
    }
    // The path is taken out as a string first, because the copy is given back on the next line.
    std::string path = abs->path_string();
    fsp_pool_release(abs);
    pf::HANDLE h = pf::INVALID_HANDLE_VALUE;
    // Up to three tries follow one another without a pause. OPEN_EXISTING means that a write mode
    // does not create a missing file, and FILE_SHARE_READ lets others read the file but not write
    // it while it is open.
    for (int attempt = 0; attempt < 3 && h == pf::INVALID_HANDLE_VALUE; ++attempt)
        h = pf::CreateFileA(path.c_str(), access_for(mode), pf::FILE_SHARE_READ, nullptr, pf::OPEN_EXISTING,
                            pf::FILE_ATTRIBUTE_NORMAL, 0);
    if (h == pf::INVALID_HANDLE_VALUE) {
        uint32_t err = pf::GetLastError();
        // fs_open takes 0 as success, so a failure without a platform code is turned into 2.
        return err ? static_cast<int>(err) : FS_ERR_NOT_FOUND;
    }
    g_slots[slot] = FsSlot{h, 0, FS_SLOT_DISK};
    // At most one byte less than the field is copied; fs_open zeroed the record, so the text stays
    // terminated. fs_get_open_free_space uses this path later.
    std::memcpy(rec->path, path.data(), std::min(path.size(), sizeof rec->path - 1));
    return 0;
}

int open_memory(uint32_t slot, MemoryFileSpec* spec, FsRecord* rec) {
    if (!spec->contents) return FS_ERR_NOT_FOUND;
    // The file works on a duplicate, so writes through the handle leave the spec's contents alone.
    // The duplicate belongs to the record until fs_close frees it.
    MemHandle copy = mem_duplicate(spec->contents);
    if (!copy) return FS_ERR_NO_MEMORY;
    // A memory file has no platform handle, so its slot gets a running number, which skips 0 when
    // it wraps.
    g_slots[slot] = FsSlot{g_next_serial++, kMemoryFlag, FS_SLOT_MEMORY};
    if (g_next_serial == 0) g_next_serial = 1;
    rec->contents = copy;
    // The size may not exceed the block that backs it: a spec that says 500 over a block of 400
    // bytes opens with size 400. A negative block size counts as 0.
    rec->size = static_cast<int32_t>(std::min<uint32_t>(spec->size, static_cast<uint32_t>(std::max(mem_get_size(copy), 0))));
    rec->position = 0;
    rec->capacity = static_cast<int32_t>(std::min<uint32_t>(spec->capacity, 0x7FFFFFFF));
    return 0;
}

int open_host(uint32_t slot, UrlFileSpec* spec) {
    uint32_t stream = 0;
    // Whatever error the host gives, the caller sees code 2.
    if (inet_host_open_file(spec->path_string().c_str(), &stream) != 0) return FS_ERR_NOT_FOUND;
    g_slots[slot] = FsSlot{stream, 0, FS_SLOT_HOST};
    return 0;
}

// Closes what a slot holds, without touching the records.
void release_slot_object(uint32_t slot) {
    // A memory slot has nothing to close here: its contents handle is in the record, and the
    // caller frees it.
    const FsSlot& s = g_slots[slot];
    if (s.kind == FS_SLOT_DISK) pf::CloseHandle(s.handle);
    else if (s.kind == FS_SLOT_HOST) inet_host_close_file(s.handle);
}

}  // namespace

// Returns 0 on failure, with the reason in the last-error value. The mode matters to disk files
// only; memory and host files open the same way whatever it says.
FsHandle fs_open(FileSpec* spec, int mode) {
    if (!spec) {
        fs_set_error(FSP_ERR_NULL);
        return 0;
    }
    int kind = spec->kind();
    if (kind == FSP_KIND_DISK && open_for_writing(mode) && inet_get_trust_mode() == 1) {
        fs_set_error(FS_ERR_UNTRUSTED);
        return 0;
    }
    uint32_t slot = take_slot();
    if (!slot) {
        fs_set_error(FS_ERR_NO_MEMORY);
        return 0;
    }
    FsRecord rec{};
    rec.slot = static_cast<int32_t>(slot);
    int err;
    // The casts rely on kind() alone, and a kind that is neither URL nor memory is handled as a
    // disk file.
    if (kind == FSP_KIND_URL) err = open_host(slot, static_cast<UrlFileSpec*>(spec));
    else if (kind == FSP_KIND_MEMORY) err = open_memory(slot, static_cast<MemoryFileSpec*>(spec), &rec);
    else err = open_disk(slot, static_cast<DiskFileSpec*>(spec), mode, &rec);
    if (err) {
        free_slot(slot);
        fs_set_error(err);
        return 0;
    }
    // fs_close finds a file through its record, so an open without one has to be undone here. The
    // object is released before free_slot, which wipes the handle needed to close it.
    if (!wbs_append(&g_records, &rec)) {
        release_slot_object(slot);
        if (rec.contents) mem_free(rec.contents);
        free_slot(slot);
        fs_set_error(FS_ERR_NO_MEMORY);
        return 0;
    }
    // Clears a code that an earlier call or a failed attempt may have left, so that success reads
    // as 0.
    fs_set_error(0);
    return static_cast<FsHandle>(slot);
}

// A memory file's record and slot go with its handle: keeping them (so
// that the contents stay readable after closing) would leave the slot taken
// for good, and after 99 memory files every open would fail.
void fs_close(FsHandle h) {
    FsSlot* s = fs_slot_of(h);
    if (!s) return;
    uint32_t slot = fs_handle_slot(h);
    FsRecord rec;
    uint32_t pos = 0;
    if (!fs_record_get(h, &rec, &pos)) return;
    // rec is a copy, so the contents handle is still at hand after the record has gone.
    wbs_delete(&g_records, pos);
    if (s->kind == FS_SLOT_MEMORY) {
        if (rec.contents) mem_free(rec.contents);
        fs_set_error(0);
    } else {
        release_slot_object(slot);
    }
    free_slot(slot);
}

// ---- positioned I/O ---------------------------------------------------------------------

int32_t fs_seek(FsHandle h, int32_t offset, int method) {
    FsSlot* s = fs_slot_of(h);
    if (!s) {
        fs_set_error(FS_ERR_NOT_FOUND);
        return -1;
    }
    if (s->kind == FS_SLOT_DISK) {
        pf::DWORD pos = pf::SetFilePointer(s->handle, offset, nullptr, static_cast<pf::DWORD>(method));
        if (pos == pf::INVALID_SET_FILE_POINTER && pf::GetLastError() != 0) return -1;
        // Results are signed and -1 means failure, so 0x7FFFFFFF is the highest position that can
        // be reported. Beyond it the caller gets -1 although the platform's pointer has moved.
        return pos > 0x7FFFFFFFu ? -1 : static_cast<int32_t>(pos);
    }
    if (s->kind == FS_SLOT_HOST) {
        int32_t pos = -1;
        if (inet_host_seek_file(s->handle, offset, method, &pos) != 0) return -1;
        return pos;
    }
    FsRecord rec;
    uint32_t at = 0;
    if (!fs_record_get(h, &rec, &at)) {
        fs_set_error(FS_ERR_NOT_FOUND);
        return -1;
    }
    // Methods 0, 1 and 2 count from the start, the current position and the end; another method
    // gives base -1 and is refused. With size 100, method 2 and offset -10 the target is 90. The
    // sum is 64-bit, so it cannot overflow.
    int64_t base = method == 0 ? 0 : method == 1 ? rec.position : method == 2 ? rec.size : -1;
    int64_t target = base + offset;
    // A memory position may equal the size but not pass it, so a write can extend the file at its
    // end without leaving a gap.
    if (base < 0 || target < 0 || target > rec.size) {
        fs_set_error(FS_ERR_BAD_POSITION);
        return -1;
    }
    rec.position = static_cast<int32_t>(target);
    fs_record_put(at, rec);
    return rec.position;
}

int32_t fs_read_at(FsHandle h, void* buffer, int32_t count, int method, int32_t offset) {
    FsSlot* s = fs_slot_of(h);
    if (!s) {
        fs_set_error(FS_ERR_NOT_FOUND);
        return -1;
    }
    if (count < 0 || (!buffer && count > 0)) {
        fs_set_error(pf::ERROR_INVALID_PARAMETER);
        return -1;
    }
    // Moving to a place past the end of a memory file fails with -1, while reading exactly at the
    // end gives 0 bytes.
    if (fs_seek(h, offset, method) < 0) return -1;
    if (s->kind == FS_SLOT_MEMORY) {
        // The record is fetched after fs_seek because the seek stored the new position in it.
        FsRecord rec;
        uint32_t at = 0;
        if (!fs_record_get(h, &rec, &at)) return -1;
        // A read is cut at the end of the file: with size 100, position 90 and count 20, n is 10.
        int32_t n = std::max(0, std::min(count, rec.size - rec.position));
        if (n > 0) {
            const uint8_t* p = static_cast<const uint8_t*>(mem_lock(rec.contents));
            if (!p) return fs_set_error(FS_ERR_NOT_FOUND), -1;
            std::memcpy(buffer, p + rec.position, static_cast<size_t>(n));
            mem_unlock(rec.contents);
        }
        rec.position += n;
        fs_record_put(at, rec);
        return n;
    }
    // Timing covers disk and host reads; memory reads have already returned.
    NetprofMeasure m;
    netprof_measure_init(&m, NETPROF_READ_FILE);
    int32_t got = -1;
    if (s->kind == FS_SLOT_DISK) {
        pf::DWORD n = 0;
        if (pf::ReadFile(s->handle, buffer, static_cast<pf::DWORD>(count), &n, nullptr)) got = static_cast<int32_t>(n);
    } else {
        int32_t n = 0;
        if (inet_host_read_file(s->handle, buffer, count, &n) == 0) got = n;
        else fs_set_error(FS_ERR_HOST_READ);
    }
    // A failed read counts its time and no bytes.
    netprof_measure_add(&m, got);
    netprof_measure_done(&m);
    return got;
}

namespace {

// Makes room for a memory file to reach `end` bytes; false when it cannot.
bool grow_memory(FsRecord& rec, int64_t end) {
    // The limit is tested while end is still 64-bit, before it is narrowed for the memory calls.
    if (end > 0x7FFFFFF0) return false;
    int32_t have = rec.contents ? mem_get_size(rec.contents) : 0;
    if (have >= end) return true;
    if (!rec.contents) {
        rec.contents = mem_alloc(static_cast<int32_t>(end), MEM_MOVEABLE | MEM_ZEROINIT);
        return rec.contents != 0;
    }
    return mem_realloc(rec.contents, static_cast<int32_t>(end), MEM_MOVEABLE | MEM_ZEROINIT) != 0;
}

}  // namespace

int32_t fs_write_at(FsHandle h, const void* data, int32_t count, int method, int32_t offset) {
    FsSlot* s = fs_slot_of(h);
    if (!s) {
        fs_set_error(FS_ERR_NOT_FOUND);
        return -1;
    }
    if (count < 0 || (!data && count > 0)) {
        fs_set_error(pf::ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (s->kind == FS_SLOT_HOST) {
        fs_set_error(FS_ERR_ACCESS);
        return -1;
    }
    // Trust is asked again at each write, so a file opened for writing while trusted is refused
    // once the mode changes.
    if (s->kind == FS_SLOT_DISK && inet_get_trust_mode() == 1) {
        fs_set_error(FS_ERR_UNTRUSTED);
        return -1;
    }
    if (fs_seek(h, offset, method) < 0) return -1;
    if (s->kind == FS_SLOT_DISK) {
        pf::DWORD n = 0;
        if (!pf::WriteFile(s->handle, data, static_cast<pf::DWORD>(count), &n, nullptr)) return -1;
        return static_cast<int32_t>(n);
    }
    FsRecord rec;
    uint32_t at = 0;
    if (!fs_record_get(h, &rec, &at)) return -1;
    // With position 90 and count 20, end is 110; if the size was 100, the block is grown and the
    // size becomes 110. A write that ends inside the file leaves the size alone.
    int64_t end = static_cast<int64_t>(rec.position) + count;
    if (end > rec.size) {
        if (!grow_memory(rec, end)) {
            fs_set_error(FS_ERR_NO_ROOM);
            return -1;
        }
        rec.size = static_cast<int32_t>(end);
    }
    if (count > 0) {
        uint8_t* p = static_cast<uint8_t*>(mem_lock(rec.contents));
        if (!p) {
            fs_set_error(FS_ERR_NO_ROOM);
            return -1;
        }
        std::memcpy(p + rec.position, data, static_cast<size_t>(count));
        mem_unlock(rec.contents);
    }
    // Size, position and a possibly new contents handle reach the table together through this one
    // put.
    rec.position = static_cast<int32_t>(end);
    fs_record_put(at, rec);
    return count;
}

int32_t fs_set_size(FsHandle h, int32_t size) {
    FsSlot* s = fs_slot_of(h);
    if (!s) {
        fs_set_error(FS_ERR_NOT_FOUND);
        return -1;
    }
    if (s->kind == FS_SLOT_HOST) {
        fs_set_error(FS_ERR_REFUSED);
        return -1;
    }
    if (size < 0) {
        fs_set_error(FS_ERR_BAD_POSITION);
        return -1;
    }
    if (s->kind == FS_SLOT_DISK) {
        // Changing a disk file's size writes it, so trust applies here too.
        if (inet_get_trust_mode() == 1) {
            fs_set_error(FS_ERR_UNTRUSTED);
            return -1;
        }
        // The first SetEndOfFile puts the end where it already is, so a handle that cannot change
        // the size fails before the size is altered. Afterwards the file pointer stands at the new
        // end.
        int32_t current = fs_seek(h, 0, 2);
        if (current < 0 || !pf::SetEndOfFile(s->handle)) return -1;
        if (fs_seek(h, size, 0) < 0 || !pf::SetEndOfFile(s->handle)) return -1;
        return size;
    }
    FsRecord rec;
    uint32_t at = 0;
    if (!fs_record_get(h, &rec, &at)) return -1;
    // The block is kept at least as large as the capacity given by the spec, while the file's size
    // is what was asked: size 10 with capacity 4096 reserves 4096 bytes. A larger block is not
    // shrunk.
    int64_t want = std::max<int64_t>(size, rec.capacity);
    if (!grow_memory(rec, want)) {
        fs_set_error(FS_ERR_NO_ROOM);
        return -1;
    }
    // Bytes past the old size read as zero when the file grows again.
    if (size < rec.size) {
        uint8_t* p = static_cast<uint8_t*>(mem_lock(rec.contents));
        if (p) {
            std::memset(p + size, 0, static_cast<size_t>(rec.size - size));
            mem_unlock(rec.contents);
        }
    }
    rec.size = size;
    // Keeps the position within the size, the rule that fs_seek enforces too.
    if (rec.position > size) rec.position = size;
    fs_record_put(at, rec);
    return size;
}

// The size is found by seeking to the end, so the current position is left there. A caller that
// goes on with method 1 has to seek back first.
int32_t fs_get_open_size(FsHandle h) {
    FsSlot* s = fs_slot_of(h);
    if (!s) {
        fs_set_error(FS_ERR_NOT_FOUND);
        return -1;
    }
    return fs_seek(h, 0, 2);
}

// Memory files report 0, and host files fail with 160.
int32_t fs_get_open_free_space(FsHandle h) {
    FsSlot* s = fs_slot_of(h);
    if (!s) {
        fs_set_error(FS_ERR_NOT_FOUND);
        return -1;
    }
    if (s->kind == FS_SLOT_MEMORY) return 0;
    if (s->kind == FS_SLOT_HOST) {
        fs_set_error(FS_ERR_BAD_POSITION);
        return -1;
    }
    FsRecord rec;
    if (!fs_record_get(h, &rec, nullptr)) return -1;
    // The volume is found from the path saved at open, through a temporary spec that is released
    // before returning.
    DiskFileSpec* spec = fsp_registry_new_disk();
    if (!spec) return -1;
    fsp_disk_set_path(spec, rec.path);
    int32_t bytes = fsp_free_bytes(spec);
    fsp_pool_release(spec);
    return bytes;
}

// Only host files are fetched ahead; other kinds and unknown handles answer 0, as if it had been
// done.
int fs_prefetch(FsHandle h, int32_t offset, int32_t length) {
    FsSlot* s = fs_slot_of(h);
    if (!s || s->kind != FS_SLOT_HOST) return 0;
    return inet_host_prefetch_range(s->handle, offset, length) != 0 ? FS_ERR_BAD_POSITION : 0;
}

// Answers 1 for unknown handles, for other kinds and when the host query fails, so a caller
// waiting for data goes on to the read and gets the error there. For a host file, 300 bytes
// available of 400 asked gives 0.
int fs_range_ready(FsHandle h, int32_t offset, int32_t length) {
    FsSlot* s = fs_slot_of(h);
    if (!s || s->kind != FS_SLOT_HOST) return 1;
    int32_t available = 0;
    if (inet_host_range_available(s->handle, offset, length, &available) != 0) return 1;
    return available >= length ? 1 : 0;
}

// The result is 0 in every case, even when the flush fails or the handle is unknown.
int fs_flush(FsHandle h) {
    FsSlot* s = fs_slot_of(h);
    if (s && s->kind == FS_SLOT_DISK) pf::FlushFileBuffers(s->handle);
    return 0;
}

int fs_get_file_time(FsHandle h, pf::FILETIME* time) {
    FsSlot* s = fs_slot_of(h);
    if (!s || s->kind != FS_SLOT_DISK || !time) return 0;
    return pf::GetFileTime(s->handle, nullptr, nullptr, time) ? 1 : 0;
}

int fs_set_file_time(FsHandle h, const pf::FILETIME* time) {
    FsSlot* s = fs_slot_of(h);
    if (!s || s->kind != FS_SLOT_DISK || !time) return 0;
    return pf::SetFileTime(s->handle, nullptr, nullptr, time) ? 1 : 0;
}
