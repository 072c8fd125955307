// URL downloads through an in-process net class under the fake clock: the
// inactivity time-out, Esc, the caller's limit, probes, a component that
// reports more bytes than it wrote, the non-trusting run's domain rule,
// the download cache, the status class's reports and the file part of a
// path.
#include <cstring>
#include <string>

#include "../hostutil/utilfix.h"
#include "platform/sys/clock.h"
#include "plugin/lminet.h"
#include "present/curs.h"
#include "script/exfsp.h"
#include "shell/msg.h"
#include "store/fsp.h"
#include "store/open.h"
#include "store/rm.h"

namespace download_test_t {

// ---- the in-process net class ------------------------------------------------------------

const VeaGuid kNetClass = VEA_CLSID_NET;

// What the component does, set by each test before it downloads.
struct NetScript {
    std::string data;           // what every URL serves
    int32_t chunk = 4096;       // bytes written per turn
    int32_t report_extra = 0;   // added to each reported count
    int32_t total = -1;         // the announced total (-1: the data's size)
    uint32_t advance_ms = 0;    // the fake clock moves this much per turn
    int escape_turn = -1;       // Esc is pressed at this turn
    bool silent = false;        // never writes nor reports
    int32_t status = 0;         // reported with each piece
};
// Each test shapes the component through this one global, because the instances are created by way
// of the registered class and no test holds one to configure. The component reads it on every
// turn.
NetScript g_script;
// SetUp zeroes the turn, start and stop counts but not g_live. That one goes up in net_init and
// down in net_destroy, so an instance kept by one test also throws off the count seen by later
// tests.
int g_turns = 0, g_starts = 0, g_stops = 0, g_live = 0, g_cursor_seen = -1;
std::string g_last_url;

struct Net;
// NetIf and WorkIf must keep the same layout, a vtable pointer and then the owner, because
// owner_of reads both of them through NetIf.
struct NetIf {
    const IVeaNetVtbl* vt;
    Net* owner;
};
struct WorkIf {
    const IVeaNetWorkVtbl* vt;
    Net* owner;
};
// One instance carries its class header and two interface records. The header has to stay first:
// net_init, net_interface and net_destroy get a VeaClassInstance pointer and cast it straight to
// Net.
struct Net {
    VeaClassInstance header;
    NetIf net;
    WorkIf work;
    // Both peer pointers are counted references, taken in start and given back by drop_peers.
    IVeaStream* stream;
    IVeaTransferCallback* status;
    size_t sent;
};

// Goes through the instance header, whose vtable does the reference counting for the whole object.
VeaUnknown* unknown_of(Net* n) { return reinterpret_cast<VeaUnknown*>(&n->header); }
// An interface pointer points into the middle of Net, so it can't be cast to Net directly. The
// back pointer stored beside the vtable leads to the instance instead.
template <class I>
Net* owner_of(I* i) {
    return reinterpret_cast<NetIf*>(i)->owner;   // both interfaces keep the owner second
}
// The three shared methods forward to the header's unknown, so both interfaces answer the same
// queries and share a single reference count.
template <class I>
VeaResult query(I* i, const VeaGuid* iid, void** out) {
    return unknown_of(owner_of(i))->vt->QueryInterface(unknown_of(owner_of(i)), iid, out);
}
template <class I>
uint32_t add_ref(I* i) {
    return unknown_of(owner_of(i))->vt->AddRef(unknown_of(owner_of(i)));
}
template <class I>
uint32_t release(I* i) {
    return unknown_of(owner_of(i))->vt->Release(unknown_of(owner_of(i)));
}
// Fills vtable slots whose methods this component doesn't implement; a caller gets an error code
// rather than a jump through a null pointer.
VeaResult unused(IVeaNet*, void*) { return VEA_E_NOT_OFFERED; }
VeaResult unused_work(IVeaNetWork*, void*) { return VEA_E_NOT_OFFERED; }

// Runs from stop and again from net_destroy. Clearing the pointers after the release keeps the
// second run from releasing the same reference twice, and makes work return early once the
// transfer has been stopped.
void drop_peers(Net* n) {
    if (n->stream) n->stream->vt->Release(n->stream);
    if (n->status) n->status->vt->Release(n->status);
    n->stream = nullptr;
    n->status = nullptr;
}

// Attaches the two peers and announces the start, but moves no data; that is left to work. The
// start is counted before the arguments are checked, so g_starts shows attempts, including
// rejected ones.
VeaResult start(IVeaNet* self, const char* url, VeaUnknown* stream, IVeaTransferCallback* status) {
    Net* n = owner_of(self);
    ++g_starts;
    g_last_url = url ? url : "";
    const VeaGuid file = VEA_IID_FILE_STREAM;
    void* s = nullptr;
    // A successful query hands back a counted reference, which n->stream keeps. The status pointer
    // arrives as a plain argument, so it needs its own AddRef below to match the release in
    // drop_peers.
    if (!stream || !status || stream->vt->QueryInterface(stream, &file, &s) != VEA_OK) return VEA_E_INVALID_ARG;
    n->stream = static_cast<IVeaStream*>(s);
    n->status = status;
    status->vt->AddRef(status);
    n->stream->vt->Open(n->stream, 2, 0);
    status->vt->Started(status, 0);
    return VEA_OK;
}

VeaResult stop(IVeaNet* self, int32_t) {
    ++g_stops;
    drop_peers(owner_of(self));
    return VEA_OK;
}

// One turn of the transfer: it moves the clock, perhaps presses Esc, writes one piece and reports
// it. With 10000 bytes and the default chunk, the turns write 4096, 4096 and 1808 bytes. A further
// turn writes nothing but still reports and finishes again.
VeaResult work(IVeaNetWork* self) {
    Net* n = owner_of(self);
    ++g_turns;
    // Sampled inside the turn because the cursor is expected to be back to the former one by the
    // time the download returns.
    g_cursor_seen = curs_ref_to_number(curs_get_current().kind, curs_get_current().value);
    if (g_script.advance_ms) pf::clock_advance(g_script.advance_ms);
    // The turn count has already gone up, so escape_turn counts from 1 and the default of -1
    // matches no turn.
    if (g_turns == g_script.escape_turn) pf::PostMessage(0, pf::WM_KEYDOWN, 27, 0);
    // This check comes after the clock and the key, so a silent component still lets time pass and
    // can still be interrupted.
    if (g_script.silent || !n->stream || !n->status) return VEA_OK;
    const size_t left = g_script.data.size() - n->sent;
    const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(left, static_cast<size_t>(g_script.chunk)));
    uint32_t done = 0;
    if (piece) n->stream->vt->Write(n->stream, g_script.data.data() + n->sent, piece, &done);
    // Advances by what the stream accepted, not by what was offered, so the next turn resumes
    // after a short write.
    n->sent += done;
    // Zero is a real announced total here; a negative value is what selects the data's own size.
    const int32_t total = g_script.total >= 0 ? g_script.total : static_cast<int32_t>(g_script.data.size());
    // The count is this turn's piece, not a running sum. The extra is added after the write, so a
    // test can make the report differ from what the stream holds.
    n->status->vt->Progress(n->status, g_script.status, 0, 0, total, 0, static_cast<int32_t>(done) + g_script.report_extra);
    // Empty data satisfies this on the first turn, so an empty file finishes at once with no
    // write.
    if (n->sent == g_script.data.size()) {
        n->stream->vt->Close(n->stream);
        n->status->vt->Finished(n->status, g_script.status);
    }
    return VEA_OK;
}

