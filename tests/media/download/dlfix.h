// Fixtures of the download tests: the Vea host with the media layer
// started, under a fake clock, and a stand-in for the host's file streams
// that serves one file with faults chosen by each test.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hostlink/inet.h"
#include "hostlink/netprof.h"
#include "playback/dlstream.h"
#include "playback/mnet.h"
#include "playback/mplay.h"
#include "platform/sys/clock.h"
#include "platform/win/win.h"
#include "plugin/veahost.h"
#include "tests/plugin/hostutil/utilfix.h"

namespace dltest {

inline std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + 3) ^ (i >> 8));
    return s;
}

// The served file and how the stand-in host misbehaves.
struct Served {
    std::string data = pattern(1000);
    bool fail_open = false;
    int32_t size_delta = 0;     // added to the size a seek to the end answers
    int32_t seek_back = 0;      // where a seek to the start lands
    int32_t excess = 0;         // a read claims this many bytes more than it wrote
    int32_t most = 0;           // > 0: a read delivers at most this many bytes
    int fail_read = -1;         // this read (0 the first) fails
    int escape_read = -1;       // Esc is pressed during this read
    std::string last_url;
    int opens = 0, closes = 0, reads = 0, seeks = 0;
    int unheld = 0;             // calls made while the virtual clock could move
    int32_t largest_ask = 0;
    int64_t at = 0;
};
inline Served g_served;

inline int served_open(const char* url, uint32_t* handle) {
    if (!pf::clock_virtual_held()) ++g_served.unheld;
    g_served.last_url = url;
    if (g_served.fail_open) return 1;
    ++g_served.opens;
    g_served.at = 0;
    *handle = 5;
    return 0;
}
inline int served_seek(uint32_t, int32_t offset, int method, int32_t* position) {
    if (!pf::clock_virtual_held()) ++g_served.unheld;
    ++g_served.seeks;
    const int32_t size = static_cast<int32_t>(g_served.data.size());
    if (method == 2) {
        g_served.at = size;
        *position = size + g_served.size_delta;
    } else {
        g_served.at = offset;
        *position = offset == 0 ? g_served.seek_back : offset;
    }
    return 0;
}
inline int served_read(uint32_t, void* buffer, int32_t count, int32_t* count_read) {
    if (!pf::clock_virtual_held()) ++g_served.unheld;
    const int n = g_served.reads++;
    if (count > g_served.largest_ask) g_served.largest_ask = count;
    if (n == g_served.escape_read) pf::PostMessage(0, pf::WM_KEYDOWN, 27, 0);
    if (n == g_served.fail_read) return 1;
    const int64_t left = static_cast<int64_t>(g_served.data.size()) - g_served.at;
    int64_t got = count < left ? count : left;
    if (got < 0) got = 0;
    if (g_served.most > 0 && got > g_served.most) got = g_served.most;
    std::memcpy(buffer, g_served.data.data() + g_served.at, static_cast<size_t>(got));
    g_served.at += got;
    *count_read = static_cast<int32_t>(got) + g_served.excess;
    return 0;
}
inline int served_close(uint32_t) {
    if (!pf::clock_virtual_held()) ++g_served.unheld;
    ++g_served.closes;
    return 0;
}
inline const MnetHostFiles kServed = {served_open, served_read, served_seek, served_close};

// The whole stream's bytes from its position on, read in pieces.
inline std::string read_all(IVeaStream* s, uint32_t piece) {
    std::string out;
    std::string buf(piece, '\0');
    for (;;) {
        uint32_t got = 0;
        VeaResult r = s->vt->Read(s, buf.data(), piece, &got);
        out.append(buf.data(), got);
        if (r != VEA_OK || got == 0) break;
    }
    return out;
}

// The host with the media layer's classes; a trusting run unless a test
// says otherwise.
class DownloadEnv : public hostutil_fix::UtilEnv {
protected:
    void SetUp() override {
        g_served = Served{};
        pf::clock_use_fake(50000);
        ASSERT_EQ(mplay_start(), 1);
        UtilEnv::SetUp();
        inet_test_set_trust_mode(0);
        mnet_set_host_files(&kServed);
        netprof_clear();
    }
    void TearDown() override {
        mnet_set_host_files(nullptr);
        netprof_clear();
        inet_test_set_trust_mode(1);   // the host keeps no cache file
        UtilEnv::TearDown();
        vea_clear_builtin_providers();
        pf::clock_use_real();
        EXPECT_EQ(g_served.opens, g_served.closes) << "a host stream was left open";
        EXPECT_EQ(g_served.unheld, 0) << "a host call let the virtual clock move";
    }

    // A new download stream: its download and stream interfaces.
    struct Pair {
        IVeaDownload* dl = nullptr;
        IVeaStream* s = nullptr;
    };
    Pair make_download(const char* url) {
        const VeaGuid cls = VEA_CLSID_DOWNLOAD_STREAM, iid = VEA_IID_DOWNLOAD, iid_stream = VEA_IID_STREAM;
        void* a = nullptr;
        void* b = nullptr;
        EXPECT_EQ(vea_create_and_query(&cls, &iid, &a, &iid_stream, &b), VEA_OK);
        Pair p{static_cast<IVeaDownload*>(a), static_cast<IVeaStream*>(b)};
        if (p.dl && url) {
            EXPECT_EQ(p.dl->vt->SetUrl(p.dl, url), VEA_OK);
        }
        return p;
    }
    static void drop(Pair& p) {
        if (p.dl) p.dl->vt->Release(p.dl);
        if (p.s) p.s->vt->Release(p.s);
        p = Pair{};
    }
};

}  // namespace dltest
