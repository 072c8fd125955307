// Media objects of an icon's file named by a web URL: the bytes come
// through a download stream as they are read, a finished or preloaded
// download is kept in the run's cache, the download's state and read-ahead
// option are the object's, and failures of the host or of trust reach the
// caller.
#include <cstring>
#include <string>

#include "playback/dlstream.h"
#include "playback/mnet.h"
#include "plugin/lminet.h"
#include "tests/media/play/mediafix.h"

namespace mobjurl_test_t {

using namespace mediatest;

constexpr uint16_t kUrlIcon = 8;
// Used both for the icon's property and for the cache lookup in cached(), so the two cannot drift
// apart.
constexpr const char* kUrl = "http://media.example.com/pics/halves.bmp";

// The host's file streams, serving one file.
struct Host {
    std::string data;
    bool fail_open = false;
    int fail_read = -1;  // this read (0 the first) and every later one fail
    std::string last_url;
    int opens = 0, closes = 0, reads = 0;
    int64_t at = 0;
};
Host g_host;

int host_open(const char* url, uint32_t* handle) {
    // The URL is noted before the failure check, so an empty last_url proves that the host was not
    // asked at all. The open count rises only on success, which keeps it comparable with the
    // closes.
    g_host.last_url = url;
    if (g_host.fail_open) return 1;
    ++g_host.opens;
    // There is one position for the whole host, so each open starts the file again from its first
    // byte.
    g_host.at = 0;
    *handle = 9;
    return 0;
}
int host_seek(uint32_t, int32_t offset, int method, int32_t* position) {
    // Method 2 goes to the end and ignores the offset; for other methods the offset is the new
    // position.
    g_host.at = method == 2 ? static_cast<int64_t>(g_host.data.size()) : offset;
    *position = static_cast<int32_t>(g_host.at);
    return 0;
}
int host_read(uint32_t, void* buffer, int32_t count, int32_t* count_read) {
    // Reads are counted only while a failure is planned. With fail_read at 1, the first read
    // compares 0 with 1 and passes, and the second compares 1 with 1 and fails, as do those after
    // it.
    if (g_host.fail_read >= 0 && g_host.reads++ >= g_host.fail_read) return 1;
    const int64_t left = static_cast<int64_t>(g_host.data.size()) - g_host.at;
    // The count is cut to what is left, so a read at the end succeeds with zero bytes, which is
    // how the end of the file is told.
    const int64_t got = count < left ? count : left;
    std::memcpy(buffer, g_host.data.data() + g_host.at, static_cast<size_t>(got));
    g_host.at += got;
    *count_read = static_cast<int32_t>(got);
    return 0;
}
int host_close(uint32_t) {
    ++g_host.closes;
    return 0;
}
// The members are filled by position, with read before seek, which is not the order in which the
// functions stand above.
const MnetHostFiles kHost = {host_open, host_read, host_seek, host_close};

std::string as_text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

class MediaObjectUrl : public MediaWorld {
protected:
    MediaObject* m = nullptr;
    bool own_cache = false;

    // The property holds compiled script, not plain text, so the URL is wrapped in quotes to
    // compile as a string literal.
    void extend(tk::IconTree& t) override {
        tk::TreeIcon& icon = display(t, kUrlIcon, 1, DisplaySettings());
        icon.attrs.push_back(tk::tk_attr_bytes(XFSP_FIRST_FILE_PROPERTY,
                                               tk::tk_compile((std::string("\"") + kUrl + "\"").c_str(), vars, 0)));
    }
    void before_host() override { dlstream_install(); }
    void SetUp() override {
        // The host is a global shared by the tests, so its counters, planned failures and last URL
        // are reset before anything can call it.
        g_host = Host{};
        g_host.data = as_text(halves(40, 20));
        MediaWorld::SetUp();
        mnet_set_host_files(&kHost);
        // The run's download cache, which a host started without trust
        // does not open.
        if (!lminet_cache()) {
            ASSERT_EQ(lminet_cache_open(), 1);
            // Remembers that the cache was opened here, so that TearDown closes only a cache this
            // fixture opened.
            own_cache = true;
        }
        m = mobj_new(MOBJ_FILE);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->ops->init(m, id(kUrlIcon), XFSP_FIRST_FILE_PROPERTY), 0);
        ASSERT_EQ(m->ops->is_url(m), 1);
    }
    void TearDown() override {
        // The object goes first, while the host functions are still set, so that a stream it holds
        // can be closed through them. The final check compares opens with closes after everything
        // has been torn down.
        mobj_free(m);
        if (own_cache) lminet_cache_close();
        mnet_set_host_files(nullptr);
        MediaWorld::TearDown();
        EXPECT_EQ(g_host.opens, g_host.closes) << "a host stream was left open";
    }