// The initialisers are positional and must follow the slot order of the interface's vtable: the
// three shared methods, then start, two unoffered ones and stop.
const IVeaNetVtbl kNet = {query<IVeaNet>, add_ref<IVeaNet>, release<IVeaNet>, start, unused, unused, stop};
const IVeaNetWorkVtbl kWork = {query<IVeaNetWork>, add_ref<IVeaNetWork>, release<IVeaNetWork>, unused_work, work};

// Every field past the header is set here. The peers must be null before anything can destroy the
// instance, since drop_peers tests them.
VeaResult net_init(VeaClassInstance* i) {
    Net* n = reinterpret_cast<Net*>(i);
    n->net = {&kNet, n};
    n->work = {&kWork, n};
    n->stream = nullptr;
    n->status = nullptr;
    n->sent = 0;
    ++g_live;
    return VEA_OK;
}
void net_destroy(VeaClassInstance* i) {
    drop_peers(reinterpret_cast<Net*>(i));
    --g_live;
}

// Offers no class object of its own; callers get the no-class code and a null pointer.
VeaResult net_object(const VeaGuid*, const VeaGuid*, void** out) {
    *out = nullptr;
    return VEA_E_NO_CLASS;
}
// Hands out the address of the record inside Net that matches the interface. The reference is
// added on success alone, so a refused request leaves the count as it was.
VeaResult net_interface(VeaClassInstance* i, const VeaGuid* class_id, const VeaGuid* iid, void** out) {
    const VeaGuid inet = VEA_IID_NET, iwork = VEA_IID_NET_WORK;
    *out = nullptr;
    if (!veak_guid_equal(class_id, &kNetClass)) return VEA_E_NO_INTERFACE;
    Net* n = reinterpret_cast<Net*>(i);
    if (veak_guid_equal(iid, &inet)) *out = &n->net;
    else if (veak_guid_equal(iid, &iwork)) *out = &n->work;
    else return VEA_E_NO_INTERFACE;
    ++i->refs;
    return VEA_OK;
}
// Describes how to build an instance: the size covers the whole Net, not just the header, because
// net_init writes the fields that follow it.
VeaResult net_form(const VeaGuid* class_id, uint32_t* size, VeaInitFn* init, VeaDestroyFn* destroy) {
    if (!veak_guid_equal(class_id, &kNetClass)) return VEA_E_NO_CLASS;
    *size = sizeof(Net);
    *init = net_init;
    *destroy = net_destroy;
    return VEA_OK;
}
// Refuses to unload while an instance lives, as its vtables and destroy function belong to this
// provider.
VeaResult net_can_unload() { return g_live == 0 ? VEA_OK : VEA_E_STILL_IN_USE; }
// Lists the class once per interface and ends the table with an empty row. The copy comes from the
// caller's allocator, since the local rows vanish on return.
VeaResult net_info(VeaAllocator* a, VeaClassInfo** out) {
    const VeaGuid factory = VEA_IID_CLASS_FACTORY, inet = VEA_IID_NET, iwork = VEA_IID_NET_WORK;
    const VeaClassInfo rows[] = {{kNetClass, 0, factory, 0}, {kNetClass, 0, inet, 0}, {kNetClass, 0, iwork, 0}, {}};
    auto* t = static_cast<VeaClassInfo*>(a->vt->Alloc(a, sizeof rows));
    if (!t) return VEA_E_OUT_OF_MEMORY;
    std::memcpy(t, rows, sizeof rows);
    *out = t;
    return VEA_OK;
}

