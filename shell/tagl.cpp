// Tagged-record lists.
#include "shell/tagl.h"

#include <algorithm>
#include <cstring>

namespace {

// Rounds up to even: 5 becomes 6, 6 stays 6. The 32-bit result lets 65535 become 65536 without
// wrapping.
uint32_t padded(uint32_t length) { return (length + 1) & ~1u; }

// Where a walk ended: the record with the tag sought, or the end tag.
struct Spot {
    bool ok = false;     // false: the list runs past the bytes available
    bool found = false;  // a record with the tag (else `at` is the end tag)
    // Only meaningful when ok is true.
    uint32_t at = 0;
};

// Walks the records within `avail` bytes looking for `tag` (0: the end).
Spot walk(const uint8_t* data, uint32_t avail, uint16_t tag) {
    Spot s;
    // The untouched Spot means failure, so null data is handled like a damaged list.
    if (!data) return s;
    uint32_t off = 0;
    for (;;) {
        // The end tag is only 2 bytes long, so the 4-byte header check has to wait until the tag
        // is known to be nonzero.
        if (static_cast<uint64_t>(off) + 2 > avail) return s;
        uint16_t t = mem_get_u16(data + off);
        if (t == 0) {
            s.ok = true;
            s.at = off;
            return s;
        }
        if (static_cast<uint64_t>(off) + 4 > avail) return s;
        // Summed in 64 bits so that a large offset cannot wrap past the check. A record at 0 with
        // length 3 puts the next one at 0 + 4 + 4 = 8.
        uint64_t next = static_cast<uint64_t>(off) + 4 + padded(mem_get_u16(data + off + 2));
        if (next > avail) return s;
        // Tested after the bounds check, so a found record lies wholly within the bytes available.
        // The first of several records with the same tag wins, and what follows it is not checked.
        if (t == tag) {
            s.ok = s.found = true;
            s.at = off;
            return s;
        }
        off = static_cast<uint32_t>(next);
    }
}

// A list block locked for one operation.
struct Locked {
    MemHandle h;
    uint8_t* p;
    uint32_t avail;
    // avail is computed from p, so p must stay declared before it. A failed lock gives a null p
    // and 0 bytes, which walk reports as not ok.
    explicit Locked(MemHandle block)
        : h(block), p(static_cast<uint8_t*>(mem_lock(block))), avail(p ? mem_get_size(block) : 0) {}
    ~Locked() { release(); }
    void release() {
        if (p) mem_unlock(h);
        // Cleared so that the destructor does not unlock a second time.
        p = nullptr;
    }
    void relock() {
        // The block may have moved while unlocked, so callers keep offsets across this call, not
        // pointers.
        p = static_cast<uint8_t*>(mem_lock(h));
        avail = p ? mem_get_size(h) : 0;
    }
};

// Changes the length of the record at `off` to n (0 removes it), moving
// everything after it, end tag included.
int resize_record(Locked& l, uint32_t off, uint32_t n, int large) {
    if (n > TAGL_MAX_ITEM) return 0;
    uint32_t old_pad = padded(mem_get_u16(l.p + off + 2));
    // The padded size is unchanged, as from 5 to 6 bytes, so nothing has to move. Removal is kept
    // out, since an empty record would also match here and its header must still go.
    if (n > 0 && padded(n) == old_pad) {
        mem_put_u16(l.p + off + 2, static_cast<uint16_t>(n));
        return 1;
    }
    // The end is located before anything changes, so a list damaged further on is refused
    // untouched.
    Spot end = walk(l.p, l.avail, 0);
    if (!end.ok) return 0;
    uint32_t size = end.at + 2;
    // Growing from 4 to 10 bytes gives +6; removing a 4-byte record gives -8, because its header
    // goes too.
    int64_t d = n > 0 ? static_cast<int64_t>(padded(n)) - old_pad : -static_cast<int64_t>(old_pad + 4);
    uint32_t rec_end = off + 4 + old_pad;
    uint32_t tail = size - rec_end;
    if (d > 0) {
        if (!large && size + d >= TAGL_MAX_SIZE) return 0;
        int64_t grown = static_cast<int64_t>(mem_get_size(l.h)) + d;
        // The block is unlocked while it is resized, since growing may move it. Nothing has been
        // shifted yet, so a failure leaves the list as it was.
        l.release();
        bool ok = grown <= 0x7FFFFFF0 && mem_realloc(l.h, static_cast<int32_t>(grown), 0) != 0;
        l.relock();
        if (!ok || !l.p) return 0;
    }
    // Runs after growing but before shrinking; otherwise the tail would overrun the block or lose
    // its last bytes. On removal the target is `off` itself, so the next record takes the place of
    // the removed header.
    std::memmove(l.p + rec_end + d, l.p + rec_end, tail);
    if (n > 0) mem_put_u16(l.p + off + 2, static_cast<uint16_t>(n));
    if (d < 0) {
        // Shrinking happens in place, so the lock (and l.p) stay good; a
        // failed shrink only leaves spare room.
        mem_realloc(l.h, mem_get_size(l.h) + static_cast<int32_t>(d), 0);
        l.avail = mem_get_size(l.h);
    }
    return 1;
}

// Appends a record of `length` bytes at the end tag; returns its offset.
int64_t append_record(Locked& l, uint32_t end_at, uint16_t tag, uint32_t length, int large) {
    uint32_t size = end_at + 2;
    // A 5-byte item adds 4 + 6 = 10 bytes. Its header overwrites the old end tag, and a new end
    // tag is written 10 bytes further on.
    uint32_t d = 4 + padded(length);
    if (!large && size + d >= TAGL_MAX_SIZE) return -1;
    int64_t grown = static_cast<int64_t>(l.avail) + d;
    l.release();
    bool ok = grown <= 0x7FFFFFF0 && mem_realloc(l.h, static_cast<int32_t>(grown), 0) != 0;
    l.relock();
    if (!ok || !l.p) return -1;
    uint8_t* rec = l.p + end_at;
    mem_put_u16(rec, tag);
    mem_put_u16(rec + 2, static_cast<uint16_t>(length));
    // Clears the padding byte, so stale memory does not end up in saved data.
    if (length & 1) rec[4 + length] = 0;
    mem_put_u16(rec + d, 0);
    return end_at;
}

}  // namespace

