// The download stream: the instance, its transfer (start, stop, wait) and
// the reports the transport sends it.  Its four interfaces live in
// dlsiface.cpp, whole URL streams and the trust rule in dlsurl.cpp.
#include "playback/dlstream.h"

#include <cstring>
#include <new>

#include "hostlink/netprof.h"
#include "playback/dlsint.h"
#include "playback/mnet.h"
#include "platform/win/win.h"
#include "plugin/veahost.h"
#include "shell/clk.h"
#include "shell/therm.h"
#include "shell/util.h"

namespace {

// The memory stream grows by this much whenever a write passes its end:
// one full read of the transport, so that a host answering in small
// pieces does not make every piece move the whole block.
constexpr uint32_t kGrowStep = MNET_CHUNK;
// How long a turn that brought nothing waits on the queue for Esc before
// the transport is pumped again.
constexpr pf::DWORD kQuietTurnMs = 10;

template <class T>
void release(T*& p) {
    if (p) p->vt->Release(p);
    p = nullptr;
}

// A turn that brought nothing lets time pass on the platform clock (the
// virtual clock of a repeatable run moves on) while watching for keys,
// instead of spinning.  A key other than Esc stays queued, so while one
// waits the turn waits out its time.
void quiet_turn() {
    const bool keys_waiting = (pf::GetQueueStatus(pf::QS_KEY) & 0xFFFF) != 0;
    pf::MsgWaitForMultipleObjects(0, nullptr, pf::FALSE, kQuietTurnMs, keys_waiting ? pf::QS_HOTKEY : pf::QS_KEY);
}

bool escape_pressed() { return util_check_user_break() || util_take_escape(0); }

const void* key_of(const Dls* d) { return d->file_stream; }

void end_connection(Dls* d, int32_t count) {
    if (!d->connecting) return;
    d->connecting = 0;
    netprof_end(NETPROF_URL_CONNECT, key_of(d), count);
}

void end_transfer(Dls* d) {
    if (!d->measuring) return;
    d->measuring = 0;
    netprof_end(NETPROF_URL_TRANSFER, key_of(d), 0);
}

// The callback the transport holds.  It does not keep the download
// stream alive (that would be a loop of references neither side could
// break when the caller lets go mid-transfer); the stream detaches it
// when it lets the transport go.
}  // namespace

struct DlsRelay {
    const IVeaTransferCallbackVtbl* vt;
    uint32_t refs;
    Dls* owner;
};

