// Append buffer: builds a block of unknown final size (stored streams,
// serialised records) and hands it to the caller.  After one failed growth
// everything written is freed and every later call fails, so a caller only
// checks the result of flex_finish.
#pragma once
#include <cstdint>

#include "shell/mem.h"

struct FlexBuffer {
    MemHandle block = 0;
    uint8_t* write = nullptr;  // where the next byte goes
    uint32_t total = 0;        // bytes written so far
    uint32_t space = 0;        // bytes still free in the block
    uint32_t grow_step = 0;    // extra bytes added on the next growth (grows with the block)
    uint32_t failed = 0;
};

int flex_init(FlexBuffer* buffer, uint32_t initial_size, uint32_t grow_step);
int flex_append(FlexBuffer* buffer, const void* src, uint32_t length);
MemHandle flex_finish(FlexBuffer* buffer, uint32_t* length_out);
