// The media provider's network transport: it reads a URL as one of the
// host's file streams and writes the bytes into the stream it is handed,
// reporting the start, each piece of data and the end to a transfer
// callback.  It works only when pumped: the first pump opens the host
// stream and takes its size by seeking to the end, each later pump reads
// at most 65,536 bytes.  Every answer of the host is checked; one that
// does not fit ends the transfer with VEA_E_DAMAGED.
#pragma once
#include <cstdint>

#include "playback/mprov.h"

// The most one pump reads from the host.
constexpr int32_t MNET_CHUNK = 65536;

// The host's file streams as the transport calls them (0 success, else a
// failure), replaceable by tests and fuzzing.
struct MnetHostFiles {
    int (*open)(const char* url, uint32_t* handle);
    int (*read)(uint32_t handle, void* buffer, int32_t count, int32_t* count_read);
    int (*seek)(uint32_t handle, int32_t offset, int method, int32_t* new_position);
    int (*close)(uint32_t handle);
};
// Null goes back to the host channel's own calls.
void mnet_set_host_files(const MnetHostFiles* files);

// The provider's row of the transport class.
const MprovClass* mnet_class();
