// One URL download: the net component writes into a memory stream and
// reports to a status object while the caller waits in a loop that lets
// the component work, runs the download-time periodic tasks, keeps the
// display painted and watches for Esc.
#include "plugin/lminet.h"

#include <cstring>

#include "flow/exwind.h"
#include "hostlink/inet.h"
#include "platform/win/win.h"
#include "plugin/veahost.h"
#include "plugin/veaiface.h"
#include "present/curs.h"
#include "script/exfsp.h"
#include "shell/clk.h"
#include "shell/msg.h"
#include "shell/str.h"
#include "shell/task.h"
#include "shell/therm.h"
#include "shell/url.h"
#include "shell/util.h"

namespace {

const VeaGuid kNetClass = VEA_CLSID_NET;
const VeaGuid kIidNet = VEA_IID_NET;
const VeaGuid kIidWork = VEA_IID_NET_WORK;
const VeaGuid kStreamClass = VEA_CLSID_STREAM;
const VeaGuid kIidMemory = VEA_IID_MEMORY_STREAM;
const VeaGuid kIidFileStream = VEA_IID_FILE_STREAM;
const VeaGuid kStatusClass = VEA_CLSID_DOWNLOAD_STATUS;
const VeaGuid kIidQuery = VEA_IID_DOWNLOAD_STATUS;
const VeaGuid kIidReport = VEA_IID_TRANSFER_CALLBACK;

constexpr int kWaitCursor = 5;
constexpr int kAlertUrlRefused = 257;
constexpr int kNetLocationSize = 2048;
constexpr int32_t kFirstBlock = 512;
constexpr uint32_t kGrowStep = 1024;
constexpr uint16_t kDownloadTasks = 4;
// How long a turn that brought nothing waits on the queue before the
// component gets its next turn.
constexpr pf::DWORD kQuietTurnMs = 10;

void release(void* p) {
    if (p) static_cast<VeaUnknown*>(p)->vt->Release(static_cast<VeaUnknown*>(p));
}

// What one download holds while it runs.
struct Transfer {
    IVeaNet* net = nullptr;
    IVeaNetWork* work = nullptr;
    IVeaMemoryStream* memory = nullptr;
    VeaUnknown* stream = nullptr;   // the memory stream as the component writes it
    IVeaDownloadStatus* query = nullptr;
    IVeaTransferCallback* report = nullptr;

