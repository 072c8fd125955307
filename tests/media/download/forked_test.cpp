// Whole URL streams from the stand-in host in a forked process, through
// the real host channel, with the host's faults: short reads bring the
// whole file, reads longer than asked and sizes that lie end the transfer
// with an error, never a byte past a buffer.
#include <cstdio>
#include <string>

#include "tests/media/download/dlfix.h"
#include "tests/media/host/hostfix.h"

namespace forked_test_t {

// The Vea side of the test, set up before the host side.
struct VeaSide : hostutil_fix::UtilEnv {
    void TestBody() override {}
    void up() { SetUp(); }
    void down() { TearDown(); }
};

class ForkedDownload : public ht::HostTest {
protected:
    VeaSide vea_;

    void SetUp() override {
        ASSERT_EQ(mplay_start(), 1);
        vea_.up();
        ht::HostTest::SetUp();
    }
    void TearDown() override {
        inet_disconnect_host();
        ht::HostTest::TearDown();
        inet_test_set_trust_mode(1);   // the Vea host keeps no cache file
        vea_.down();
        vea_clear_builtin_providers();
    }

    // A new host with the faults, reached through the channel of the run.
    void connect_with(const HostFaults& faults) {
        HostConfig cfg = config();
        cfg.faults = faults;
        pf::HWND host = start_host(cfg);
        ASSERT_NE(host, 0u);
        char cmd[64];
        std::snprintf(cmd, sizeof cmd, "-PARENT %u", static_cast<unsigned>(host));
        ASSERT_EQ(inet_connect_host(cmd), 0);
        ASSERT_EQ(inet_host_alive(), 1);
        inet_test_set_trust_mode(0);
    }
    void disconnect() {
        inet_disconnect_host();
        EXPECT_EQ(reap(), 0);
        inet_register_class();
    }
};

std::string big_prefix(int32_t n) {
    std::string s(static_cast<size_t>(n), '\0');
    for (int32_t i = 0; i < n; ++i) s[static_cast<size_t>(i)] = static_cast<char>(ht::big_byte(i));
    return s;
}

TEST_F(ForkedDownload, HostFaultsGiveErrorsNotOverflows) {
    struct Case {
        const char* what;
        HostFaults faults;
        VeaResult rc;
        int32_t size;   // the bytes the stream holds on success
    };
    auto faults = [](int32_t short_read, int32_t excess, int32_t lie) {
        HostFaults f;
        f.shortRead = short_read;
        f.excessRead = excess;
        f.lyingSize = lie;
        return f;
    };
    const Case cases[] = {
        {"a good host", faults(0, 0, 0), VEA_OK, ht::kBigSize},
        {"short reads", faults(1000, 0, 0), VEA_OK, ht::kBigSize},
        {"reads longer than asked", faults(0, 10, 0), VEA_E_DAMAGED, 0},
        {"a size past the file", faults(0, 0, 5000), VEA_E_DAMAGED, 0},
        {"a negative size", faults(0, 0, -ht::kBigSize - 1), VEA_E_DAMAGED, 0},
        {"a size short of the file", faults(0, 0, -1000), VEA_OK, ht::kBigSize - 1000},
    };
    const std::string url = "file://" + served_ + "/big.bin";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        connect_with(c.faults);
        IVeaStream* s = nullptr;
        EXPECT_EQ(inet_open_url_stream(url.c_str(), &s), c.rc);
        EXPECT_EQ(s != nullptr, c.rc == VEA_OK);
        if (s) {
            ASSERT_EQ(s->vt->Open(s, 0, 2), VEA_OK);
            uint32_t size = 0;
            EXPECT_EQ(s->vt->GetSize(s, &size), VEA_OK);
            EXPECT_EQ(size, static_cast<uint32_t>(c.size));
            EXPECT_TRUE(dltest::read_all(s, 30000) == big_prefix(c.size)) << "the bytes differ";
            s->vt->Close(s);
            s->vt->Release(s);
        }
        disconnect();
    }
}

// The stand-in host serves web URLs by their path inside its folder,
// whatever their host, and nothing outside it.
TEST_F(ForkedDownload, WebUrlsAreServedFromTheFolder) {
    connect_with(HostFaults{});
    struct Case {
        const char* url;
        const char* text;   // null: no stream
    };
    const Case cases[] = {
        {"http://www.example.com/small.txt", "hello host"},
        {"https://cdn.example.org/sub/inner.txt?v=2#top", "inner"},
        {"http://www.example.com//sub/inner.txt", "inner"},
        {"http://www.example.com/sub%2Finner.txt", "inner"},
        {"http://www.example.com/../secret.txt", nullptr},
        {"http://www.example.com/%2e%2e/secret.txt", nullptr},
        {"http://www.example.com/link.txt", nullptr},
        {"http://www.example.com/", nullptr},
        {"http://www.example.com", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        IVeaStream* s = nullptr;
        EXPECT_EQ(inet_open_url_stream(c.url, &s), c.text ? VEA_OK : VEA_E_DAMAGED);
        ASSERT_EQ(s != nullptr, c.text != nullptr);
        if (!s) continue;
        ASSERT_EQ(s->vt->Open(s, 0, 2), VEA_OK);
        EXPECT_EQ(dltest::read_all(s, 64), c.text);
        s->vt->Close(s);
        s->vt->Release(s);
    }
    disconnect();
}

TEST_F(ForkedDownload, AMissingFileGivesNoStream) {
    connect_with(HostFaults{});
    IVeaStream* s = nullptr;
    const std::string url = "file://" + served_ + "/none.bin";
    EXPECT_EQ(inet_open_url_stream(url.c_str(), &s), VEA_E_DAMAGED);
    EXPECT_EQ(s, nullptr);
    disconnect();
}

}  // namespace forked_test_t
