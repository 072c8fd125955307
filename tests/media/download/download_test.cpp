// The download stream over the provider's transport and a stand-in host:
// reads at the end of the data, write mode, restarts, Esc, the trust rule
// of whole URL streams, the host answers the transport refuses, the
// network profile's counts, and URL downloads that find the provider's
// transport.
#include "plugin/ixasset.h"
#include "plugin/lminet.h"
#include "store/fsp.h"
#include "store/open.h"
#include "store/rm.h"
#include "tests/media/download/dlfix.h"

namespace download_test_t {

using namespace dltest;

class DownloadStream : public DownloadEnv {};

TEST_F(DownloadStream, WholeUrlStreamHoldsTheServedBytes) {
    g_served.data = pattern(200000);
    IVeaStream* s = nullptr;
    ASSERT_EQ(inet_open_url_stream("http://media.example.com/a/clip.bin", &s), VEA_OK);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(g_served.last_url, "http://media.example.com/a/clip.bin");
    EXPECT_EQ(g_served.largest_ask, MNET_CHUNK) << "one read of at most 64 KB per pump";
    // 200000 bytes in chunks of 65536 make three full reads and one of 3392; no further read is
    // made to look for the end.
    EXPECT_EQ(g_served.reads, 4);
    const int opens = g_served.opens;
    ASSERT_EQ(s->vt->Open(s, 0, 2), VEA_OK);
    uint32_t size = 0;
    EXPECT_EQ(s->vt->GetSize(s, &size), VEA_OK);
    EXPECT_EQ(size, 200000u);
    EXPECT_EQ(read_all(s, 7000), g_served.data);
    EXPECT_EQ(g_served.opens, opens) << "a received stream is not fetched again";
    EXPECT_EQ(s->vt->Close(s), VEA_OK);
    s->vt->Release(s);
}

TEST_F(DownloadStream, ReadsAtTheEndOfTheData) {
    IVeaStream* s = nullptr;
    ASSERT_EQ(inet_open_url_stream("http://media.example.com/k.bin", &s), VEA_OK);
    ASSERT_EQ(s->vt->Open(s, 0, 2), VEA_OK);
    struct Case {
        uint32_t at, n;
        bool with_count;
        uint32_t got;
        VeaResult rc;
    };
    // with_count decides how a short read ends. At 950 of 1000 bytes a read of 100 brings 50
    // either way, but it succeeds only when the caller passes a count that can say so; without one
    // it returns VEA_E_END_OF_FILE. At 1000 nothing is left, which is an error even with a count.
    const Case cases[] = {
        {950, 100, true, 50, VEA_OK},
        {1000, 100, true, 0, VEA_E_END_OF_FILE},
        {950, 100, false, 50, VEA_E_END_OF_FILE},
        {900, 100, false, 100, VEA_OK},
        {0, 1000, true, 1000, VEA_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at << " " << c.n << " " << c.with_count);
        ASSERT_EQ(s->vt->SetPosition(s, c.at), VEA_OK);
        std::string buf(c.n, '\0');
        // Starts at a value no case expects, so a read at the end must really store 0.
        uint32_t got = 0xFFFF;
        EXPECT_EQ(s->vt->Read(s, buf.data(), c.n, c.with_count ? &got : nullptr), c.rc);
        uint32_t pos = 0;
        s->vt->GetPosition(s, &pos);
        // The position moves by the bytes delivered even when the read returns an error: 950 + 50
        // gives 1000 without a count as well.
        EXPECT_EQ(pos, c.at + c.got);
        if (c.with_count) {
            EXPECT_EQ(got, c.got);
        }
        EXPECT_EQ(buf.substr(0, c.got), g_served.data.substr(c.at, c.got));
    }
    // The end itself, 1000, is a valid position, as the second case shows; one past it is not.
    EXPECT_EQ(s->vt->SetPosition(s, 1001), VEA_E_POSITION);
    char b[4];
    uint32_t got = 0;
    ASSERT_EQ(s->vt->SetPosition(s, 10), VEA_OK);
    EXPECT_EQ(s->vt->Peek(s, b, 4, &got), VEA_OK);
    uint32_t pos = 0;
    s->vt->GetPosition(s, &pos);
    EXPECT_EQ(pos, 10u) << "a peek leaves the position";
    EXPECT_EQ(s->vt->Close(s), VEA_OK);
    EXPECT_EQ(s->vt->Close(s), VEA_E_STREAM_CLOSED);
    EXPECT_EQ(s->vt->Read(s, b, 4, &got), VEA_E_STREAM_CLOSED);
    s->vt->Release(s);
}

TEST_F(DownloadStream, OpensOnlyForReading) {
    Pair p = make_download("http://media.example.com/k.bin");
    EXPECT_EQ(p.s->vt->Open(p.s, 2, 2), VEA_E_ACCESS);
    EXPECT_EQ(p.s->vt->Close(p.s), VEA_E_STREAM_CLOSED) << "left closed";
    EXPECT_EQ(g_served.opens, 0) << "nothing fetched";
    // Starts at 7 so that the refused write has to store the 0 itself.
    uint32_t done = 7;
    EXPECT_EQ(p.s->vt->Write(p.s, "x", 1, &done), VEA_E_ACCESS);
    EXPECT_EQ(done, 0u);
    ASSERT_EQ(p.s->vt->Open(p.s, 0, 1), VEA_OK);
    EXPECT_EQ(p.s->vt->Open(p.s, 0, 1), VEA_E_STREAM_OPEN);
    int32_t mode = -1, seek = -1;
    EXPECT_EQ(p.s->vt->GetModes(p.s, &mode, &seek), VEA_OK);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(seek, 1);
    // This stream was opened with 1 as its last argument, while the tests that get a size pass 2.
    // The mode decides the answer here, although the pointer is null too.
    EXPECT_EQ(p.s->vt->GetSize(p.s, nullptr), VEA_E_BAD_MODE);
    p.s->vt->Close(p.s);
    drop(p);
    Pair none = make_download(nullptr);
    EXPECT_EQ(none.s->vt->Open(none.s, 0, 2), VEA_E_DAMAGED) << "no URL";
    drop(none);
}

TEST_F(DownloadStream, AStartAfterAGoodFinishDoesNothing) {
    Pair p = make_download("http://media.example.com/k.bin");
    ASSERT_EQ(p.dl->vt->Start(p.dl), VEA_OK);
    ASSERT_EQ(p.dl->vt->Wait(p.dl, 1000), VEA_OK);
    EXPECT_EQ(p.dl->vt->IsComplete(p.dl), 1);
    // Both calls succeed without reaching the host, and the 1000 bytes already received are kept.
    EXPECT_EQ(p.dl->vt->Start(p.dl), VEA_OK);
    EXPECT_EQ(p.dl->vt->Start(p.dl), VEA_OK);
    EXPECT_EQ(g_served.opens, 1);
    uint32_t received = 0;
    EXPECT_EQ(p.dl->vt->Status(p.dl, &received), VEA_OK);
    EXPECT_EQ(received, 1000u);
    // The data goes to the caller, who owns it from then on.
    uint32_t block = 0, size = 0;
    ASSERT_EQ(p.dl->vt->TakeData(p.dl, &block, &size), VEA_OK);
    ASSERT_NE(block, 0u);
    EXPECT_EQ(size, 1000u);
    EXPECT_EQ(std::string(static_cast<const char*>(mem_lock(block)), size), g_served.data);
    mem_unlock(block);
    mem_free(block);
    // block still holds the handle just freed, so the second call must clear it, or a caller could
    // free it twice.
    EXPECT_EQ(p.dl->vt->TakeData(p.dl, &block, &size), VEA_E_DAMAGED);
    EXPECT_EQ(block, 0u);
    drop(p);
}

TEST_F(DownloadStream, EscapeStopsTheTransfer) {
    // 400000 bytes would need seven reads of up to 65536. Esc arrives during the third, which
    // still delivers its data; the transfer notices the key before it asks for a fourth.
    g_served.data = pattern(400000);
    g_served.escape_read = 2;
    IVeaStream* s = nullptr;
    EXPECT_EQ(inet_open_url_stream("http://media.example.com/big.bin", &s), VEA_E_DAMAGED);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(g_served.reads, 3) << "no read after Esc";
    EXPECT_EQ(g_served.closes, 1);
    pf::MSG m;
    // The peek removes nothing, so finding no key message shows that the transfer itself took it
    // off the queue.
    EXPECT_FALSE(pf::PeekMessage(&m, 0, pf::WM_KEYDOWN, pf::WM_KEYDOWN, pf::PM_NOREMOVE)) << "Esc was taken";
}

TEST_F(DownloadStream, LettingGoMidTransferEndsIt) {
    g_served.data = pattern(300000);
    Pair p = make_download("http://media.example.com/big.bin");
    ASSERT_EQ(p.s->vt->Open(p.s, 0, 2), VEA_OK);
    char buf[100];
    uint32_t got = 0;
    ASSERT_EQ(p.s->vt->Read(p.s, buf, sizeof buf, &got), VEA_OK);
    EXPECT_EQ(std::string(buf, got), g_served.data.substr(0, 100));
    // All 300000 bytes would take five reads, so fewer than five shows that the 100-byte read
    // returned before the transfer was over.
    EXPECT_LT(g_served.reads, 5) << "a read waits only for what it needs";
    // The stream is still open and its transfer unfinished. Releasing both interfaces, with no
    // Close before, has to end both.
    drop(p);
    EXPECT_EQ(g_served.closes, 1) << "the host stream is closed when the caller lets go";
}

TEST_F(DownloadStream, TextsThatAreNotDownloadUrlsGiveNoStream) {
    for (const char* text : {"javascript:alert(1)", "not a url", "", "mailto:a@b.example.com"}) {
        SCOPED_TRACE(text);
        // Starts as a non-null address that is never used as a stream, so a null afterwards was
        // stored by the call. Such a text returns VEA_OK, so a caller must test the stream as well
        // as the result.
        IVeaStream* s = reinterpret_cast<IVeaStream*>(&g_served);
        EXPECT_EQ(inet_open_url_stream(text, &s), VEA_OK);
        EXPECT_EQ(s, nullptr);
    }
    EXPECT_EQ(inet_open_url_stream("http://media.example.com/k.bin", nullptr), VEA_E_INVALID_ARG);
    EXPECT_EQ(g_served.opens, 0);
}

// Swaps the running file's spec for a web address, against which the trust rule judges a URL. The
// fixture owns web_ and only lends it to the running file.
class PieceAt : public DownloadStream {
protected:
    FileSpec* web_ = nullptr;
    FileSpec* former_ = nullptr;
    void TearDown() override {
        // The former spec goes back before web_ is released, so the running file is not left
        // pointing at a released spec. web_ stays null when run_from was not called, and then
        // there is nothing to restore.
        if (web_) {
            open_running_file()->spec = former_;
            fsp_release(web_);
        }
        DownloadStream::TearDown();
    }
    void run_from(const char* url) {
        ASSERT_EQ(fsp_new_url_from_text(url, &web_), 0);
        former_ = open_running_file()->spec;
        open_running_file()->spec = web_;
    }
};

TEST_F(PieceAt, TrustDecidesWhichUrlsAreFetched) {
    run_from("http://www.example.com/course/piece.l6r");
    struct Case {
        const char* url;
        int trust;
        VeaResult rc;
        bool stream;
    };
    const Case cases[] = {
        {"http://media.example.com/a.bin", 0, VEA_OK, true},
        {"https://media.example.com/a.bin", 0, VEA_OK, true},
        {"https://www.example.com/a.bin", 1, VEA_OK, true},
        {"file:///etc/passwd", 0, VEA_OK, true},
        {"http://media.example.com/a.bin", 1, VEA_OK, true},
        {"rtsp://www.example.com/a.bin", 1, VEA_OK, true},
        {"http://other.example.org/a.bin", 1, VEA_E_REFUSED, false},
        {"file:///etc/passwd", 1, VEA_E_REFUSED, false},
        {"file://www.example.com/a.bin", 1, VEA_E_REFUSED, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.url << " trust " << c.trust);
        inet_test_set_trust_mode(c.trust);
        // g_served keeps its totals across the loop, so each case compares with the count before
        // it.
        const int opens = g_served.opens;
        IVeaStream* s = nullptr;
        EXPECT_EQ(inet_open_url_stream(c.url, &s), c.rc);
        EXPECT_EQ(s != nullptr, c.stream);
        EXPECT_EQ(g_served.opens - opens, c.stream ? 1 : 0) << "a refused URL never reaches the host";
        if (s) s->vt->Release(s);
    }
    // The class itself keeps the same rule.
    inet_test_set_trust_mode(1);
    // SetUrl accepts the address here; the refusal comes only when the stream is opened.
    Pair p = make_download("file:///etc/passwd");
    EXPECT_EQ(p.s->vt->Open(p.s, 0, 2), VEA_E_REFUSED);
    EXPECT_EQ(vea_map_error(VEA_E_REFUSED), 8004);
    drop(p);
}

// Each answer of the host the transport cannot trust ends the transfer
// with 0x80040053: no stream, no byte past the buffers, the host stream
// closed.
TEST_F(DownloadStream, HostAnswersThatDoNotFitEndTheTransfer) {
    struct Case {
        const char* what;
        void (*fault)(Served&);
    };
    // The served data is 1000 bytes, and each case bends one answer. A delta of -1001 makes the
    // size -1; 10 makes it 1010, which a second read disproves by bringing nothing; INT32_MAX -
    // 1000 makes it INT32_MAX, the most the addition can give without overflow. An excess of 1
    // reports 1001 bytes where 1000 were copied.
    const Case cases[] = {
        {"open fails", [](Served& s) { s.fail_open = true; }},
        {"negative size", [](Served& s) { s.size_delta = -1001; }},
        {"size past the data", [](Served& s) { s.size_delta = 10; }},
        {"size near 2^31", [](Served& s) { s.size_delta = INT32_MAX - 1000; }},
        {"seek back lands elsewhere", [](Served& s) { s.seek_back = 3; }},
        {"read longer than asked", [](Served& s) { s.excess = 1; }},
        {"read fails", [](Served& s) { s.fail_read = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh Served drops the previous fault and counts, so one fault acts at a time.
        g_served = Served{};
        c.fault(g_served);
        IVeaStream* s = nullptr;
        EXPECT_EQ(inet_open_url_stream("http://media.example.com/k.bin", &s), VEA_E_DAMAGED);
        EXPECT_EQ(s, nullptr);
        EXPECT_EQ(g_served.opens, g_served.closes);
        // A size past the data shows at the read after the last byte.
        EXPECT_LE(g_served.reads, 2);
    }
}

TEST_F(DownloadStream, ShortReadsStillBringTheWholeData) {
    g_served.data = pattern(70000);
    // At 3000 bytes a time the 70000 bytes take 24 reads, the last bringing 1000. A read that
    // brings less than was asked must therefore not be taken for the end of the data.
    g_served.most = 3000;
    IVeaStream* s = nullptr;
    ASSERT_EQ(inet_open_url_stream("http://media.example.com/k.bin", &s), VEA_OK);
    ASSERT_EQ(s->vt->Open(s, 0, 2), VEA_OK);
    // Pieces of 4096 do not line up with the host's 3000, so a byte lost or doubled where two host
    // reads meet would show.
    EXPECT_EQ(read_all(s, 4096), g_served.data);
    s->vt->Close(s);
    s->vt->Release(s);
}

TEST_F(DownloadStream, TheNetworkProfileCountsConnectionsAndBytes) {
    IVeaStream* s = nullptr;
    ASSERT_EQ(inet_open_url_stream("http://media.example.com/k.bin", &s), VEA_OK);
    s->vt->Release(s);
    EXPECT_EQ(netprof_get_stat(NETPROF_URL_TRANSFER, 1), 1000);
    EXPECT_EQ(netprof_get_stat(NETPROF_URL_CONNECT, 1), 1);
    // A transfer that fails before it starts ends its connection with 0.
    g_served.fail_open = true;
    EXPECT_EQ(inet_open_url_stream("http://media.example.com/k.bin", &s), VEA_E_DAMAGED);
    // Both figures stay as the first transfer left them: the failed one adds neither a connection
    // nor bytes.
    EXPECT_EQ(netprof_get_stat(NETPROF_URL_CONNECT, 1), 1);
    EXPECT_EQ(netprof_get_stat(NETPROF_URL_TRANSFER, 1), 1000);
}

TEST_F(DownloadStream, TheMediaStartUpFillsTheUrlOpener) {
    // The test installs nothing itself, so the opener must already be in place from the fixture's
    // set-up.
    EXPECT_EQ(ixasset_url_opener(), &inet_open_url_stream);
}

TEST_F(DownloadStream, UrlDownloadsUseTheProvidersTransport) {
    rm_startup();
    ASSERT_EQ(lminet_cache_open(), 1);
    // More than two chunks of 65536, so the block has to be put together from several host reads.
    g_served.data = pattern(150000);
    MemHandle block = 0;
    int32_t size = 0;
    int cancelled = -1;
    char name[64];
    EXPECT_EQ(lminet_download("http://media.example.com/a/b.bin", 0, &block, name, sizeof name, &size, &cancelled),
              LMINET_OK);
    ASSERT_NE(block, 0u);
    EXPECT_EQ(size, 150000);
    EXPECT_EQ(std::string(static_cast<const char*>(mem_lock(block)), static_cast<size_t>(size)), g_served.data);
    mem_unlock(block);
    mem_free(block);
    EXPECT_STREQ(name, "b.bin");
    // The same URL must reach the host again, or this fault would not show. block still holds the
    // freed handle, so the failing call has to set it to 0.
    g_served.excess = 5;
    EXPECT_EQ(lminet_download("http://media.example.com/a/b.bin", 0, &block, name, sizeof name, &size, &cancelled),
              LMINET_FAILED);
    EXPECT_EQ(block, 0u);
    lminet_cache_close();
    rm_close_all();
}

}  // namespace download_test_t

namespace download_test_t {

// The transport's questions and the URL's copy.
TEST_F(DownloadStream, AnswersTheTransportsQuestions) {
    Pair p = make_download("http://media.example.com/k.bin");
    const VeaGuid iid = VEA_IID_STREAM_STATUS;
    void* q = nullptr;
    // The query adds a reference of its own, which is released apart from the pair.
    ASSERT_EQ(p.s->vt->QueryInterface(p.s, &iid, &q), VEA_OK);
    auto* status = static_cast<IVeaStreamStatus*>(q);
    EXPECT_EQ(p.dl->vt->SetOption(p.dl, 77), VEA_OK);
    EXPECT_EQ(status->vt->GetReadAhead(status), 77u);
    EXPECT_EQ(status->vt->IsAvailable(status, 0), 0) << "nothing has arrived";
    ASSERT_EQ(p.dl->vt->Start(p.dl), VEA_OK);
    // Each ReadAhead moves the transfer one step, so the counts can be checked between the open
    // and the first read.
    EXPECT_EQ(status->vt->ReadAhead(status), VEA_OK);   // the host stream opens
    EXPECT_EQ(g_served.opens, 1);
    EXPECT_EQ(g_served.reads, 0);
    EXPECT_EQ(status->vt->ReadAhead(status), VEA_OK);   // one read brings it all
    EXPECT_EQ(g_served.reads, 1);
    // 5000 lies past the 1000 bytes, yet the answer is 1: once all the data is in, a reader has
    // nothing left to wait for.
    EXPECT_EQ(status->vt->IsAvailable(status, 5000), 1) << "the transfer is done";
    uint32_t block = 0;
    // The URL comes in a memory block that the caller must unlock and free, like the block from
    // TakeData.
    ASSERT_EQ(p.dl->vt->GetUrl(p.dl, &block), VEA_OK);
    ASSERT_NE(block, 0u);
    EXPECT_STREQ(static_cast<const char*>(mem_lock(block)), "http://media.example.com/k.bin");
    mem_unlock(block);
    mem_free(block);
    // ReadAhead alone finished this transfer, and Wait must accept that just as it does one it
    // waited for itself.
    EXPECT_EQ(p.dl->vt->Wait(p.dl, 1000), VEA_OK);
    EXPECT_EQ(p.dl->vt->IsComplete(p.dl), 1);
    status->vt->Release(status);
    drop(p);
}

}  // namespace download_test_t
