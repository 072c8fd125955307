// The download status class: the net component reports to it, the
// download's wait loop polls it.
#include <cstdint>

#include "plugin/lminet.h"
#include "plugin/veaiface.h"
#include "shell/clk.h"

namespace {

// The net component's reports and the wait loop's queries meet in one Status object, which offers
// a separate interface for each side. Report calls write the status, counts and time of last
// activity; poll copies them out and works out the time-out at that moment from the clock. Setting
// a time-out also restarts the inactivity clock, so the wait is measured from that call.
const VeaGuid kClass = VEA_CLSID_DOWNLOAD_STATUS;
const VeaGuid kIidReport = VEA_IID_TRANSFER_CALLBACK;
const VeaGuid kIidQuery = VEA_IID_DOWNLOAD_STATUS;

// Holds from init_status until set_timeout replaces it.
constexpr int16_t kStartTimeout = 10000;

// The header must stay first: init_status and status_of cast the instance pointer straight to
// Status.
struct Status {
    VeaClassInstance header;
    int32_t status;
    uint8_t done;
    int16_t timeout;      // ms; 0 or less: none
    uint32_t last_activity;
    int32_t bytes;        // received so far
    int32_t total;        // announced
};

Status* status_of(void* iface) { return reinterpret_cast<Status*>(vea_iface_owner(iface)); }

// The unsigned subtraction stays right when the tick count wraps: last activity at 0xFFFFFF00 and
// a clock of 0x100 give 512 ms elapsed.
bool timed_out(const Status* s) {
    return s->timeout > 0 && clk_get_ticks() - s->last_activity >= static_cast<uint32_t>(s->timeout);
}

// A component's counts are added without wrapping: a sum past the largest
// count stays there.
int32_t add_count(int32_t a, int32_t b) {
    const int64_t sum = static_cast<int64_t>(a) + b;
    return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : static_cast<int32_t>(sum);
}

// ---- the reports --------------------------------------------------------------------------

using TC = IVeaTransferCallback;

VeaResult started(TC* self, int32_t status) {
    Status* s = status_of(self);
    s->status = status;
    s->last_activity = clk_get_ticks();
    return VEA_OK;
}

VeaResult finished(TC* self, int32_t status) {
    Status* s = status_of(self);
    s->status = status;
    s->done = 1;
    s->last_activity = clk_get_ticks();
    return VEA_OK;
}

VeaResult progress(TC* self, int32_t status, int32_t, int32_t, int32_t total, int32_t, int32_t bytes) {
    Status* s = status_of(self);
    s->status = status;
    // The component's byte count is an increment while its total replaces the former one: reports
    // of 512 and 300 bytes leave 812 here.
    s->bytes = add_count(s->bytes, bytes);
    s->total = total;
    // Bytes after the time-out ran out do not bring the download back.
    if (bytes != 0 && !timed_out(s)) s->last_activity = clk_get_ticks();
    return VEA_OK;
}

// Leaves last_activity alone, so a status change by itself does not put off the time-out. A
// nonzero status ends the loop in wait_for.
VeaResult set_status(TC* self, int32_t status) {
    status_of(self)->status = status;
    return VEA_OK;
}

const IVeaTransferCallbackVtbl kReport = {
    reinterpret_cast<VeaResult (*)(TC*, const VeaGuid*, void**)>(vea_iface_query),
    reinterpret_cast<uint32_t (*)(TC*)>(vea_iface_add_ref), reinterpret_cast<uint32_t (*)(TC*)>(vea_iface_release),
    started, finished, progress, set_status};

// ---- the player's queries -------------------------------------------------------------------

using DS = IVeaDownloadStatus;

VeaResult set_timeout(DS* self, int32_t ms) {
    Status* s = status_of(self);
    // The field is 16 bits wide, so the value is clamped before the cast: 30000 is kept, 40000
    // becomes 32767, and 0 or less turns the time-out off.
    s->timeout = ms <= 0 ? 0 : ms > INT16_MAX ? INT16_MAX : static_cast<int16_t>(ms);
    s->last_activity = clk_get_ticks();
    return VEA_OK;
}

VeaResult poll(DS* self, int32_t* status, int32_t* bytes, int32_t* total, uint8_t* timed, uint8_t* done) {
    const Status* s = status_of(self);
    if (status) *status = s->status;
    if (bytes) *bytes = s->bytes;
    if (total) *total = s->total;
    if (timed) *timed = timed_out(s) ? 1 : 0;
    if (done) *done = s->done;
    return VEA_OK;
}

const IVeaDownloadStatusVtbl kQuery = {
    reinterpret_cast<VeaResult (*)(DS*, const VeaGuid*, void**)>(vea_iface_query),
    reinterpret_cast<uint32_t (*)(DS*)>(vea_iface_add_ref), reinterpret_cast<uint32_t (*)(DS*)>(vea_iface_release),
    set_timeout, poll};

VeaResult init_status(VeaClassInstance* inst) {
    Status* s = reinterpret_cast<Status*>(inst);
    s->status = 0;
    s->done = 0;
    s->timeout = kStartTimeout;
    s->last_activity = clk_get_ticks();
    s->bytes = 0;
    s->total = 0;
    return VEA_OK;
}

}  // namespace

void lminet_status_install() {
    // The size is that of the whole Status, since init_status writes fields beyond the header.
    vea_set_class_form(&kClass, sizeof(Status), init_status, nullptr);
    vea_set_interface_table(&kClass, &kIidReport, &kReport);
    vea_set_interface_table(&kClass, &kIidQuery, &kQuery);
}
