// Append buffer.
#include "shell/flex.h"

#include <cstring>

namespace {

constexpr uint64_t kMaxSize = 0x7FFFFFF0u;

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
    if (initial_size > kMaxSize) {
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
        // Near the size limit a growth takes only what the bytes need.
        if (buffer->total + space > kMaxSize) space = static_cast<uint64_t>(buffer->space) + length;
        uint64_t size = buffer->total + space;
        mem_unlock(buffer->block);
        if (size > kMaxSize || !mem_realloc(buffer->block, static_cast<int32_t>(size), 0)) {
            fail(buffer);
            return 0;
        }
        buffer->space = static_cast<uint32_t>(space);
        // The step grows with the block, so each growth at least doubles it:
        // a fixed step makes n bytes cost n / step copies of the whole block.
        if (buffer->grow_step < size) buffer->grow_step = static_cast<uint32_t>(size);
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