// The two zeroed bytes are the end tag, which makes this a valid empty list.
MemHandle tagl_create() { return mem_alloc(2, MEM_MOVEABLE | MEM_ZEROINIT); }

void tagl_free(MemHandle list) { mem_free(list); }

uint32_t tagl_end_size() { return 2; }

uint32_t tagl_get_size(const uint8_t* data, uint32_t avail) {
    Spot s = walk(data, avail, 0);
    // 0 marks a damaged list; an intact one measures at least 2.
    return s.ok ? s.at + 2 : 0;
}

int tagl_is_empty(MemHandle list) {
    Locked l(list);
    // A list that is damaged or cannot be locked measures 0 and so counts as empty.
    return tagl_get_size(l.p, l.avail) <= 2 ? 1 : 0;
}

const uint8_t* tagl_find(const uint8_t* data, uint32_t avail, uint16_t tag) {
    if (tag == 0) return nullptr;
    Spot s = walk(data, avail, tag);
    return s.found ? data + s.at : nullptr;
}

const uint8_t* tagl_find_end(const uint8_t* data, uint32_t avail) {
    Spot s = walk(data, avail, 0);
    return s.ok ? data + s.at : nullptr;
}

uint16_t tagl_get_item_size(const uint8_t* data, uint32_t avail, uint16_t tag) {
    const uint8_t* rec = tagl_find(data, avail, tag);
    // 0 stands for a missing record as well as for one without data.
    return rec ? mem_get_u16(rec + 2) : 0;
}

// The destination size is a full 32-bit count: a 16-bit size would turn
// 65536 into 0 and the terminator below would land before the buffer.
uint32_t tagl_get_item(const uint8_t* data, uint32_t avail, uint16_t tag, void* dest, uint32_t dest_size) {
    if (!data || !dest) return 0;
    const uint8_t* rec = tagl_find(data, avail, tag);
    uint32_t length = rec ? mem_get_u16(rec + 2) : 0;
    uint32_t copied = 0;
    auto* out = static_cast<uint8_t*>(dest);
    // All or nothing: an 8-byte record asked into 6 bytes copies none, returns 0 and leaves the 6
    // bytes zeroed.
    if (length <= dest_size) {
        if (length) std::memcpy(out, rec + 4, length);
        copied = length;
    }
    uint32_t rest = dest_size - copied;
    if (rest == static_cast<uint32_t>(MEM_MSG_BLOCK_SIZE))
        mem_clear_msg_block(out + copied);
    else if (rest)
        std::memset(out + copied, 0, rest);
    return copied;
}

uint32_t tagl_get_item_text(const uint8_t* data, uint32_t avail, uint16_t tag, char* dest, uint32_t dest_size) {
    if (!dest || dest_size == 0) return 0;
    const uint8_t* rec = tagl_find(data, avail, tag);
    uint32_t k = rec ? std::min<uint32_t>(mem_get_u16(rec + 2), dest_size) : 0;
    if (k == 0) {
        dest[0] = '\0';
        return 0;
    }
    std::memcpy(dest, rec + 4, k);
    // The last byte copied always gives way to the terminator, whether or not the stored text had
    // one. "Hello" stored in 6 bytes and read into 4 yields "Hel" and returns 3.
    dest[k - 1] = '\0';
    return k - 1;
}

