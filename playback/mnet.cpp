// The network transport over the host's file streams.
#include "playback/mnet.h"

#include <cstring>
#include <vector>

#include "hostlink/inet.h"
#include "platform/sys/clock.h"
#include "plugin/veaiface.h"
#include "shell/mem.h"

namespace {

const MnetHostFiles kChannelFiles = {inet_host_open_file, inet_host_read_file, inet_host_seek_file,
                                     inet_host_close_file};
const MnetHostFiles* g_files = &kChannelFiles;

enum : uint8_t { kIdle, kStarting, kReading, kDone };

struct Net {
    VeaClassInstance header;
    uint8_t state;
    uint8_t host_open;
    uint8_t stream_open;
    uint32_t handle;
    int32_t size;    // announced by the host
    int32_t at;      // bytes read so far
    MemHandle url;   // the URL text with its NUL
    IVeaStream* stream;
    IVeaTransferCallback* report;
};

Net* net_of(void* iface) { return reinterpret_cast<Net*>(vea_iface_owner(iface)); }

// A call to the host waits for another process: the virtual clock of a
// repeatable run must not move meanwhile.
struct HostCall {
    HostCall() { pf::clock_hold_virtual(true); }
    ~HostCall() { pf::clock_hold_virtual(false); }
    HostCall(const HostCall&) = delete;
    HostCall& operator=(const HostCall&) = delete;
};

void drop_peers(Net* n) {
    if (n->host_open) {
        HostCall hold;
        g_files->close(n->handle);
    }
    if (n->stream_open && n->stream) n->stream->vt->Close(n->stream);
    if (n->stream) n->stream->vt->Release(n->stream);
    IVeaTransferCallback* report = n->report;
    n->host_open = n->stream_open = 0;
    n->stream = nullptr;
    n->report = nullptr;
    if (n->url) mem_free(n->url);
    n->url = 0;
    // Released last: the callback may hold the last reference to the
    // object that holds this transport.
    if (report) report->vt->Release(report);
}

// Ends the transfer: everything let go, then the one finished report.
void finish(Net* n, int32_t status) {
    IVeaTransferCallback* report = n->report;
    if (report) report->vt->AddRef(report);
    drop_peers(n);
    n->state = kDone;
    if (report) {
        report->vt->Finished(report, status);
        report->vt->Release(report);
    }
}

// The first pump: open the host stream, take its size from a seek to the
// end, come back to the start, and open the target for writing.
void begin(Net* n) {
    int32_t size = -1, back = -1;
    int rc;
    {
        HostCall hold;
        const char* url = static_cast<const char*>(mem_lock(n->url));
        rc = g_files->open(url, &n->handle);
        mem_unlock(n->url);
        if (rc == 0) {
            n->host_open = 1;
            rc = g_files->seek(n->handle, 0, 2, &size);
            if (rc == 0) rc = g_files->seek(n->handle, 0, 0, &back);
        }
    }
    // A size outside 0..2^31-1, or a seek that lands elsewhere, is a host
    // that cannot be read safely.
    if (rc != 0 || size < 0 || back != 0) return finish(n, VEA_E_DAMAGED);
    VeaResult r = n->stream->vt->Open(n->stream, 2, 1);
    if (r != VEA_OK) return finish(n, r);
    n->stream_open = 1;
    n->size = size;
    n->at = 0;
    n->state = kReading;
    n->report->vt->Started(n->report, 0);
    if (n->report) n->report->vt->Progress(n->report, 0, 0, 0, size, 0, 0);
    if (n->state == kReading && size == 0) finish(n, 0);
}

// A later pump: one read of at most MNET_CHUNK bytes.
void step(Net* n) {
    const int32_t want = n->size - n->at < MNET_CHUNK ? n->size - n->at : MNET_CHUNK;
    std::vector<uint8_t> chunk(static_cast<size_t>(want));
    int32_t got = -1;
    int rc;
    {
        HostCall hold;
        rc = g_files->read(n->handle, chunk.data(), want, &got);
    }
    // A count past what was asked (so past the size), a negative one, or a
    // stream that ends before its announced size: the host's answers no
    // longer agree.
    if (rc != 0 || got <= 0 || got > want) return finish(n, VEA_E_DAMAGED);
    uint32_t written = 0;
    VeaResult r = n->stream->vt->Write(n->stream, chunk.data(), static_cast<uint32_t>(got), &written);
    if (r != VEA_OK || written != static_cast<uint32_t>(got)) return finish(n, r != VEA_OK ? r : VEA_E_DAMAGED);
    n->at += got;
    n->report->vt->Progress(n->report, 0, 0, 0, n->size, 0, got);
    if (n->state == kReading && n->at == n->size) finish(n, 0);
}

// ---- IVeaNet -------------------------------------------------------------------------------

VeaResult net_start(IVeaNet* self, const char* url, VeaUnknown* stream, IVeaTransferCallback* report) {
    Net* n = net_of(self);
    if (!url || !stream || !report) return VEA_E_INVALID_ARG;
    if (n->state == kStarting || n->state == kReading) return VEA_E_STREAM_OPEN;
    const int32_t length = static_cast<int32_t>(std::strlen(url)) + 1;
    MemHandle copy = mem_alloc(length, MEM_MOVEABLE);
    if (!copy) return VEA_E_OUT_OF_MEMORY;
    std::memcpy(mem_lock(copy), url, static_cast<size_t>(length));
    mem_unlock(copy);
    const VeaGuid iid = VEA_IID_STREAM;
    void* s = nullptr;
    VeaResult r = stream->vt->QueryInterface(stream, &iid, &s);
    if (r != VEA_OK || !s) {
        mem_free(copy);
        return r != VEA_OK ? r : VEA_E_NO_INTERFACE;
    }
    report->vt->AddRef(report);
    n->url = copy;
    n->stream = static_cast<IVeaStream*>(s);
    n->report = report;
    n->size = n->at = 0;
    n->state = kStarting;
    return VEA_OK;
}

VeaResult net_unused(IVeaNet*, void*) { return VEA_E_NOT_OFFERED; }

VeaResult net_stop(IVeaNet* self, int32_t code) {
    Net* n = net_of(self);
    // A transfer cut short never finishes well.
    if (n->state == kStarting || n->state == kReading) finish(n, code != 0 ? code : VEA_E_DAMAGED);
    return VEA_OK;
}

// ---- the pump ----------------------------------------------------------------------------------

VeaResult work_unused(IVeaNetWork*, void*) { return VEA_E_NOT_OFFERED; }

VeaResult work(IVeaNetWork* self) {
    Net* n = net_of(self);
    // The reports may release the last outside reference; the instance
    // stays until this pump is over.
    VeaUnknown* me = reinterpret_cast<VeaUnknown*>(&n->header);
    me->vt->AddRef(me);
    if (n->state == kStarting)
        begin(n);
    else if (n->state == kReading)
        step(n);
    me->vt->Release(me);
    return VEA_OK;
}

#define GENERIC(T)                                                                 \
    reinterpret_cast<VeaResult (*)(T*, const VeaGuid*, void**)>(vea_iface_query), \
        reinterpret_cast<uint32_t (*)(T*)>(vea_iface_add_ref), reinterpret_cast<uint32_t (*)(T*)>(vea_iface_release)
const IVeaNetVtbl kNet = {GENERIC(IVeaNet), net_start, net_unused, net_unused, net_stop};
const IVeaNetWorkVtbl kWork = {GENERIC(IVeaNetWork), work_unused, work};
#undef GENERIC

VeaResult net_init(VeaClassInstance* instance) {
    Net* n = reinterpret_cast<Net*>(instance);
    n->state = kIdle;
    n->host_open = n->stream_open = 0;
    n->handle = 0;
    n->size = n->at = 0;
    n->url = 0;
    n->stream = nullptr;
    n->report = nullptr;
    return VEA_OK;
}

// Let go without a report: whoever held the transport is gone.
void net_destroy(VeaClassInstance* instance) { drop_peers(reinterpret_cast<Net*>(instance)); }

const MprovIface kIfaces[] = {
    {VEA_IID_NET, 7, &kNet},
    {VEA_IID_NET_WORK, 5, &kWork},
};
const MprovClass kClass = {VEA_CLSID_NET, mprov_size(sizeof(Net) - sizeof(VeaClassInstance)), net_init, net_destroy,
                           kIfaces, 2};

}  // namespace

void mnet_set_host_files(const MnetHostFiles* files) { g_files = files ? files : &kChannelFiles; }

const MprovClass* mnet_class() { return &kClass; }
