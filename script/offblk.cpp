// Offset-indexed item blocks: a table of u32 offsets (offset[0] = 4 (n + 1)
// for n items) and then the items' data, item i running from offset[i] to
// offset[i + 1], each padded to an even length.  Blocks come from pieces, so
// every operation first checks that the offsets rise inside the block.
#include <cstring>

#include "script/uvar.h"

namespace {

// The block's bytes when its layout holds, else null (unlocked on failure).
uint8_t* lock_checked(MemHandle block, int32_t* size) {
    *size = block ? mem_get_size(block) : 0;
    auto* p = *size > 0 ? static_cast<uint8_t*>(mem_lock(block)) : nullptr;
    if (!p) return nullptr;
    bool ok = *size >= 4;
    uint32_t first = ok ? mem_get_u32(p) : 0;
    ok = ok && first >= 4 && first % 4 == 0 && first <= static_cast<uint32_t>(*size);
    for (uint32_t k = 4, prev = first; ok && k < first; k += 4) {
        uint32_t off = mem_get_u32(p + k);
        ok = off >= prev && off <= static_cast<uint32_t>(*size);
        prev = off;
    }
    if (!ok) {
        mem_unlock(block);
        return nullptr;
    }
    return p;
}

// The end of the last item: the last offset.
uint32_t data_end(const uint8_t* p) {
    uint32_t first = mem_get_u32(p);
    return mem_get_u32(p + first - 4);
}

}  // namespace

int32_t text_block_length(MemHandle block) {
    int32_t size = block ? mem_get_size(block) : 0;
    if (size <= 0) return 0;
    auto* p = static_cast<const char*>(mem_lock(block));
    if (!p) return 0;
    const void* nul = std::memchr(p, 0, static_cast<size_t>(size));
    int32_t n = nul ? static_cast<int32_t>(static_cast<const char*>(nul) - p) : size;
    mem_unlock(block);
    return n;
}

int offblk_check(MemHandle block) {
    int32_t size;
    uint8_t* p = lock_checked(block, &size);
    if (p) mem_unlock(block);
    return p ? 1 : 0;
}

int offblk_count(MemHandle block) {
    int32_t size;
    uint8_t* p = lock_checked(block, &size);
    if (!p) return 0;
    int n = static_cast<int>(mem_get_u32(p) / 4) - 1;
    mem_unlock(block);
    return n;
}

// Items are numbered from 0.  0 on success, 8004 for a bad block or index,
// 8 when the block cannot grow.
int offblk_set_item(MemHandle block, int index, MemHandle source, int32_t length) {
    int32_t size;
    uint8_t* p = lock_checked(block, &size);
    if (!p) return EV_ERR_BAD;
    int n = static_cast<int>(mem_get_u32(p) / 4) - 1;
    const int32_t src_size = source ? mem_get_size(source) : 0;
    if (index < 0 || index >= n || length < 0 || length > src_size) {
        mem_unlock(block);
        return EV_ERR_BAD;
    }
    uint32_t start = mem_get_u32(p + 4 * index), end = mem_get_u32(p + 4 * index + 4);
    uint32_t tail = data_end(p);
    int64_t delta = static_cast<int64_t>((length + 1) & ~1) - static_cast<int64_t>(end - start);
    mem_unlock(block);
    if (delta > 0 && static_cast<int64_t>(tail) + delta > size) {
        if (!mem_realloc16(block, static_cast<int32_t>(tail + delta), 0)) return EV_ERR_NO_MEMORY;
    }
    p = static_cast<uint8_t*>(mem_lock(block));
    if (!p) return EV_ERR_NO_MEMORY;
    if (delta != 0) {
        std::memmove(p + end + delta, p + end, tail - end);
        for (int k = index + 1; k <= n; ++k)
            mem_put_u32(p + 4 * k, static_cast<uint32_t>(mem_get_u32(p + 4 * k) + delta));
    }
    const auto* src = static_cast<const uint8_t*>(source ? mem_lock(source) : nullptr);
    if (length && src) std::memcpy(p + start, src, static_cast<size_t>(length));
    if (src) mem_unlock(source);
    if (length % 2) p[start + length] = 0;
    mem_unlock(block);
    return 0;
}

MemHandle var_copy_item(MemHandle block, int index) {
    int32_t size;
    uint8_t* p = lock_checked(block, &size);
    if (!p) return 0;
    int n = static_cast<int>(mem_get_u32(p) / 4) - 1;
    MemHandle copy = 0;
    if (index >= 0 && index < n) {
        uint32_t start = mem_get_u32(p + 4 * index), end = mem_get_u32(p + 4 * index + 4);
        if (end > start) copy = mem_alloc_copy(p + start, static_cast<int32_t>(end - start));
    }
    mem_unlock(block);
    return copy;
}