MemHandle tagl_copy_item(const uint8_t* data, uint32_t avail, uint16_t tag) {
    const uint8_t* rec = tagl_find(data, avail, tag);
    if (!rec) return 0;
    MemHandle h = mem_alloc_copy(rec + 4, mem_get_u16(rec + 2));
    // Keeps the two failures apart: 0 means no such record, TAGL_NO_MEMORY means the copy could
    // not be made.
    return h ? h : TAGL_NO_MEMORY;
}

MemHandle tagl_copy_item(MemHandle list, uint16_t tag) {
    Locked l(list);
    return tagl_copy_item(l.p, l.avail, tag);
}

int tagl_set_item(MemHandle list, uint16_t tag, const void* src, uint32_t length) {
    // Passing the address of the local copy is enough, because the handle stays the same when the
    // list grows.
    return tagl_set_item_ex(&list, tag, src, length, 0);
}

int tagl_set_item_ex(MemHandle* list, uint16_t tag, const void* src, uint32_t length, int large) {
    if (!list || tag == 0 || length > TAGL_MAX_ITEM) return 0;
    if (length == 0) return tagl_delete_item(*list, tag);
    Locked l(*list);
    Spot s = walk(l.p, l.avail, tag);
    if (!s.ok) return 0;
    uint32_t at = s.at;
    if (!s.found) {
        // When the tag is absent, s.at is the offset of the end tag, where the new record goes.
        int64_t r = append_record(l, s.at, tag, length, large);
        if (r < 0) return 0;
        at = static_cast<uint32_t>(r);
    } else if (mem_get_u16(l.p + at + 2) != length) {
        if (!resize_record(l, at, length, large)) return 0;
    }
    // l.p is read afresh here because resizing may have moved the block. For the same reason src
    // must not point into this list. A null src reserves the record and leaves its bytes for the
    // caller to fill.
    if (src) std::memcpy(l.p + at + 4, src, length);
    return 1;
}

int tagl_set_item_block(MemHandle list, uint16_t tag, MemHandle src, uint32_t length) {
    if (!src) {
        tagl_delete_item(list, tag);
        return 1;
    }
    auto* p = static_cast<const uint8_t*>(mem_lock(src));
    if (!p) return 0;  // discarded
    // Refuses a length beyond the source block, which would read past its end.
    int r = length <= static_cast<uint32_t>(mem_get_size(src)) ? tagl_set_item(list, tag, p, length) : 0;
    mem_unlock(src);
    return r;
}

int tagl_set_item_text(MemHandle list, uint16_t tag, const char* text) {
    if (!text || !*text) return tagl_delete_item(list, tag);
    // The terminator is stored too, so "ab" takes 3 bytes.
    return tagl_set_item(list, tag, text, static_cast<uint32_t>(std::strlen(text)) + 1);
}

int tagl_delete_item(MemHandle list, uint16_t tag) {
    if (tag == 0) return 0;
    Locked l(list);
    Spot s = walk(l.p, l.avail, tag);
    if (!s.ok) return 0;
    // Deleting a tag that is not there counts as success.
    if (!s.found) return 1;
    return resize_record(l, s.at, 0, 1);
}

// On success the list stays locked until tagl_unlock_item, and the pointer is good only that long.
// On failure no lock is left behind.
uint8_t* tagl_lock_item(MemHandle list, uint16_t tag, uint16_t* length_out) {
    if (length_out) *length_out = 0;
    auto* p = static_cast<uint8_t*>(mem_lock(list));
    if (!p) return nullptr;
    const uint8_t* rec = tagl_find(p, mem_get_size(list), tag);
    if (!rec) {
        mem_unlock(list);
        return nullptr;
    }
    if (length_out) *length_out = mem_get_u16(rec + 2);
    // Rebuilt from p to get a writable address out of the const search result; 4 skips the header.
    return p + (rec - p) + 4;
}

void tagl_unlock_item(MemHandle list, uint16_t /*tag*/, uint16_t /*length*/, uint8_t* data) {
    if (data) mem_unlock(list);
}

uint16_t tagl_enumerate(MemHandle list, TaglVisit callback, void* user, int* changed_out) {
    int changed = 0;
    uint16_t stopped = 0;
    Locked l(list);
    // The whole list is checked first, so a damaged one produces no callbacks at all.
    Spot end = walk(l.p, l.avail, 0);
    for (uint32_t off = 0; end.ok && off < end.at;) {
        uint16_t tag = mem_get_u16(l.p + off);
        uint16_t length = mem_get_u16(l.p + off + 2);
        int flag = 0;
        int go_on = callback(tag, l.p + off + 4, length, user, &flag);
        changed |= flag;
        if (go_on == 0) {
            stopped = tag;
            break;
        }
        // Steps by the length read before the callback ran, which is why a callback must not
        // resize the record.
        off += 4 + padded(length);
    }
    if (changed_out) *changed_out = changed;
    // The tag at which the callback stopped, or 0 after a full walk; no record carries tag 0, so
    // the two cannot be confused.
    return stopped;
}
