// Object compression: the store's method table and the two whole-buffer
// zlib wrappers.  Each call packs or unpacks one object in one step.
#pragma once
#include <cstdint>

#include "shell/mem.h"

constexpr int UNPACK_STORED = 1;
constexpr int UNPACK_DEFLATE = 2;
constexpr int UNPACK_EXPAND = 0;
constexpr int UNPACK_COMPRESS = 1;

// method(source, source size, out new block, in/out size, direction).  On
// entry the size is the capacity of the new block (the expanded size when
// expanding, the data's size when compressing); after compressing it is
// the compressed size.
using UnpackMethod = int (*)(MemHandle source, int32_t source_size, MemHandle* out, int32_t* size,
                             int direction);
// The method of a compression number; null for "stored" (0, 1, above 2).
UnpackMethod unpack_method(int compression);

int unpack_method_deflate(MemHandle source, int32_t source_size, MemHandle* out, int32_t* size,
                          int direction);
// 0; 8 when the decompressor cannot be set up; 5000 for any other failure,
// including output of another length than `expected`.
int unpack_inflate(int format, const uint8_t* source, int32_t source_length, uint8_t* destination,
                   int32_t expected);
// 0 with the packed length in *length (capacity on entry), else zlib's code.
int unpack_deflate(int format, const uint8_t* source, int32_t source_length, uint8_t* destination,
                   int32_t* length);
void unpack_startup();
// Frees the compressor and decompressor kept between objects (the object
// store's shutdown calls it; the next object sets them up again).
void unpack_shutdown();