namespace {

using TC = IVeaTransferCallback;
DlsRelay* relay_of(TC* self) { return reinterpret_cast<DlsRelay*>(self); }

VeaResult relay_query(TC* self, const VeaGuid* iid, void** out) {
    if (!out) return VEA_E_INVALID_ARG;
    *out = nullptr;
    Dls* d = relay_of(self)->owner;
    if (!d) return VEA_E_DEAD;
    VeaUnknown* me = reinterpret_cast<VeaUnknown*>(&d->header);
    return me->vt->QueryInterface(me, iid, out);
}
uint32_t relay_add_ref(TC* self) { return ++relay_of(self)->refs; }
uint32_t relay_release(TC* self) {
    DlsRelay* r = relay_of(self);
    if (--r->refs) return r->refs;
    delete r;
    return 0;
}
VeaResult relay_started(TC* self, int32_t status) {
    if (Dls* d = relay_of(self)->owner) dls_on_started(d, status);
    return VEA_OK;
}
VeaResult relay_finished(TC* self, int32_t status) {
    if (Dls* d = relay_of(self)->owner) dls_on_finished(d, status);
    return VEA_OK;
}
VeaResult relay_data(TC* self, int32_t status, int32_t, int32_t, int32_t total, int32_t, int32_t count) {
    if (Dls* d = relay_of(self)->owner) dls_on_data(d, status, total, count);
    return VEA_OK;
}
VeaResult relay_status(TC* self, int32_t status) {
    if (Dls* d = relay_of(self)->owner) d->status = status;
    return VEA_OK;
}
const IVeaTransferCallbackVtbl kRelay = {relay_query,    relay_add_ref, relay_release, relay_started,
                                         relay_finished, relay_data,    relay_status};

void detach_relay(Dls* d) {
    if (!d->relay) return;
    d->relay->owner = nullptr;
    relay_release(reinterpret_cast<TC*>(d->relay));
    d->relay = nullptr;
}

// Everything a failed start made is let go.
void drop_transfer(Dls* d) {
    end_connection(d, 0);
    end_transfer(d);
    if (d->data) mem_free(d->data);
    d->data = 0;
    release(d->pump);
    release(d->file_stream);
    release(d->memory);
    release(d->transport);
    detach_relay(d);
}

VeaResult make_parts(Dls* d) {
    const VeaGuid net = VEA_CLSID_NET, iid_net = VEA_IID_NET, iid_pump = VEA_IID_NET_WORK;
    const VeaGuid stream = VEA_CLSID_STREAM, iid_memory = VEA_IID_MEMORY_STREAM, iid_file = VEA_IID_FILE_STREAM;
    void* a = nullptr;
    void* b = nullptr;
    if (VeaResult r = vea_create_and_query(&net, &iid_net, &a, &iid_pump, &b)) return r;
    d->transport = static_cast<IVeaNet*>(a);
    d->pump = static_cast<IVeaNetWork*>(b);
    if (VeaResult r = vea_create_and_query(&stream, &iid_memory, &a, &iid_file, &b)) return r;
    d->memory = static_cast<IVeaMemoryStream*>(a);
    d->file_stream = static_cast<VeaUnknown*>(b);
    if (d->data) mem_free(d->data);
    d->data = 0;
    // The memory stream grows its own block as data arrives: its data
    // length is then always what was written, never a preallocated size.
    return d->memory->vt->OpenOnMemory(d->memory, 0, 1, 0, 0, kGrowStep);
}

VeaResult call_start(Dls* d) {
    detach_relay(d);
    d->relay = new (std::nothrow) DlsRelay{&kRelay, 1, d};
    if (!d->relay) return VEA_E_OUT_OF_MEMORY;
    const char* url = static_cast<const char*>(mem_lock(d->url));
    if (!url) return VEA_E_DAMAGED;
    d->last_activity = clk_get_ticks();
    d->done = 0;
    d->received = 0;
    d->total = -1;
    d->connecting = 1;
    netprof_begin(NETPROF_URL_CONNECT, key_of(d));
    VeaResult r = d->transport->vt->Start(d->transport, url, d->file_stream, reinterpret_cast<TC*>(d->relay));
    mem_unlock(d->url);
    return r;
}

}  // namespace

Dls* dls_of(void* iface) { return reinterpret_cast<Dls*>(vea_iface_owner(iface)); }

VeaResult dls_start(Dls* d) {
    // A transfer that finished well is not fetched again, whether or not a
    // wait has let its transport go since.
    if (!d->aborted && d->done && d->status == 0 && (d->transport || d->data)) return VEA_OK;
    if (d->transport)
        if (VeaResult r = dls_stop(d)) return r;
    d->aborted = 0;
    d->status = 0;
    if (!d->url) return VEA_E_DAMAGED;
    {
        const char* url = static_cast<const char*>(mem_lock(d->url));
        VeaResult refused = url ? dls_refused(url) : VEA_E_DAMAGED;
        mem_unlock(d->url);
        if (refused) return refused;
    }
    VeaResult r = make_parts(d);
    if (r == VEA_OK) r = call_start(d);
    vea_door_rethrow();
    if (r != VEA_OK) drop_transfer(d);
    return r;
}

VeaResult dls_stop(Dls* d) {
    if (d->transport && !d->done) {
        end_connection(d, 0);
        d->transport->vt->Stop(d->transport, VEA_E_DAMAGED);
        if (d->pump) d->pump->vt->Work(d->pump);
        vea_door_rethrow();
    }
    end_transfer(d);
    release(d->pump);
    release(d->file_stream);
    VeaResult r = VEA_OK;
    if (d->memory) {
        uint32_t block = 0, size = 0;
        r = d->memory->vt->TakeBlock(d->memory, &block, &size);
        if (r == VEA_OK) {
            if (d->data) mem_free(d->data);
            d->data = block;
            d->received = size;
        }
        release(d->memory);
    }
    release(d->transport);
    detach_relay(d);
    return r;
}

