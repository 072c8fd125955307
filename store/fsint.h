// The open-file tables shared by the file-layer modules (not part of the
// interface).
#pragma once
#include <cstdint>
#include <string>

#include "store/fs.h"

struct FsSlot {
    uint32_t handle = 0;   // system file handle, host stream, or a serial number
    uint32_t flags = 0;    // 0x10000 for memory files
    uint32_t kind = 0;     // FS_SLOT_*
};

// One open file's record: the handle pair, then the memory file's state or
// the disk file's path (its first 127 characters).
struct FsRecord {
    int32_t slot = 0;
    int32_t second = 0;
    MemHandle contents = 0;
    int32_t size = 0;
    int32_t position = 0;
    int32_t capacity = 0;
    char path[128] = {};
    uint8_t reserved[264 - 24 - 128] = {};
};
static_assert(sizeof(FsRecord) == 264, "open-file records are 264 bytes");

FsSlot* fs_slot_of(FsHandle h);
bool fs_record_get(FsHandle h, FsRecord* out, uint32_t* position);
bool fs_record_put(uint32_t position, const FsRecord& record);

// The path of a disk spec made absolute against the running piece's folder
// (the process's current folder when no piece is open).
std::string fs_absolute_path(DiskFileSpec* spec);
// True while the host link answers non-trusting.
bool fs_untrusted();