// ---- the fixture ---------------------------------------------------------------------------

std::string pattern(size_t n) {
    // Steps of 7 through 26 letters visit each letter once per 26 bytes, starting a, h, o, v, c. A
    // lost or repeated 4096-byte piece shifts the pattern by 14 places (4096 mod 26), so comparing
    // the data catches it.
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7) % 26);
    return s;
}

std::vector<int> g_alerts;

// Gives each test a registered net component, a fake clock at 100000, an open download cache and a
// trusting run, with 10000 bytes to serve.
class UrlDownload : public hostutil_fix::UtilEnv {
protected:
    FileSpec* web_piece_ = nullptr;
    FileSpec* former_piece_ = nullptr;

    void SetUp() override {
        g_script = NetScript{};
        g_script.data = pattern(10000);
        g_turns = g_starts = g_stops = 0;
        g_last_url.clear();
        g_alerts.clear();
        // Records the number of each message shown, so a test can tell a refusal with an alert
        // from a plain failure.
        msg_set_shown_fn([](int number, int) { g_alerts.push_back(number); });
        pf::clock_use_fake(100000);
        rm_startup();
        ASSERT_EQ(vea_register_builtin_provider(net_object, net_interface, net_form, net_can_unload, net_info),
                  VEA_OK);
        UtilEnv::SetUp();
        inet_test_set_trust_mode(0);
        ASSERT_EQ(lminet_cache_open(), 1);
    }
    // Undoes SetUp. The live count is checked last, after the store, the environment and the
    // provider have all had their chance to let go of instances.
    void TearDown() override {
        if (web_piece_) {
            // The former spec goes back before the URL one is released, so the running file never
            // points at a released spec.
            open_running_file()->spec = former_piece_;
            fsp_release(web_piece_);
        }
        lminet_cache_close();
        EXPECT_EQ(rm_get_flags(RM_SLOT_DOWNLOADS), 0) << "the scratch store closes with the cache";
        rm_close_all();
        UtilEnv::TearDown();
        vea_clear_builtin_providers();
        msg_set_shown_fn(nullptr);
        pf::clock_use_real();
        EXPECT_EQ(g_live, 0) << "a net component was kept";
    }

