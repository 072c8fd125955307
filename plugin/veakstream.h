// A buffered file, through which the registration cache is read and
// written and dictionaries are serialised.  It answers no interface.
//
// Opens are exclusive (share mode 0): a file that another handle holds,
// in this process or another, does not open.
#pragma once
#include <cstdint>

#include "plugin/include/vea.h"
#include "platform/sys/handle.h"

struct VeaFileStream;
struct VeaFileStreamVtbl {
    VeaResult (*QueryInterface)(VeaFileStream* self, const VeaGuid* iid, void** out);
    uint32_t (*AddRef)(VeaFileStream* self);
    uint32_t (*Release)(VeaFileStream* self);
    VeaResult (*Open)(VeaFileStream* self, int32_t mode);   // 0 read, 1 read-write, 2 write
    VeaResult (*Close)(VeaFileStream* self);
    VeaResult (*Read)(VeaFileStream* self, void* buffer, uint32_t count);    // all or an error
    VeaResult (*Write)(VeaFileStream* self, const void* data, uint32_t count);
    VeaResult (*GetPosition)(VeaFileStream* self, uint64_t* out);
    VeaResult (*SetPosition)(VeaFileStream* self, uint64_t position);
    VeaResult (*GetEnd)(VeaFileStream* self, uint64_t* out);
    VeaResult (*Flush)(VeaFileStream* self);
};

struct VeaFileStream {
    const VeaFileStreamVtbl* vt;
    VeaAllocator* allocator;
    uint32_t refs;
    int32_t requested;      // buffer size asked for
    int32_t read_size;      // buffer sizes obtained
    int32_t write_size;
    char* path;
    uint8_t* write_buffer;
    uint8_t* read_buffer;
    int32_t waiting;        // bytes in the write buffer
    int32_t held;           // bytes in the read buffer
    int32_t read_at;        // next byte of the read buffer
    pf::HANDLE file;        // INVALID_HANDLE_VALUE while closed
};

// A closed stream with one reference; null when memory is short.
VeaFileStream* veak_stream_new(VeaAllocator* a, const char* path, int32_t buffer_size);
// Bytes between the stream's reading position and the end of the file.
VeaResult veak_stream_bytes_left(VeaFileStream* s, uint64_t* out);
