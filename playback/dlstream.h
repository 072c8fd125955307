// The host's download stream class: a URL read as a byte stream.  A
// caller gives it a URL and opens it; the transfer runs through the
// network transport class into a memory stream, and reads wait (busy
// cursor, Esc, 10 s of silence) until the bytes they need are there.
// Every transfer is measured by the network profile: its connection
// (kind 4) and its bytes (kind 1).
#pragma once
#include <cstdint>

#include "plugin/include/vea.h"

#define VEA_IID_DOWNLOAD VEA_GUID_INIT(0x38D27576u, 0x2DDB, 0x11D1, 0xAA, 0xE9, 0x00, 0x05, 0x02, 0xD0, 0x96, 0x0E)

// The download interface, after the three generic slots: the URL (a new
// block with a copy, 0 when none), set the URL, the option word, whether
// the transfer is complete (1/0), start, stop, the status with the bytes
// received, wait for n bytes, lock and unlock the data, and take the data
// (the caller owns the block afterwards).
typedef struct IVeaDownload IVeaDownload;
typedef struct IVeaDownloadVtbl {
    VEA_IFACE_HEAD(IVeaDownload);
    VeaResult (*GetUrl)(IVeaDownload* self, uint32_t* block);
    VeaResult (*SetUrl)(IVeaDownload* self, const char* url);
    VeaResult (*SetOption)(IVeaDownload* self, uint32_t value);
    int32_t (*IsComplete)(IVeaDownload* self);
    VeaResult (*Start)(IVeaDownload* self);
    VeaResult (*Stop)(IVeaDownload* self);
    VeaResult (*Status)(IVeaDownload* self, uint32_t* received);
    VeaResult (*Wait)(IVeaDownload* self, uint32_t bytes);
    VeaResult (*LockData)(IVeaDownload* self, void** out);
    VeaResult (*UnlockData)(IVeaDownload* self);
    VeaResult (*TakeData)(IVeaDownload* self, uint32_t* block, uint32_t* size);
} IVeaDownloadVtbl;
struct IVeaDownload { const IVeaDownloadVtbl* vt; };

// Milliseconds without transport activity before a wait gives up.
constexpr uint32_t DLSTREAM_TIMEOUT_MS = 10000;

// Fills the download stream's row of the host's class table.
void dlstream_install();

// Opens the URL as a stream received whole: 0 and the stream in *out
// (open it to read).  A text that is not a URL of a scheme downloads take
// gives 0 and no stream; a URL a non-trusting run may not reach gives
// VEA_E_REFUSED (error 8004) and no stream; VEA_E_INVALID_ARG for a
// null out; any failure of the transfer its error and no stream.
VeaResult inet_open_url_stream(const char* url, IVeaStream** out);