    // The running piece comes from this URL.
    void run_from(const char* url) {
        ASSERT_EQ(fsp_new_url_from_text(url, &web_piece_), 0);
        // Remembered so that TearDown can restore it; call this at most once per test, or the
        // first URL spec and the original one are lost.
        former_piece_ = open_running_file()->spec;
        open_running_file()->spec = web_piece_;
    }

    struct Got {
        int rc = -1;
        int cancelled = -1;
        std::string data;
        int32_t size = -1;
        std::string name;
    };
    // Runs one download and copies the results out, freeing the block it was given. A probe passes
    // a null block pointer, which asks whether the file is there without taking its data.
    static Got fetch(const char* url, int32_t limit_ms = 0, bool probe = false) {
        Got g;
        MemHandle block = 0;
        // Starts with text in it so that a failed download is seen to clear the name: the tests
        // expect an empty string then, not this word.
        char name[64] = "unchanged";
        g.rc = lminet_download(url, limit_ms, probe ? nullptr : &block, name, sizeof name, &g.size, &g.cancelled);
        g.name = name;
        if (block) {
            // The block may be larger than the data, so the reported size decides how much is
            // copied.
            EXPECT_GE(mem_get_size(block), g.size);
            g.data.assign(static_cast<const char*>(mem_lock(block)), static_cast<size_t>(g.size));
            mem_unlock(block);
            mem_free(block);
        }
        return g;
    }
};

// ---- downloads -------------------------------------------------------------------------------

TEST_F(UrlDownload, AWholeDownloadHandsOverItsDataAndTheNameOfItsFile) {
    Got g = fetch("http://media.example.com/clips\\intro/song.wav");
    EXPECT_EQ(g.rc, LMINET_OK);
    EXPECT_EQ(g.cancelled, 0);
    EXPECT_EQ(g.size, 10000);
    EXPECT_EQ(g.data, g_script.data);
    EXPECT_EQ(g.name, "song.wav");
    EXPECT_EQ(g_last_url, "http://media.example.com/clips\\intro/song.wav");
    // 4096 bytes a turn; each turn's poll sees what the turn before wrote.
    EXPECT_EQ(g_turns, 4);
    EXPECT_EQ(g_stops, 1);
}

TEST_F(UrlDownload, EndsForSilenceEscapeOrTheCallersLimit) {
    struct Case {
        const char* name;
        bool silent;
        uint32_t advance_ms;
        int escape_turn;
        int32_t limit_ms;
        int turns;   // the component's turns before the wait ended
    } cases[] = {
        // 30 s without a report: one turn a second, the 30th runs it out.
        {"silence", true, 1000, -1, 0, 31},
        // The limit replaces the time-out: 45 quiet seconds are waited.
        {"limit_beyond_timeout", true, 1000, -1, 45000, 45},
        {"limit_while_data_comes", false, 1000, -1, 2000, 2},
        {"escape", true, 0, 3, 0, 3},
        {"escape_with_limit", true, 100, 2, 60000, 2},
    };
    for (const Case& c : cases) {
        // Tells the limit and the time-out apart by when they are noticed. At a second per turn
        // the 45000 ms limit ends the wait in turn 45, while the 30 s time-out is reached in turn
        // 30 and seen by the next turn's poll.
        SCOPED_TRACE(c.name);
        g_script.silent = c.silent;
        g_script.advance_ms = c.advance_ms;
        g_script.escape_turn = c.escape_turn;
        g_script.chunk = 1000;
        // The turn count must restart for each case because escape_turn is compared with it.
        g_turns = g_stops = 0;
        Got g = fetch("http://media.example.com/a.wav", c.limit_ms);
        EXPECT_EQ(g.rc, LMINET_FAILED);
        EXPECT_EQ(g.cancelled, 1);
        EXPECT_EQ(g.size, 0);
        EXPECT_EQ(g.data, "");
        EXPECT_EQ(g.name, "") << "no name without data";
        EXPECT_EQ(g_turns, c.turns);
        EXPECT_EQ(g_stops, 1);
        pf::MSG m;
        EXPECT_FALSE(pf::PeekMessage(&m, 0, 0, 0, pf::PM_REMOVE)) << "the Esc key-down was taken";
    }
}

