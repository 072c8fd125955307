// The save journal.  Saving rewrites a store file in place (objects, the
// directory, the header, and compaction slides data down), so a crash in
// the middle would leave a broken file.  Before a save changes a range of
// the file that existed when the save began, the range's original bytes
// are appended to a journal file beside it ("<name>.jnl").  The save's own
// writes are held in memory meanwhile; draining them flushes the journal
// once and then writes the store, so the journal is on disk before any
// byte it covers changes, and a save of any number of objects flushes a
// fixed number of times.  Deleting the journal after the store was
// flushed is the commit.  Opening a store whose journal is
// still there puts the original bytes back and cuts the file to its old
// size, so the file opens as it was before the save.
//
// Journal layout: "L6SJ", u32 original file size, u32 0, u32 check of the
// size; then records {u32 offset, u32 length, u32 crc32 of offset, length
// and bytes, bytes}.  A record that is incomplete or fails its check ends
// the journal: its range was never changed in the store.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "store/fsp.h"
#include "store/rmint.h"

namespace {

constexpr int kHeader = 16;
constexpr int kRecord = 12;
constexpr int32_t kChunk = 256 * 1024;

uint32_t size_check(uint32_t size) { return (size * 0x9E3779B1u) ^ 0x4A4E4C36u; }

uint32_t record_crc(uint32_t offset, uint32_t length, const uint8_t* data) {
    uint8_t head[8];
    mem_put_u32(head, offset);
    mem_put_u32(head + 4, length);
    uLong c = crc32(0L, head, 8);
    return static_cast<uint32_t>(crc32(c, data, length));
}

FileSpec* journal_spec(FileSpec* spec) {
    if (!spec || fsp_get_kind(spec) != FSP_KIND_DISK) return nullptr;
    char name[FSP_PATH_BUFFER];
    if (fsp_get_name(spec, name, sizeof name) != 0) return nullptr;
    FileSpec* j = fsp_dup(spec);
    if (!j) return nullptr;
    std::string n = std::string(name) + ".jnl";
    if (fsp_set_name(j, n.c_str()) != 0) {
        fsp_release(j);
        return nullptr;
    }
    return j;
}

// Appends one record of the store's current bytes at [offset, offset+n).
int journal_range(StoreFile* sf, int64_t offset, int64_t n) {
    while (n > 0) {
        int32_t piece = static_cast<int32_t>(std::min<int64_t>(n, kChunk));
        MemHandle buf = mem_alloc(kRecord + piece, MEM_MOVEABLE);
        if (!buf) return RM_ERR_NO_MEMORY;
        auto* p = static_cast<uint8_t*>(mem_lock(buf));
        int rc = rmio_read(sf->file, offset, p + kRecord, piece);
        if (rc == 0) {
            mem_put_u32(p, static_cast<uint32_t>(offset));
            mem_put_u32(p + 4, static_cast<uint32_t>(piece));
            mem_put_u32(p + 8, record_crc(static_cast<uint32_t>(offset), static_cast<uint32_t>(piece), p + kRecord));
            rc = rmio_write(sf->jfile, sf->jpos, p, kRecord + piece);
        }
        mem_unlock(buf);
        mem_free(buf);
        if (rc) return rc;
        sf->jpos += kRecord + piece;
        offset += piece;
        n -= piece;
    }
    return RM_OK;
}

// Adds [start, end) to the covered ranges, merged with those it meets.
void mark_covered(StoreFile* sf, int64_t start, int64_t end) {
    auto& m = sf->jcovered;
    auto it = m.upper_bound(start);
    if (it != m.begin() && std::prev(it)->second >= start) --it;
    while (it != m.end() && it->first <= end) {
        start = std::min(start, it->first);
        end = std::max(end, it->second);
        it = m.erase(it);
    }
    m.emplace(start, end);
}

// The covered range holding `at`, else the start of the next one (or
// `limit`); true when `at` is covered, with *next its end.
bool covered_at(const StoreFile* sf, int64_t at, int64_t limit, int64_t* next) {
    const auto& m = sf->jcovered;
    auto it = m.upper_bound(at);
    if (it != m.begin() && std::prev(it)->second > at) {
        *next = std::prev(it)->second;
        return true;
    }
    *next = it != m.end() ? std::min(it->first, limit) : limit;
    return false;
}

void drop_pending(StoreFile* sf) {
    sf->jpending.clear();
    sf->jpending_bytes = 0;
    sf->jbatch = false;
}

}  // namespace

bool rmjrnl_active(const StoreFile* sf) { return sf->jfile != 0; }

int rmjrnl_begin(StoreFile* sf) {
    if (sf->jfile || !sf->spec) return RM_OK;   // a failed save's journal goes on; memory files need none
    FileSpec* j = journal_spec(sf->spec);
    if (!j) return RM_ERR_NO_MEMORY;
    int rc = fs_create_file(j);
    FsHandle h = rc == 0 ? fs_open(j, FS_MODE_READ_WRITE) : 0;
    fsp_release(j);
    if (!h) return rc ? rc : fs_take_last_error();
    int64_t size = fs_get_open_size(sf->file);
    uint8_t head[kHeader] = {'L', '6', 'S', 'J'};
    mem_put_u32(head + 4, static_cast<uint32_t>(size));
    mem_put_u32(head + 12, size_check(static_cast<uint32_t>(size)));
    // The header reaches the disk with the first records, before any
    // change to the store: a journal cut short before then is no journal.
    rc = size < 0 ? RM_ERR_SHORT_READ : rmio_write(h, 0, head, kHeader);
    if (rc) {
        fs_close(h);
        return rc;
    }
    sf->jfile = h;
    sf->jorig = size;
    sf->jpos = kHeader;
    sf->jcovered.clear();
    sf->jdirty = true;
    return RM_OK;
}

