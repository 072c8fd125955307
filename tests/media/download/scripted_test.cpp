// The download stream over a scripted transport in place of the
// provider's: silence until the time-out, a finish that brings fewer bytes
// than the total it announced, and a transport that fails to start.
#include <vector>

#include "tests/media/download/dlfix.h"

namespace scripted_test_t {

using namespace dltest;

// One report the transport sends when pumped.
struct Report {
    int kind;   // 0 started, 1 data (total, count), 2 finished (status)
    int32_t total;
    int32_t count;
    int32_t wrote = -1;   // bytes really written with a data report (-1: count)
};

// One script serves every Net at once, so its counts outlive the transport objects and a test can
// still read them after a transport is gone. SetUp puts in a fresh one for each test.
struct Script {
    std::vector<Report> reports;
    uint32_t advance_ms = 0;   // the fake clock moves this much per pump
    VeaResult start_result = VEA_OK;
    int pumps = 0, stops = 0, live = 0;
    int32_t stop_code = 0;
};
Script g_script;

// The runtime allocates this by the size net_form gives. The header must stay first, because
// net_init and net_destroy cast the instance pointer straight to Net. Both pointers are counted
// references that the transport owns while they are set.
struct Net {
    VeaClassInstance header;
    IVeaTransferCallback* report;
    IVeaStream* stream;   // where the data goes, open for writing
    size_t next;
};
// Works for the IVeaNet and the IVeaNetWork pointer alike, since both lead back to the one
// instance that owns them.
Net* net_of(void* iface) { return reinterpret_cast<Net*>(vea_iface_owner(iface)); }

// Clearing the pointer makes a second call do nothing, so net_destroy can call this after finish
// already has.
void let_go_stream(Net* n) {
    if (!n->stream) return;
    n->stream->vt->Close(n->stream);
    n->stream->vt->Release(n->stream);
    n->stream = nullptr;
}

// The stream is closed before Finished is sent, so the receiver never sees the end with the writer
// still open. The report pointer is cleared first as well: a stop that arrives from inside
// Finished finds null and reports nothing twice. The local r keeps the reference alive until its
// Release.
void finish(Net* n, int32_t status) {
    let_go_stream(n);
    IVeaTransferCallback* r = n->report;
    n->report = nullptr;
    if (!r) return;
    r->vt->Finished(r, status);
    r->vt->Release(r);
}

VeaResult start(IVeaNet* self, const char*, VeaUnknown* stream, IVeaTransferCallback* report) {
    // A scripted failure returns before any reference is taken, so there is nothing to undo.
    if (g_script.start_result != VEA_OK) return g_script.start_result;
    Net* n = net_of(self);
    const VeaGuid iid = VEA_IID_STREAM;
    void* s = nullptr;
    if (stream->vt->QueryInterface(stream, &iid, &s) != VEA_OK) return VEA_E_NO_INTERFACE;
    // The reference from QueryInterface is kept here even when the Open below fails; net_destroy
    // then gives it back.
    n->stream = static_cast<IVeaStream*>(s);
    if (n->stream->vt->Open(n->stream, 2, 1) != VEA_OK) return VEA_E_ACCESS;
    // The callback is used long after this call returns, so it needs its own reference. finish or
    // net_destroy releases it.
    report->vt->AddRef(report);
    n->report = report;
    n->next = 0;
    return VEA_OK;
}
VeaResult unused(IVeaNet*, void*) { return VEA_E_NOT_OFFERED; }
// Counts every call, even one after the transfer ended, when finish has no callback left to tell.
VeaResult stop(IVeaNet* self, int32_t code) {
    ++g_script.stops;
    g_script.stop_code = code;
    finish(net_of(self), code);
    return VEA_OK;
}
VeaResult work_unused(IVeaNetWork*, void*) { return VEA_E_NOT_OFFERED; }
// One pump sends at most one report. The clock moves first, so the report arrives at the new time:
// with advance_ms 1000 the first comes one second after the start.
VeaResult work(IVeaNetWork* self) {
    Net* n = net_of(self);
    ++g_script.pumps;
    pf::clock_advance(g_script.advance_ms);
    // A script that has run out is silence, not an error: the pump is counted, the clock moves and
    // nothing is reported.
    if (!n->report || n->next >= g_script.reports.size()) return VEA_OK;
    const Report& r = g_script.reports[n->next++];
    if (r.kind == 0) n->report->vt->Started(n->report, 0);
    if (r.kind == 1) {
        // The written and the reported amounts can differ: {1, 1000, 1000, 10} writes 10 bytes but
        // reports 1000, while a report without the fourth value writes its full count.
        const int32_t wrote = r.wrote >= 0 ? r.wrote : r.count;
        // The bytes begin at the start of the pattern for each data report, so the scripts here
        // use one data report each and compare offsets directly.
        const std::string bytes = pattern(static_cast<size_t>(wrote));
        uint32_t done = 0;
        n->stream->vt->Write(n->stream, bytes.data(), static_cast<uint32_t>(wrote), &done);
        n->report->vt->Progress(n->report, 0, 0, 0, r.total, 0, r.count);
    }
    // A finish carries its status in the total field, so {2, 0, 0} ends with status 0.
    if (r.kind == 2) finish(n, r.total);
    return VEA_OK;
}

// Fills the three leading slots of a table with the shared query, add-reference and release
// functions, cast to the interface's own pointer type. Their order must match the table.
#define GENERIC(T)                                                                 \
    reinterpret_cast<VeaResult (*)(T*, const VeaGuid*, void**)>(vea_iface_query), \
        reinterpret_cast<uint32_t (*)(T*)>(vea_iface_add_ref), reinterpret_cast<uint32_t (*)(T*)>(vea_iface_release)
const IVeaNetVtbl kNet = {GENERIC(IVeaNet), start, unused, unused, stop};
const IVeaNetWorkVtbl kWork = {GENERIC(IVeaNetWork), work_unused, work};
#undef GENERIC

const VeaGuid kNetClass = VEA_CLSID_NET;

VeaResult net_init(VeaClassInstance* i) {
    Net* n = reinterpret_cast<Net*>(i);
    n->report = nullptr;
    n->stream = nullptr;
    n->next = 0;
    ++g_script.live;
    return VEA_OK;
}
// A transport dropped in mid-transfer releases its callback without sending Finished.
void net_destroy(VeaClassInstance* i) {
    Net* n = reinterpret_cast<Net*>(i);
    let_go_stream(n);
    if (n->report) n->report->vt->Release(n->report);
    --g_script.live;
}
VeaResult net_object(const VeaGuid*, const VeaGuid*, void** out) {
    *out = nullptr;
    return VEA_E_NO_CLASS;
}
VeaResult net_interface(VeaClassInstance* i, const VeaGuid* class_id, const VeaGuid* iid, void** out) {
    const VeaGuid inet = VEA_IID_NET, iwork = VEA_IID_NET_WORK;
    *out = nullptr;
    if (!veak_guid_equal(class_id, &kNetClass)) return VEA_E_NO_INTERFACE;
    if (veak_guid_equal(iid, &inet)) return vea_iface_create(i, &kNet, out);
    if (veak_guid_equal(iid, &iwork)) return vea_iface_create(i, &kWork, out);
    return VEA_E_NO_INTERFACE;
}
VeaResult net_form(const VeaGuid* class_id, uint32_t* size, VeaInitFn* init, VeaDestroyFn* destroy) {
    if (!veak_guid_equal(class_id, &kNetClass)) return VEA_E_NO_CLASS;
    *size = sizeof(Net);
    *init = net_init;
    *destroy = net_destroy;
    return VEA_OK;
}
VeaResult net_can_unload() { return g_script.live == 0 ? VEA_OK : VEA_E_STILL_IN_USE; }
VeaResult net_info(VeaAllocator* a, VeaClassInfo** out) {
    const VeaGuid factory = VEA_IID_CLASS_FACTORY, inet = VEA_IID_NET, iwork = VEA_IID_NET_WORK;
    // The empty last row ends the table. The rows are local, so they are copied into memory from
    // the caller's allocator.
    const VeaClassInfo rows[] = {{kNetClass, 0, factory, 0}, {kNetClass, 0, inet, 0}, {kNetClass, 0, iwork, 0}, {}};
    auto* t = static_cast<VeaClassInfo*>(a->vt->Alloc(a, sizeof rows));
    if (!t) return VEA_E_OUT_OF_MEMORY;
    std::memcpy(t, rows, sizeof rows);
    *out = t;
    return VEA_OK;
}

class ScriptedDownload : public hostutil_fix::UtilEnv {
protected:
    void SetUp() override {
        g_script = Script{};
        pf::clock_use_fake(50000);
        dlstream_install();
        ASSERT_EQ(vea_register_builtin_provider(net_object, net_interface, net_form, net_can_unload, net_info),
                  VEA_OK);
        UtilEnv::SetUp();
        inet_test_set_trust_mode(0);
    }
    // The live count is checked last, once the environment and the providers are gone, so that a
    // transport still counted then was really left behind.
    void TearDown() override {
        inet_test_set_trust_mode(1);
        UtilEnv::TearDown();
        vea_clear_builtin_providers();
        pf::clock_use_real();
        EXPECT_EQ(g_script.live, 0) << "a transport was kept";
    }
    struct Pair {
        IVeaDownload* dl = nullptr;
        IVeaStream* s = nullptr;
    };
    // Both pointers come from one create call and hold a reference each, which is why drop
    // releases both. The address only has to be accepted, since the scripted start ignores it.
    Pair make() {
        const VeaGuid cls = VEA_CLSID_DOWNLOAD_STREAM, iid = VEA_IID_DOWNLOAD, iid_stream = VEA_IID_STREAM;
        void* a = nullptr;
        void* b = nullptr;
        EXPECT_EQ(vea_create_and_query(&cls, &iid, &a, &iid_stream, &b), VEA_OK);
        Pair p{static_cast<IVeaDownload*>(a), static_cast<IVeaStream*>(b)};
        if (p.dl) {
            EXPECT_EQ(p.dl->vt->SetUrl(p.dl, "http://media.example.com/k.bin"), VEA_OK);
        }
        return p;
    }
    static void drop(Pair& p) {
        p.dl->vt->Release(p.dl);
        p.s->vt->Release(p.s);
    }
};

TEST_F(ScriptedDownload, TenSecondsOfSilenceEndTheWait) {
    g_script.reports = {{0, 0, 0}, {1, 1000, 100}};
    g_script.advance_ms = 1000;
    Pair p = make();
    ASSERT_EQ(p.dl->vt->Start(p.dl), VEA_OK);
    EXPECT_EQ(p.dl->vt->Wait(p.dl, 1000), VEA_E_DAMAGED);
    // Started and data at 1 s and 2 s, then silence: the wait gives up
    // once 10 s passed since the last data.
    EXPECT_EQ(g_script.pumps, 12);
    EXPECT_EQ(p.dl->vt->IsComplete(p.dl), 0);
    // An aborted transfer is started afresh.
    g_script.reports = {{0, 0, 0}, {1, 1000, 1000}, {2, 0, 0}};
    // The clock can stand still now because every pump brings a report until the finish. start
    // sets next back to 0, so the new script plays from its first entry.
    g_script.advance_ms = 0;
    EXPECT_EQ(p.dl->vt->Start(p.dl), VEA_OK);
    EXPECT_EQ(g_script.stops, 1) << "the silent transfer is stopped first";
    EXPECT_EQ(g_script.stop_code, VEA_E_DAMAGED);
    EXPECT_EQ(p.dl->vt->Wait(p.dl, 1000), VEA_OK);
    drop(p);
}

// A turn that brings nothing waits on the platform clock: the virtual
// clock of a repeatable run moves on, so silence ends in time instead of
// spinning.
TEST_F(ScriptedDownload, SilentTurnsLetTheVirtualClockMove) {
    // Replaces the fake clock of SetUp. advance_ms stays 0, so the pumps move no time and only the
    // waiting itself can.
    pf::clock_use_virtual(50000);
    g_script.reports = {{0, 0, 0}};
    Pair p = make();
    ASSERT_EQ(p.dl->vt->Start(p.dl), VEA_OK);
    EXPECT_EQ(p.dl->vt->Wait(p.dl, 10), VEA_E_DAMAGED);
    const uint32_t waited = pf::GetTickCount() - 50000;
    EXPECT_GE(waited, DLSTREAM_TIMEOUT_MS);
    EXPECT_LT(waited, DLSTREAM_TIMEOUT_MS + 100);
    EXPECT_GT(g_script.pumps, 100) << "the transport is pumped while the wait lasts";
    drop(p);
}

TEST_F(ScriptedDownload, EscapeDuringAWaitStopsTheTransport) {
    g_script.reports = {{0, 0, 0}, {1, 1000, 100}};
    Pair p = make();
    ASSERT_EQ(p.dl->vt->Start(p.dl), VEA_OK);
    // 27 is the Escape key, posted before the wait so that it is already queued. The pumps leave
    // the fake clock where it is, so the time-out does not end this wait.
    pf::PostMessage(0, pf::WM_KEYDOWN, 27, 0);
    EXPECT_EQ(p.dl->vt->Wait(p.dl, 1000), VEA_E_DAMAGED);
    EXPECT_EQ(g_script.stops, 1);
    EXPECT_EQ(g_script.stop_code, VEA_E_DAMAGED);
    drop(p);
}

// A transfer may finish well with fewer bytes than it announced: reads
// copy only what arrived.
TEST_F(ScriptedDownload, ReadsCopyOnlyWhatArrived) {
    g_script.reports = {{0, 0, 0}, {1, 1000, 600}, {2, 0, 0}};
    Pair p = make();
    // Opening the stream starts the transfer by itself; no Start call is needed.
    ASSERT_EQ(p.s->vt->Open(p.s, 0, 2), VEA_OK);
    uint32_t size = 0;
    ASSERT_EQ(p.s->vt->GetSize(p.s, &size), VEA_OK);
    EXPECT_EQ(size, 1000u);
    struct Case {
        uint32_t at, n, got;
        VeaResult rc;
    };
    // 600 bytes arrived. A read of 100 at 550 gets the 50 that remain; at 600 and 900 nothing is
    // left, though both lie inside the announced 1000.
    const Case cases[] = {
        {550, 100, 50, VEA_OK},
        {600, 100, 0, VEA_E_END_OF_FILE},
        {900, 100, 0, VEA_E_END_OF_FILE},
        {0, 599, 599, VEA_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at << " " << c.n);
        ASSERT_EQ(p.s->vt->SetPosition(p.s, c.at), VEA_OK);
        // One byte longer than the request and filled with a marker, so even a full read leaves a
        // byte that shows an overrun.
        std::vector<char> buf(c.n + 1, 'x');
        // A nonzero start value shows whether a read that copies nothing still sets the count to
        // 0.
        uint32_t got = 0xFFFF;
        EXPECT_EQ(p.s->vt->Read(p.s, buf.data(), c.n, &got), c.rc);
        EXPECT_EQ(got, c.got);
        EXPECT_EQ(std::string(buf.data(), c.got), pattern(1000).substr(c.at, c.got));
        EXPECT_EQ(buf[c.got], 'x') << "nothing copied past what arrived";
    }
    EXPECT_EQ(p.dl->vt->IsComplete(p.dl), 0) << "fewer bytes than announced";
    uint32_t block = 0, bytes = 0;
    EXPECT_EQ(p.dl->vt->TakeData(p.dl, &block, &bytes), VEA_E_DAMAGED);
    p.s->vt->Close(p.s);
    drop(p);
}

// A transport that reports more than it wrote cannot send a read past
// what the memory stream holds.
TEST_F(ScriptedDownload, ReadsStopAtWhatTheTransportWrote) {
    // No finish follows, so the short read is met while the transfer is still open.
    g_script.reports = {{0, 0, 0}, {1, 1000, 1000, 10}};
    Pair p = make();
    ASSERT_EQ(p.s->vt->Open(p.s, 0, 2), VEA_OK);
    std::vector<char> buf(101, 'x');
    uint32_t got = 0;
    EXPECT_EQ(p.s->vt->Read(p.s, buf.data(), 100, &got), VEA_OK);
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(std::string(buf.data(), 10), pattern(10));
    EXPECT_EQ(buf[10], 'x');
    p.s->vt->Close(p.s);
    drop(p);
}

TEST_F(ScriptedDownload, AFailedStartLetsEverythingGo) {
    g_script.start_result = VEA_E_NOT_READY;
    Pair p = make();
    EXPECT_EQ(p.s->vt->Open(p.s, 0, 2), VEA_E_NOT_READY);
    // Checked before drop: the failed Open itself must release the transport, not the later
    // release of the download.
    EXPECT_EQ(g_script.live, 0);
    EXPECT_EQ(p.s->vt->Close(p.s), VEA_E_STREAM_CLOSED);
    drop(p);
}

}  // namespace scripted_test_t