void dls_pump(Dls* d) {
    if (!d->pump) return;
    d->pump->vt->Work(d->pump);
    vea_door_rethrow();
}

VeaResult dls_wait(Dls* d, uint32_t n) {
    uint32_t seen = d->received;
    VeaResult r = VEA_OK;
    bool cursor = false;
    while (!d->done && r == VEA_OK) {
        if (d->total >= 0 && d->received >= n) break;
        if (!d->pump) {
            r = VEA_E_DAMAGED;
            break;
        }
        const uint32_t before = d->received;
        dls_pump(d);
        if (d->received == before && !d->done) quiet_turn();
        if (escape_pressed()) {
            if (d->transport) d->transport->vt->Stop(d->transport, VEA_E_DAMAGED);
            r = VEA_E_DAMAGED;
            break;
        }
        if (d->total >= 0 && static_cast<uint32_t>(d->total) < n) {
            r = VEA_E_END_OF_FILE;
            break;
        }
        if (!cursor) {
            waitcurs_begin();
            cursor = true;
        } else if (d->received > seen) {
            waitcurs_animate();
            seen = d->received;
        }
        if (!d->done && clk_get_ticks() - d->last_activity >= d->timeout) {
            d->aborted = 1;
            r = VEA_E_DAMAGED;
        }
    }
    if (r == VEA_OK && (d->total < 0 || d->received < n)) r = d->status != 0 ? d->status : VEA_E_DAMAGED;
    if (cursor) waitcurs_end();
    if (d->done && d->transport) {
        VeaResult s = dls_stop(d);
        if (r == VEA_OK) r = s;
    }
    return r;
}

// ---- the transport's reports ---------------------------------------------------------------

void dls_on_started(Dls* d, int32_t status) {
    d->done = 0;
    d->status = status;
    d->start_tick = d->last_activity = clk_get_ticks();
    d->received = 0;
    end_connection(d, 1);
    // A transport that reports its start twice is measured once.
    if (d->measuring) return;
    d->measuring = 1;
    netprof_begin(NETPROF_URL_TRANSFER, key_of(d));
}

void dls_on_finished(Dls* d, int32_t status) {
    d->done = 1;
    d->status = status;
    d->last_activity = clk_get_ticks();
    // A transfer that ends before it started made no connection.
    end_connection(d, 0);
    end_transfer(d);
}

void dls_on_data(Dls* d, int32_t status, int32_t total, int32_t count) {
    d->status = status;
    // Counts are added without wrapping.
    const int64_t sum = static_cast<int64_t>(d->received) + (count > 0 ? count : 0);
    d->received = sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum);
    d->total = total;
    if (count != 0) d->last_activity = clk_get_ticks();
    if (d->measuring) netprof_add(NETPROF_URL_TRANSFER, key_of(d), count);
}

// ---- the instance --------------------------------------------------------------------------

VeaResult dls_init(VeaClassInstance* instance) {
    Dls* d = reinterpret_cast<Dls*>(instance);
    std::memset(reinterpret_cast<uint8_t*>(d) + sizeof(VeaClassInstance), 0, sizeof(Dls) - sizeof(VeaClassInstance));
    d->seek_kind = 2;
    d->timeout = DLSTREAM_TIMEOUT_MS;
    d->total = -1;
    return VEA_OK;
}

void dls_destroy(VeaClassInstance* instance) {
    Dls* d = reinterpret_cast<Dls*>(instance);
    // A caller that lets go mid-transfer: the transport is told to stop,
    // with nobody left to hear its report.
    detach_relay(d);
    if (d->transport) d->transport->vt->Stop(d->transport, VEA_E_DAMAGED);
    drop_transfer(d);
    if (d->url) mem_free(d->url);
    d->url = 0;
}

void dlstream_install() {
    const VeaGuid cls = VEA_CLSID_DOWNLOAD_STREAM;
    vea_set_class_form(&cls, sizeof(Dls), dls_init, dls_destroy);
    dls_install_tables(&cls);
}