    ~Transfer() {
        release(report);
        release(query);
        release(stream);
        release(memory);
        release(work);
        release(net);
    }
};

// A non-trusting run reaches only URLs of its own piece's domain.
bool url_allowed(const char* url) {
    if (inet_get_trust_mode() != 1) return true;
    char home[kNetLocationSize] = "";
    exfsp_get_net_location(home, sizeof home);
    return url_same_domain(url, home) == 1;
}

// The component, its work interface, the memory stream over a new block,
// and a status object: 0, 2 without a net component, 8 for memory.
int make_transfer(Transfer* t) {
    void* a = nullptr;
    void* b = nullptr;
    if (vea_create_and_query(&kNetClass, &kIidNet, &a, &kIidWork, &b) != VEA_OK) return LMINET_FAILED;
    t->net = static_cast<IVeaNet*>(a);
    t->work = static_cast<IVeaNetWork*>(b);
    MemHandle block = mem_alloc(kFirstBlock, MEM_MOVEABLE | MEM_ZEROINIT);
    if (!block) return LMINET_NO_MEMORY;
    VeaResult r = vea_create_and_query(&kStreamClass, &kIidMemory, &a, &kIidFileStream, &b);
    if (r == VEA_OK) {
        t->memory = static_cast<IVeaMemoryStream*>(a);
        t->stream = static_cast<VeaUnknown*>(b);
        r = t->memory->vt->OpenOnMemory(t->memory, 0, 1, block, 0, kGrowStep);
    }
    if (r != VEA_OK) {
        // A stream takes the block only when it opens over it.
        mem_free(block);
        return r == VEA_E_OUT_OF_MEMORY ? LMINET_NO_MEMORY : LMINET_FAILED;
    }
    if (vea_create_and_query(&kStatusClass, &kIidQuery, &a, &kIidReport, &b) != VEA_OK) return LMINET_NO_MEMORY;
    t->query = static_cast<IVeaDownloadStatus*>(a);
    t->report = static_cast<IVeaTransferCallback*>(b);
    return LMINET_OK;
}

// Esc, or the user break, since the last turn.
bool escape_pressed() { return util_check_user_break() || util_take_escape(0); }

// A turn that brought nothing waits a little for a key instead of
// spinning.  A key that is not Esc stays queued for after the download,
// so while one waits the turn waits out its time without waking on keys.
void wait_quiet_turn() {
    const bool keys_waiting = (pf::GetQueueStatus(pf::QS_KEY) & 0xFFFF) != 0;
    pf::MsgWaitForMultipleObjects(0, nullptr, pf::FALSE, kQuietTurnMs, keys_waiting ? pf::QS_HOTKEY : pf::QS_KEY);
}

struct Outcome {
    int32_t status = 0;
    int32_t bytes = 0;
    int32_t total = 0;
    uint8_t done = 0;
};

// The wait: until the component is done or fails, a probe has its answer,
// or Esc, the caller's limit or the time-out ends it.
Outcome wait_for(Transfer* t, uint32_t start, int32_t limit_ms, bool probe, int* cancelled) {
    Outcome o;
    int32_t seen = 0;
    for (;;) {
        if (*cancelled || o.status != 0) break;
        uint8_t timed_out = 0;
        t->query->vt->Poll(t->query, &o.status, &o.bytes, &o.total, &timed_out, &o.done);
        if (timed_out) *cancelled = 1;
        const bool grew = o.bytes > seen;
        if (grew) {
            seen = o.bytes;
            waitcurs_animate();
        }
        t->work->vt->Work(t->work);
        vea_door_rethrow();
        if (o.done) break;
        if (probe && (o.bytes > 0 || o.total > 0)) break;
        if (!*cancelled && escape_pressed()) {
            *cancelled = 1;
            break;
        }
        if (limit_ms > 0 && clk_get_ticks() - start >= static_cast<uint32_t>(limit_ms)) {
            *cancelled = 1;
            break;
        }
        if (*cancelled && limit_ms <= 0) break;
        task_poll(kDownloadTasks);
        exwind_flush_display();
        if (!grew) wait_quiet_turn();
    }
    return o;
}

// Hands the stream's data out.  The size is the smaller of what the
// component reported and what the stream holds, so a component that
// reports more than it wrote cannot send a reader past the block.
int take_data(Transfer* t, int32_t reported, MemHandle* block, int32_t* size) {
    uint32_t handle = 0, held = 0;
    if (t->memory->vt->TakeBlock(t->memory, &handle, &held) != VEA_OK || !handle) return LMINET_FAILED;
    const int64_t n = reported < static_cast<int64_t>(held) ? reported : static_cast<int64_t>(held);
    if (n <= 0) {
        mem_free(handle);
        return LMINET_FAILED;
    }
    *block = handle;
    *size = static_cast<int32_t>(n);
    return LMINET_OK;
}

int run_download(const char* url, int32_t limit_ms, MemHandle* block, int32_t* size, int* cancelled,
                 uint32_t start) {
    Transfer t;
    if (int rc = make_transfer(&t)) return rc;
    VeaResult started = t.net->vt->Start(t.net, url, t.stream, t.report);
    vea_door_rethrow();
    waitcurs_begin();
    t.query->vt->SetTimeout(t.query, limit_ms > 0 ? 0 : LMINET_IDLE_TIMEOUT_MS);
    Outcome o;
    if (started == VEA_OK) o = wait_for(&t, start, limit_ms, block == nullptr, cancelled);
    t.net->vt->Stop(t.net, 0);
    waitcurs_end();
    vea_door_rethrow();
    if (started != VEA_OK || o.status != 0) return LMINET_FAILED;
    // A probe asks only whether the URL answers: bytes or a size will do.
    if (!block) return o.bytes > 0 || o.total > 0 ? LMINET_OK : LMINET_FAILED;
    if (o.bytes <= 0 || !o.done) return LMINET_FAILED;
    return take_data(&t, o.bytes, block, size);
}

}  // namespace

int lminet_download(const char* url, int32_t limit_ms, MemHandle* block, char* name, int name_size, int32_t* size,
                    int* cancelled) {
    if (block) *block = 0;
    if (name && name_size > 0) name[0] = '\0';
    if (size) *size = 0;
    if (cancelled) *cancelled = 0;
    if (!url || !size || !cancelled) return LMINET_REFUSED;
    const uint32_t start = clk_get_ticks();
    const CursRef former = curs_get_current();
    curs_set_builtin(kWaitCursor);
    int rc = LMINET_FAILED;
    if (!url[0]) {
        rc = LMINET_FAILED;
    } else if (!url_allowed(url)) {
        msg_alert(kAlertUrlRefused, url);
        rc = LMINET_REFUSED;
    } else {
        rc = run_download(url, limit_ms, block, size, cancelled, start);
    }
    if (rc == LMINET_OK && name && name_size > 0) lminet_get_file_part(url, name, name_size);
    curs_set_ref(former.kind, former.value);
    return rc;
}

void lminet_get_file_part(const char* path, char* buffer, int size) {
    if (!buffer || size <= 0) return;
    buffer[0] = '\0';
    if (!path) return;
    // Walked by character: a trail byte may look like a backslash.
    const char* part = path;
    const bool dbcs = str_is_dbcs_code_page() != 0;
    for (const char* p = path; *p;) {
        const char* next = dbcs ? str_next_char(p) : p + 1;
        if (next == p) break;
        if (next == p + 1 && (*p == '/' || *p == '\\')) part = next;
        p = next;
    }
    int at = 0;
    for (const char* p = part; *p;) {
        const char* next = dbcs ? str_next_char(p) : p + 1;
        if (next == p || next - part > size - 1) break;
        p = next;
        at = static_cast<int>(p - part);
    }
    std::memcpy(buffer, part, static_cast<size_t>(at));
    buffer[at] = '\0';
}
