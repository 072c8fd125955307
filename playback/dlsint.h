// The download stream's instance and the operations its interfaces share
// (dlstream.cpp, dlsiface.cpp).
#pragma once
#include <cstdint>

#include "playback/dlstream.h"
#include "plugin/veaiface.h"
#include "shell/mem.h"

struct DlsRelay;

struct Dls {
    VeaClassInstance header;
    int32_t open_mode;
    int32_t seek_kind;        // 2 at construction
    uint8_t open;
    uint32_t position;
    uint32_t option;
    MemHandle url;            // the URL text with its NUL
    uint32_t timeout;         // ms without activity before a wait gives up
    MemHandle data;           // the received bytes once the transfer stopped
    VeaUnknown* file_stream;  // the memory stream as the transport writes it
    IVeaMemoryStream* memory;
    IVeaNet* transport;
    IVeaNetWork* pump;
    DlsRelay* relay;          // the transport's way back to this object
    uint8_t aborted;          // a wait timed out
    uint32_t start_tick;
    uint32_t last_activity;
    int32_t status;           // the transport's last status
    uint8_t done;
    int32_t total;            // -1 while not announced
    uint32_t received;
    uint8_t connecting;       // the connection is being measured
    uint8_t measuring;        // the transfer is being measured
};

Dls* dls_of(void* iface);

// 0, or VEA_E_REFUSED (error 8004) for a URL a non-trusting run may
// not reach.
VeaResult dls_refused(const char* url);
VeaResult dls_start(Dls* d);
VeaResult dls_stop(Dls* d);
VeaResult dls_wait(Dls* d, uint32_t n);
void dls_pump(Dls* d);

void dls_on_started(Dls* d, int32_t status);
void dls_on_finished(Dls* d, int32_t status);
void dls_on_data(Dls* d, int32_t status, int32_t total, int32_t count);

// The tables of the class's four interfaces.
void dls_install_tables(const VeaGuid* class_id);
