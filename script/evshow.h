// Source text rebuilt from token streams (see evtok.h).
#pragma once
#include <cstdint>

#include "script/evtok.h"
#include "shell/mem.h"
#include "store/nd.h"

// The shown text of one record, NUL-ended and never longer than size - 1
// bytes; returns its length.  String literals need twice their length plus
// 410 bytes to be shown whole.
int ev_token_to_text(NodeId icon, int code, const uint8_t* payload, uint32_t length, char* buffer, int size);
// A new NUL-ended text block for a whole stream or a block's stream; 0
// when out of memory or (for a block) when the block is damaged.
MemHandle ev_stream_to_text(NodeId icon, const uint8_t* stream, uint32_t size);
MemHandle ev_block_to_text(NodeId icon, const uint8_t* block, uint32_t avail);