    // The object's stream read whole, or "" when it cannot be opened.
    std::string read_whole() {
        IVeaStream* s = nullptr;
        if (m->ops->open_stream(m, &s) != 0 || !s) return "";
        std::string out;
        if (s->vt->Open(s, 0, 0) == VEA_OK) {
            char buf[300];
            for (;;) {
                uint32_t got = 0;
                const VeaResult r = s->vt->Read(s, buf, sizeof buf, &got);
                // The bytes are added before the result is looked at, so a transfer that breaks
                // off returns the part that arrived. Zero bytes with VEA_OK ends the loop
                // normally.
                out.append(buf, got);
                if (r != VEA_OK || got == 0) break;
            }
            s->vt->Close(s);
        }
        s->vt->Release(s);
        return out;
    }
    // An open cache, a successful lookup and a non-null entry are all required, so a run without a
    // cache counts as not cached.
    static bool cached() {
        DownloadEntry* entry = nullptr;
        return lminet_cache() && lminet_find_cached_download(lminet_cache(), kUrl, &entry) == 0 && entry;
    }
};

TEST_F(MediaObjectUrl, TheUrlIsFetchedAsItIsReadAndThenKept) {
    EXPECT_EQ(m->ops->download_state(m), 0) << "no download runs yet";
    EXPECT_FALSE(cached());
    EXPECT_EQ(read_whole(), g_host.data);
    EXPECT_EQ(g_host.last_url, kUrl);
    EXPECT_EQ(g_host.opens, 1);
    EXPECT_EQ(m->ops->download_state(m), 0);
    uint32_t size = 0;
    EXPECT_EQ(m->ops->data_size(m, &size, 0), 0);
    EXPECT_EQ(size, g_host.data.size());
    // The finished download went to the cache: the reader's stream and
    // every later one come from there, not from the host again.
    char name[64] = {};
    IVeaAsset* asset = nullptr;
    // Making the reader after the full read must not open the host again; the open count checked
    // further down stays at 1.
    ASSERT_EQ(m->ops->make_reader(m, &asset, name, sizeof name), 0);
    ASSERT_NE(asset, nullptr);
    asset->vt->Release(asset);
    EXPECT_TRUE(cached());
    EXPECT_EQ(read_whole(), g_host.data);
    EXPECT_EQ(g_host.opens, 1);
    EXPECT_EQ(m->ops->download_state(m), 0) << "a cached URL runs no download";
}

// Here nothing has been read beforehand, so make_reader has to start the transfer itself, and does
// it with a single open.
TEST_F(MediaObjectUrl, TheReaderTakesTheDownloadDirectly) {
    char name[64] = {};
    IVeaAsset* asset = nullptr;
    ASSERT_EQ(m->ops->make_reader(m, &asset, name, sizeof name), 0);
    ASSERT_NE(asset, nullptr);
    asset->vt->Release(asset);
    EXPECT_EQ(g_host.opens, 1);
    EXPECT_EQ(g_host.last_url, kUrl);
}

