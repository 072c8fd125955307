// Append buffer.
#include "shell/flex.h"

#include <cstring>

namespace {

void fail(FlexBuffer* b) {
    if (b->block) {
        mem_unlock(b->block);
        mem_free(b->block);
    }
    *b = FlexBuffer{};
    b->failed = 1;
}

}  // namespace

int flex_init(FlexBuffer* buffer, uint32_t initial_size, uint32_t grow_step) {
    *buffer = FlexBuffer{};
    buffer->grow_step = grow_step;
    if (initial_size > 0x7FFFFFF0u) {
        fail(buffer);
        return 0;
    }
    buffer->block = mem_alloc(static_cast<int32_t>(initial_size), MEM_MOVEABLE);
    buffer->write = static_cast<uint8_t*>(mem_lock(buffer->block));
    if (!buffer->write) {
        fail(buffer);
        return 0;
    }
    buffer->space = initial_size;
    return 1;
}

int flex_append(FlexBuffer* buffer, const void* src, uint32_t length) {
    if (buffer->failed || !buffer->block) return 0;
    if (buffer->space < length) {
        uint64_t space = static_cast<uint64_t>(buffer->grow_step) + buffer->space + length;
        uint64_t size = buffer->total + space;
        mem_unlock(buffer->block);
        if (size > 0x7FFFFFF0u || !mem_realloc(buffer->block, static_cast<int32_t>(size), 0)) {
            fail(buffer);
            return 0;
        }
        buffer->space = static_cast<uint32_t>(space);
        auto* base = static_cast<uint8_t*>(mem_lock(buffer->block));
        buffer->write = base + buffer->total;
    }
    if (length) std::memcpy(buffer->write, src, length);
    buffer->write += length;
    buffer->total += length;
    buffer->space -= length;
    return 1;
}

MemHandle flex_finish(FlexBuffer* buffer, uint32_t* length_out) {
    if (length_out) *length_out = 0;
    if (buffer->failed || !buffer->block) return 0;
    MemHandle block = buffer->block;
    uint32_t total = buffer->total;
    mem_unlock(block);
    mem_realloc(block, static_cast<int32_t>(total), 0);  // at least 8 bytes
    *buffer = FlexBuffer{};
    if (length_out) *length_out = total;
    return block;
}