int rmjrnl_before_write(StoreFile* sf, int64_t offset, int64_t count) {
    if (!sf->jfile) return RM_OK;
    int64_t end = std::min(offset + count, sf->jorig);
    int64_t at = offset;
    while (at < end) {
        // Skip what is covered; journal up to the next covered range.
        int64_t next;
        if (covered_at(sf, at, end, &next)) {
            at = next;
            continue;
        }
        int rc = journal_range(sf, at, next - at);
        if (rc) return rc;
        mark_covered(sf, at, next);
        sf->jdirty = true;
        at = next;
    }
    return RM_OK;
}

void rmjrnl_batch_begin(StoreFile* sf) {
    drop_pending(sf);
    sf->jbatch = true;
}

// Held writes beyond this many bytes are made at once (each such drain
// costs one more flush of the journal).
constexpr int64_t kHeldMost = 16 << 20;

int rmjrnl_hold(StoreFile* sf, int64_t offset, const void* data, int32_t count) {
    if (count <= 0) return RM_OK;
    const auto* p = static_cast<const uint8_t*>(data);
    sf->jpending.push_back({offset, std::vector<uint8_t>(p, p + count)});
    sf->jpending_bytes += count;
    return sf->jpending_bytes > kHeldMost ? rmjrnl_drain(sf) : RM_OK;
}

int rmjrnl_drain(StoreFile* sf) {
    if (sf->jfile && sf->jdirty) {
        if (int rc = rmio_flush(sf->jfile)) return rc;
        sf->jdirty = false;
    }
    int rc = RM_OK;
    for (const RmPendingWrite& w : sf->jpending) {
        rc = rmio_write(sf->file, w.offset, w.bytes.data(), static_cast<int32_t>(w.bytes.size()));
        if (rc) break;
    }
    sf->jpending.clear();
    sf->jpending_bytes = 0;
    return rc;
}

int rmjrnl_batch_end(StoreFile* sf) {
    int rc = rmjrnl_drain(sf);
    sf->jbatch = false;
    return rc;
}

int rmjrnl_commit(StoreFile* sf) {
    if (!sf->jfile) return RM_OK;
    int rc = rmjrnl_batch_end(sf);
    if (!rc) rc = rmio_flush(sf->file);
    if (rc) return rc;
    FileSpec* j = journal_spec(sf->spec);
    if (!j) return RM_ERR_NO_MEMORY;
    fs_close(sf->jfile);
    sf->jfile = 0;
    rc = rmio_delete(j);
    fsp_release(j);
    sf->jcovered.clear();
    return rc;
}

void rmjrnl_abandon(StoreFile* sf) {
    if (sf->jfile) fs_close(sf->jfile);
    sf->jfile = 0;
    sf->jcovered.clear();
    drop_pending(sf);
}

int rmjrnl_recover(FileSpec* spec) {
    FileSpec* j = journal_spec(spec);
    if (!j) return RM_OK;
    if (!fs_file_exists(j)) {
        fsp_release(j);
        return RM_OK;
    }
    FsHandle jh = fs_open(j, FS_MODE_READ);
    FsHandle sh = jh ? fs_open(spec, FS_MODE_READ_WRITE) : 0;
    int rc = RM_OK;
    uint8_t head[kHeader];
    if (sh && rmio_read(jh, 0, head, kHeader) == 0 && std::memcmp(head, "L6SJ", 4) == 0 &&
        mem_get_u32(head + 12) == size_check(mem_get_u32(head + 4))) {
        int64_t jsize = fs_get_open_size(jh);
        int64_t pos = kHeader;
        while (rc == 0 && pos + kRecord <= jsize) {
            uint8_t r[kRecord];
            if (rmio_read(jh, pos, r, kRecord) != 0) break;
            uint32_t off = mem_get_u32(r), len = mem_get_u32(r + 4);
            if (len > static_cast<uint32_t>(kChunk) || pos + kRecord + len > jsize) break;
            MemHandle buf = mem_alloc(static_cast<int32_t>(len), MEM_MOVEABLE);
            if (!buf) {
                rc = RM_ERR_NO_MEMORY;
                break;
            }
            auto* p = static_cast<uint8_t*>(mem_lock(buf));
            bool good = rmio_read(jh, pos + kRecord, p, static_cast<int32_t>(len)) == 0 &&
                        record_crc(off, len, p) == mem_get_u32(r + 8);
            if (good) rc = rmio_write(sh, off, p, static_cast<int32_t>(len));
            mem_unlock(buf);
            mem_free(buf);
            if (!good) break;
            pos += kRecord + len;
        }
        if (rc == 0) rc = rmio_set_size(sh, mem_get_u32(head + 4));
        if (rc == 0) rc = rmio_flush(sh);
    } else if (!sh) {
        // The journal or the store cannot be opened: keep the journal.
        rc = fs_take_last_error();
        if (!rc) rc = RM_ERR_SHORT_READ;
    }
    if (sh) fs_close(sh);
    if (jh) fs_close(jh);
    // A journal without a complete header never saw a change to the store.
    if (rc == 0) rc = rmio_delete(j);
    fsp_release(j);
    return rc;
}