// The wait looks through the queue for Esc; another key pressed meanwhile must still reach whoever
// reads the queue afterwards.
TEST_F(UrlDownload, AKeyThatIsNotEscapeStaysQueued) {
    pf::PostMessage(0, pf::WM_KEYDOWN, 'A', 0);
    Got g = fetch("http://media.example.com/a.wav");
    EXPECT_EQ(g.rc, LMINET_OK);
    pf::MSG m;
    ASSERT_TRUE(pf::PeekMessage(&m, 0, 0, 0, pf::PM_REMOVE));
    EXPECT_EQ(m.message, pf::WM_KEYDOWN);
    EXPECT_EQ(m.wParam, static_cast<pf::WPARAM>('A'));
}

TEST_F(UrlDownload, AProbeAnswersAsSoonAsBytesOrATotalArrive) {
    struct Case {
        const char* name;
        std::string data;
        int32_t total;
        int rc;
        int turns;
    } cases[] = {
        // The second turn's poll sees what the first turn brought.
        {"first_bytes", pattern(10000), -1, LMINET_OK, 2},
        {"a_total_without_bytes", "", 5000, LMINET_OK, 2},
        {"an_empty_file_is_nothing", "", 0, LMINET_FAILED, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_script.data = c.data;
        g_script.total = c.total;
        g_turns = 0;
        Got g = fetch("http://media.example.com/probe.wav", 0, true);
        EXPECT_EQ(g.rc, c.rc);
        EXPECT_EQ(g.size, 0);
        EXPECT_EQ(g_turns, c.turns);
        EXPECT_EQ(g.name, c.rc == LMINET_OK ? "probe.wav" : "");
    }
}

// The size is the smaller of the reported sum and the bytes held. Adding 70000 per report is cut
// back to 10000; taking 1000 off each of the three pieces leaves 7000; 4096 - 20000 is negative,
// so nothing counts as received.
TEST_F(UrlDownload, TheSizeIsWhatTheStreamHoldsWhateverTheComponentReports) {
    struct Case {
        const char* name;
        int32_t extra;   // per report
        int rc;
        int32_t size;
    } cases[] = {
        {"over_reporting", 70000, LMINET_OK, 10000},
        {"under_reporting", -1000, LMINET_OK, 7000},
        {"negative_counts", -20000, LMINET_FAILED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_script.report_extra = c.extra;
        Got g = fetch("http://media.example.com/a.wav");
        EXPECT_EQ(g.rc, c.rc);
        EXPECT_EQ(g.size, c.size);
        EXPECT_EQ(g.data, g_script.data.substr(0, static_cast<size_t>(c.size)));
    }
}

TEST_F(UrlDownload, AStatusFromTheComponentOrBadArgumentsFail) {
    g_script.status = 5;
    EXPECT_EQ(fetch("http://media.example.com/a.wav").rc, LMINET_FAILED);
    EXPECT_EQ(g_turns, 2) << "a reported status ends the wait after the turn that polls it";
    g_script.status = 0;
    int32_t size = 0;
    int cancelled = 0;
    MemHandle block = 0;
    // A missing URL, size or cancelled pointer is refused, while an empty URL fails instead. None
    // of these four calls reaches the component, so g_starts stays at 1 from the fetch above.
    EXPECT_EQ(lminet_download(nullptr, 0, &block, nullptr, 0, &size, &cancelled), LMINET_REFUSED);
    EXPECT_EQ(lminet_download("http://a/b", 0, &block, nullptr, 0, nullptr, &cancelled), LMINET_REFUSED);
    EXPECT_EQ(lminet_download("http://a/b", 0, &block, nullptr, 0, &size, nullptr), LMINET_REFUSED);
    EXPECT_EQ(lminet_download("", 0, &block, nullptr, 0, &size, &cancelled), LMINET_FAILED);
    EXPECT_EQ(block, 0u);
    EXPECT_EQ(g_starts, 1);
}

TEST_F(UrlDownload, AWaitCursorShowsWhileItRunsAndTheFormerOneComesBack) {
    curs_set_builtin(2);
    fetch("http://media.example.com/a.wav");
    EXPECT_EQ(g_cursor_seen, 5);
    EXPECT_EQ(curs_get_current(), (CursRef{0, 2}));
}

// Hosts are compared by their registrable domain, without regard to case or port. From
// a.example.co.uk, b.example.co.uk passes, but other.co.uk shares just the public suffix co.uk and
// is refused, and so is a URL with no host.
TEST_F(UrlDownload, AForeignDomainIsRefusedWhenTheRunDoesNotTrustItsHost) {
    run_from("http://a.example.co.uk/course/piece.l6r");
    inet_test_set_trust_mode(1);
    struct Case {
        const char* url;
        int rc;
    } cases[] = {
        {"http://b.example.co.uk/media/song.wav", LMINET_OK},
        {"http://A.EXAMPLE.CO.UK:8080/song.wav", LMINET_OK},
        {"http://other.co.uk/song.wav", LMINET_REFUSED},
        {"http://example.com/song.wav", LMINET_REFUSED},
        {"file:///etc/passwd", LMINET_REFUSED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        g_alerts.clear();
        pf::ui_clear_shown();
        // Reset per case, since an allowed URL fetched earlier would otherwise hide whether a
        // refused one was started.
        g_starts = 0;
        Got g = fetch(c.url);
        EXPECT_EQ(g.rc, c.rc);
        if (c.rc == LMINET_REFUSED) {
            EXPECT_EQ(g_starts, 0) << "nothing is fetched";
            ASSERT_EQ(g_alerts.size(), 1u);
            EXPECT_EQ(g_alerts[0], 257);
            ASSERT_EQ(pf::ui_shown().size(), 1u);
            EXPECT_NE(pf::ui_shown()[0].item_text(MSG_ITEM_TEXT).find(c.url), std::string::npos);
        } else {
            EXPECT_TRUE(g_alerts.empty());
            EXPECT_EQ(g.data, g_script.data);
        }
    }
    inet_test_set_trust_mode(0);
    EXPECT_EQ(fetch("http://example.com/song.wav").rc, LMINET_OK) << "a trusting run reaches any domain";
}

// ---- the cache ---------------------------------------------------------------------------------

// What a reader of URL media does: the cached copy when there is one,
// else a download that is then cached.
std::string media_of(const char* url) {
    DownloadEntry* e = nullptr;
    if (lminet_find_cached_download(lminet_cache(), url, &e) == 0) {
        // Loading also holds the object in the store; the matching unlock below lets the store
        // purge or forget it again.
        MemHandle h = rm_load_object(lminet_entry_object(e));
        std::string s(static_cast<const char*>(mem_lock(h)), static_cast<size_t>(rm_get_object_size(lminet_entry_object(e), 1)));
        mem_unlock(h);
        rm_unlock_object(lminet_entry_object(e), 0);
        return s;
    }
    MemHandle block = 0;
    int32_t size = 0;
    int cancelled = 0;
    if (lminet_download(url, 0, &block, nullptr, 0, &size, &cancelled) != 0) return "<failed>";
    std::string s(static_cast<const char*>(mem_lock(block)), static_cast<size_t>(size));
    mem_unlock(block);
    // The entry takes over the block, so it isn't freed here. The bytes were copied out first,
    // because the cache may dispose of the block once it owns the entry.
    DownloadEntry* entry = lminet_download_init(url, nullptr, block, size);
    EXPECT_NE(entry, nullptr);
    EXPECT_EQ(lminet_cache_download(lminet_cache(), entry), 0);
    return s;
}

TEST_F(UrlDownload, ACachedUrlIsNotFetchedAgainUntilItIsForgotten) {
    const char* url = "http://media.example.com/Clip.WAV";
    EXPECT_EQ(media_of(url), g_script.data);
    EXPECT_EQ(g_starts, 1);
    EXPECT_EQ(lminet_cache_count(), 1);
    const std::string first = g_script.data;
    // The served data now differs from the cached data, so a hidden second fetch would show up in
    // the comparison as well as in g_starts.
    g_script.data = pattern(300);
    EXPECT_EQ(media_of(url), first) << "served from the cache";
    EXPECT_EQ(media_of("HTTP://MEDIA.EXAMPLE.COM/clip.wav"), first) << "URLs compare without case";
    EXPECT_EQ(g_starts, 1);
    DownloadEntry* e = nullptr;
    ASSERT_EQ(lminet_find_cached_download(lminet_cache(), url, &e), 0);
    EXPECT_STREQ(lminet_entry_url(e), url);
    // The creation time is the fake clock's starting value, as advance_ms is 0 and no turn moved
    // it.
    EXPECT_EQ(lminet_entry_created(e), 100000u);
    EXPECT_EQ(rm_id_slot(lminet_entry_object(e)), RM_SLOT_DOWNLOADS);

    EXPECT_EQ(lminet_forget_cached_download(lminet_cache(), url), 0);
    EXPECT_EQ(lminet_find_cached_download(lminet_cache(), url, &e), LMINET_NOT_CACHED);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(lminet_forget_cached_download(lminet_cache(), url), LMINET_NOT_CACHED);
    EXPECT_EQ(media_of(url), g_script.data) << "fetched again";
    EXPECT_EQ(g_starts, 2);
}

TEST_F(UrlDownload, TheCacheKeepsItsEntriesInUrlOrderAndDropsDataThatIsGone) {
    const char* urls[] = {"http://m/c.wav", "http://m/a.wav", "http://m/B.wav"};
    for (const char* u : urls) media_of(u);
    EXPECT_EQ(lminet_cache_count(), 3);
    // Every entry is found, whatever order they came in.
    for (const char* u : urls) EXPECT_EQ(lminet_find_cached_download(lminet_cache(), u, nullptr), 0) << u;
    // An object in use stays.
    DownloadEntry* e = nullptr;
    ASSERT_EQ(lminet_find_cached_download(lminet_cache(), "http://m/a.wav", &e), 0);
    ASSERT_NE(rm_load_object(lminet_entry_object(e)), 0u);
    // An entry whose object is loaded can't be forgotten, and the call gives the same answer as
    // for an unknown URL.
    EXPECT_EQ(lminet_forget_cached_download(lminet_cache(), "http://m/a.wav"), LMINET_NOT_CACHED);
    rm_unlock_object(lminet_entry_object(e), 0);
    // The scratch store has no file: data the store let go of is gone, and
    // its entry with it.
    rmlru_purge_all();
    EXPECT_EQ(lminet_find_cached_download(lminet_cache(), "http://m/c.wav", nullptr), LMINET_NOT_CACHED);
    // Two remain: the refused forget kept a.wav, and a purged entry is dropped when it is looked
    // up, so a.wav and B.wav still count although their data went too.
    EXPECT_EQ(lminet_cache_count(), 2);
}

TEST_F(UrlDownload, NothingIsCachedWithoutAnOpenCache) {
    MemHandle block = mem_alloc(16, MEM_MOVEABLE | MEM_ZEROINIT);
    DownloadEntry* e = lminet_download_init("http://m/x", "second", block, 16);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(lminet_cache_download(nullptr, e), LMINET_NOT_CACHED);
    EXPECT_EQ(lminet_find_cached_download(nullptr, "http://m/x", nullptr), LMINET_NOT_CACHED);
    EXPECT_EQ(lminet_forget_cached_download(nullptr, "http://m/x"), LMINET_NOT_CACHED);
    // A refused entry still belongs to the caller, who has to free it together with its block.
    lminet_download_free(e);
    // TearDown closes the cache once more, so closing one that is already closed must do no harm.
    lminet_cache_close();
    EXPECT_EQ(lminet_cache(), nullptr);
    EXPECT_EQ(lminet_cache_count(), 0);
}

// ---- the status class ------------------------------------------------------------------------

TEST_F(UrlDownload, TheStatusObjectKeepsWhatTheComponentReported) {
    void* q = nullptr;
    void* r = nullptr;
    const VeaGuid cls = VEA_CLSID_DOWNLOAD_STATUS, iq = VEA_IID_DOWNLOAD_STATUS, ir = VEA_IID_TRANSFER_CALLBACK;
    // Asks for both faces of one object: the reports go in through one and are read back through
    // the other. Each pointer is a reference of its own and is released separately at the end.
    ASSERT_EQ(vea_create_and_query(&cls, &iq, &q, &ir, &r), VEA_OK);
    auto* query = static_cast<IVeaDownloadStatus*>(q);
    auto* report = static_cast<IVeaTransferCallback*>(r);
    struct Seen {
        int32_t status, bytes, total;
        uint8_t timed_out, done;
    };
    auto poll = [&] {
        Seen s{};
        EXPECT_EQ(query->vt->Poll(query, &s.status, &s.bytes, &s.total, &s.timed_out, &s.done), VEA_OK);
        return s;
    };
    // Each output is optional, so a caller may poll for just the values it needs.
    EXPECT_EQ(query->vt->Poll(query, nullptr, nullptr, nullptr, nullptr, nullptr), VEA_OK);
    pf::clock_advance(9999);
    EXPECT_EQ(poll().timed_out, 0) << "10 s from creation";
    pf::clock_advance(1);
    EXPECT_EQ(poll().timed_out, 1);
    query->vt->SetTimeout(query, 500);
    EXPECT_EQ(poll().timed_out, 0) << "setting it counts as activity";
    report->vt->Progress(report, 0, 0, 0, 9000, 0, 100);
    pf::clock_advance(499);
    // Sent at 499 ms of a 500 ms time-out. Had it counted as activity, the object would not time
    // out one millisecond later.
    report->vt->Progress(report, 0, 0, 0, 9000, 0, 0);
    pf::clock_advance(1);
    Seen s = poll();
    EXPECT_EQ(s.timed_out, 1) << "a report without bytes is no activity";
    EXPECT_EQ(s.bytes, 100);
    EXPECT_EQ(s.total, 9000);
    report->vt->Progress(report, 0, 0, 0, 9000, 0, 50);
    EXPECT_EQ(poll().timed_out, 1) << "bytes after the time-out do not undo it";
    // The sum stands at 150 by now, so adding INT32_MAX would overflow; it stops at the maximum
    // instead.
    report->vt->Progress(report, 0, 0, 0, 9000, 0, INT32_MAX);
    EXPECT_EQ(poll().bytes, INT32_MAX) << "counts do not wrap";
    // Zero turns the time-out off and also clears the one that had already run out.
    query->vt->SetTimeout(query, 0);
    pf::clock_advance(100000);
    EXPECT_EQ(poll().timed_out, 0) << "no time-out";
    report->vt->SetStatus(report, 7);
    EXPECT_EQ(poll().status, 7);
    // The final status replaces the earlier one, so the 7 set before reads as 0 once the transfer
    // is done.
    report->vt->Finished(report, 0);
    s = poll();
    EXPECT_EQ(s.done, 1);
    EXPECT_EQ(s.status, 0);
    report->vt->Release(report);
    query->vt->Release(query);
}

// ---- file parts ----------------------------------------------------------------------------------

TEST_F(UrlDownload, TheFilePartFollowsTheLastSeparator) {
    struct Case {
        const char* path;
        int size;
        const char* part;
    } cases[] = {
        {"a/b\\c", 64, "c"},
        {"http://h/dir\\x/song.wav", 64, "song.wav"},
        {"plain", 64, "plain"},
        {"ends/", 64, ""},
        {"a/long-name", 5, "long"},
        {"", 64, ""},
    };
    for (const Case& c : cases) {
        char b[64];
        // Leaves no terminator in the buffer, so an empty part passes only if the function writes
        // one itself.
        std::memset(b, 'x', sizeof b);
        // The size includes the terminator: 5 leaves room for the four characters of "long".
        lminet_get_file_part(c.path, b, c.size);
        EXPECT_STREQ(b, c.part) << c.path;
    }
    // In a double-byte code page a trail byte may be a backslash's: the
    // path is walked by character, and a cut never splits one.
    str_set_code_page(932);
    str_init(0, 7);
    const struct {
        const char* path;
        int size;
        const char* part;
    } dbcs[] = {
        {"dir/\x95\x5C.wav", 64, "\x95\x5C.wav"},
        {"dir/\x95\x5C", 2, ""},
        {"dir/a\x95\x5C", 3, "a"},
    };
    for (const auto& c : dbcs) {
        char b[64];
        lminet_get_file_part(c.path, b, c.size);
        EXPECT_STREQ(b, c.part) << c.path;
    }
    // The code page outlasts this test, so a single-byte one is set again for the tests that
    // follow.
    str_set_code_page(1252);
    str_init(0, 7);
}

}  // namespace download_test_t
