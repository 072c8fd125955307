// Whole-buffer deflate and inflate over zlib, with zlib's work memory taken
// from movable blocks like every other allocation of the engine.
#include "store/unpack.h"

#include <zlib.h>

namespace {

voidpf unpack_zalloc(voidpf, uInt items, uInt size) {
    uint64_t bytes = uint64_t{items} * size;
    if (bytes > 0x7FFFFFF0u) return Z_NULL;
    return mem_alloc_lock(static_cast<int32_t>(bytes), MEM_MOVEABLE | MEM_ZEROINIT);
}

void unpack_zfree(voidpf, voidpf address) { mem_free_ptr(address); }

void unpack_setup(z_stream* z, const uint8_t* src, int32_t srclen, uint8_t* dst, int32_t dstlen) {
    z->next_in = const_cast<Bytef*>(src);
    z->avail_in = static_cast<uInt>(srclen);
    z->next_out = dst;
    z->avail_out = static_cast<uInt>(dstlen);
    z->zalloc = unpack_zalloc;
    z->zfree = unpack_zfree;
    z->opaque = Z_NULL;
}

z_stream g_inflater;
bool g_inflater_ready = false;
z_stream g_deflater;
bool g_deflater_ready = false;

void unpack_drop_deflater() {
    if (g_deflater_ready) deflateEnd(&g_deflater);
    g_deflater_ready = false;
}

}  // namespace

UnpackMethod unpack_method(int compression) {
    return compression == UNPACK_DEFLATE ? unpack_method_deflate : nullptr;
}

// One decompressor is set up on first use and reset for each object after
// that, instead of being made and freed per object.
int unpack_inflate(int format, const uint8_t* source, int32_t source_length, uint8_t* destination,
                   int32_t expected) {
    if (format != 1 || source_length < 0 || expected < 0) return 5000;
    if (!g_inflater_ready) {
        g_inflater = z_stream{};
        unpack_setup(&g_inflater, source, source_length, destination, expected);
        if (inflateInit(&g_inflater) != Z_OK) return 8;
        g_inflater_ready = true;
    } else if (inflateReset(&g_inflater) != Z_OK) {
        return 5000;
    }
    unpack_setup(&g_inflater, source, source_length, destination, expected);
    int rc = inflate(&g_inflater, Z_FINISH);
    return rc == Z_STREAM_END && g_inflater.total_out == static_cast<uLong>(expected) ? 0 : 5000;
}

// One compressor is likewise kept: deflateReset leaves the level, window and
// tables as deflateInit made them, so every object packs to the same bytes
// as with a fresh stream, without taking and zero-filling the tables again.
int unpack_deflate(int format, const uint8_t* source, int32_t source_length, uint8_t* destination,
                   int32_t* length) {
    if (format != 1 || source_length < 0 || *length < 0) return Z_STREAM_ERROR;
    int rc = Z_OK;
    if (!g_deflater_ready) {
        g_deflater = z_stream{};
        unpack_setup(&g_deflater, source, source_length, destination, *length);
        rc = deflateInit(&g_deflater, Z_DEFAULT_COMPRESSION);
        if (rc != Z_OK) return rc;
        g_deflater_ready = true;
    } else if ((rc = deflateReset(&g_deflater)) != Z_OK) {
        unpack_drop_deflater();
        return rc;
    }
    unpack_setup(&g_deflater, source, source_length, destination, *length);
    do {
        rc = deflate(&g_deflater, Z_FINISH);
    } while (rc == Z_OK && g_deflater.avail_out > 0);
    if (rc == Z_OK) rc = Z_BUF_ERROR;   // ran out of room before the end
    if (rc == Z_STREAM_END) {
        *length = static_cast<int32_t>(g_deflater.total_out);
        rc = 0;
    } else if (rc != Z_BUF_ERROR) {
        unpack_drop_deflater();   // a stream in an unknown state is not reused
    }
    // The caller's buffers are not referenced past this call.
    unpack_setup(&g_deflater, nullptr, 0, nullptr, 0);
    return rc;
}

int unpack_method_deflate(MemHandle source, int32_t source_size, MemHandle* out, int32_t* size,
                          int direction) {
    if (!source || !out || !size) return 0;
    MemHandle made = mem_alloc(*size, MEM_MOVEABLE);
    if (!made) return 8;
    auto* src = static_cast<const uint8_t*>(mem_lock(source));
    auto* dst = static_cast<uint8_t*>(mem_lock(made));
    int rc;
    int32_t length = *size;
    if (!src || !dst)
        rc = 8;
    else if (direction == UNPACK_COMPRESS)
        rc = unpack_deflate(1, src, source_size, dst, &length);
    else
        rc = unpack_inflate(1, src, source_size, dst, *size);
    mem_unlock(source);
    mem_unlock(made);
    if (rc != 0) {
        mem_free(made);
        return rc == Z_MEM_ERROR ? 8 : rc;
    }
    *out = made;
    if (direction == UNPACK_COMPRESS) *size = length;
    return 0;
}

void unpack_startup() {}
void unpack_shutdown() {
    if (g_inflater_ready) inflateEnd(&g_inflater);
    g_inflater_ready = false;
    unpack_drop_deflater();
}