TEST_F(MediaObjectUrl, PreloadingDownloadsTheUrlIntoTheCache) {
    EXPECT_EQ(m->ops->preload(m, 0), 0);
    EXPECT_TRUE(cached());
    EXPECT_EQ(g_host.opens, 1);
    EXPECT_EQ(m->download, nullptr) << "the finished download was let go";
    EXPECT_EQ(m->ops->preload(m, 0), 0) << "a cached URL is not fetched again";
    EXPECT_EQ(read_whole(), g_host.data);
    EXPECT_EQ(g_host.opens, 1);
    // Unloading forgets it; the next reader fetches it again.
    EXPECT_EQ(m->ops->unload(m), 0);
    EXPECT_FALSE(cached());
    EXPECT_EQ(read_whole(), g_host.data);
    // The count goes from 1 to 2, which shows that the bytes after unload came from the host and
    // not from a leftover copy.
    EXPECT_EQ(g_host.opens, 2);
}

TEST_F(MediaObjectUrl, TheStreamOptionIsTheDownloadsReadAhead) {
    EXPECT_EQ(m->ops->set_stream_option(m, 5), 0) << "nothing to set before a download";
    IVeaStream* s = nullptr;
    ASSERT_EQ(m->ops->open_stream(m, &s), 0);
    // Opening the object's stream is enough to create the download; s itself is never opened or
    // read in this test.
    ASSERT_NE(m->download, nullptr);
    EXPECT_EQ(m->ops->set_stream_option(m, 4096), 0);
    const VeaGuid iid = VEA_IID_STREAM_STATUS;
    void* p = nullptr;
    // The read-ahead value is read back from the download through its status interface, which
    // proves that the option reached it. The interface obtained is a reference of its own and has
    // to be released.
    ASSERT_EQ(m->download->vt->QueryInterface(m->download, &iid, &p), VEA_OK);
    auto* status = static_cast<IVeaStreamStatus*>(p);
    EXPECT_EQ(status->vt->GetReadAhead(status), 4096u);
    status->vt->Release(status);
    s->vt->Release(s);
}

TEST_F(MediaObjectUrl, FailedTransfersReachTheCaller) {
    struct Case {
        const char* what;
        bool fail_open;
        int fail_read;
    };
    const Case cases[] = {
        {"the host cannot open the URL", true, -1},
        {"every read fails", false, 0},
        {"reads fail after the first piece", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_host.fail_open = c.fail_open;
        g_host.fail_read = c.fail_read;
        // The object and the host are shared by the three cases, so the read counter starts again
        // for each planned failure.
        g_host.reads = 0;
        // Short reads, so a later read is a later piece of the file.
        g_host.data = as_text(halves(40, 20)) + std::string(2 * MNET_CHUNK, '\0');
        // Compared for difference rather than emptiness, because the last case lets the first
        // piece through before it fails.
        EXPECT_NE(read_whole(), g_host.data);
        EXPECT_EQ(m->ops->download_state(m), vea_map_error(VEA_E_DAMAGED));
        // Guards the line above: if the mapped error were 0, that equality would also hold for a
        // download that had not failed.
        EXPECT_NE(m->ops->download_state(m), 0);
        char name[64] = {};
        IVeaAsset* asset = nullptr;
        EXPECT_NE(m->ops->make_reader(m, &asset, name, sizeof name), 0);
        EXPECT_EQ(asset, nullptr);
        EXPECT_FALSE(cached()) << "a failed download is not kept";
        EXPECT_NE(m->ops->preload(m, 0), 0);
        EXPECT_FALSE(cached());
        // Drops the failed download and its streams, so the next case starts a new transfer
        // instead of meeting the old error.
        mobj_drop_streams(m);
    }
}

TEST_F(MediaObjectUrl, ARunThatDoesNotTrustItsHostReachesNoOtherSite) {
    // Set after SetUp, so the object already holds its URL and the refusal has to come from
    // open_stream.
    inet_test_set_trust_mode(1);
    IVeaStream* s = nullptr;
    EXPECT_EQ(m->ops->open_stream(m, &s), MOBJ_ERR_NULL);
    EXPECT_EQ(s, nullptr);
    // A refusal must leave nothing half made on the object, neither a stream nor a download.
    EXPECT_EQ(m->stream, nullptr);
    EXPECT_EQ(m->download, nullptr);
    EXPECT_EQ(g_host.opens, 0) << "a refused URL never reaches the host";
    EXPECT_EQ(g_host.last_url, "");
}

}  // namespace mobjurl_test_t
