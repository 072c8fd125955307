// The network functions against the stand-in web host: the host in a
// forked child and the functions here, or the host here (to read its call
// log) and the functions in the child.
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>

#include "hostlink/inet.h"
#include "shell/symd.h"
#include "tests/media/host/hostfix.h"
#include "platform/ui/uihook.h"
#include "script/evsf.h"
#include "script/sfnet.h"
#include "script/sysvar.h"
#include "tests/script/netdate/netfix.h"

namespace {

constexpr int kBandwidth = 31048, kGoTo = 31182, kDownload = 31183, kBackground = 31184;
constexpr int kPercent = 31185, kName = 31187, kExists = 31190, kSize = 31191, kModDate = 31192;

// The function table over a host channel.  The host's fixture owns the
// windows; the table and the system variables are set up around it.
class SfNetHost : public ht::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        ASSERT_EQ(symd_create_global(), 0);
        ASSERT_EQ(evsf_init_table(), 1);
        sfnet_install();
        ASSERT_EQ(sysvar_init_table(), 1);
        pf::ui_set_modal_hook(sfnd::end_alert, nullptr);
    }
    void TearDown() override {
        inet_disconnect_host();
        pf::ui_set_modal_hook(nullptr, nullptr);
        sysvar_free_table();
        evsf_free_table();
        symd_free_global();
        HostTest::TearDown();
    }
    // Starts a host and connects the process-wide link to it.
    void host(const HostConfig& cfg) {
        pf::HWND w = start_host(cfg);
        ASSERT_NE(w, 0u);
        std::string cmd = "-PARENT " + std::to_string(w);
        std::vector<char> line(cmd.begin(), cmd.end());
        line.push_back(0);
        ASSERT_EQ(inet_connect_host(line.data()), 0);
        ASSERT_EQ(inet_host_alive(), 1);
    }
    std::string url(const char* name) const { return "file://" + served_ + "/" + name; }
    static std::string call(int id, const std::vector<SfArg>& args) { return sf_run(id, args).text; }
};

TEST_F(SfNetHost, UrlInformation) {
    struct utimbuf t{86400, 86400};   // 1970-01-02 00:00 UTC
    ASSERT_EQ(utime((served_ + "/small.txt").c_str(), &t), 0);
    host(config());
    EXPECT_EQ(call(kSize, {url("small.txt")}), "10");
    EXPECT_EQ(call(kExists, {url("small.txt"), 5}), "1");
    EXPECT_EQ(call(kExists, {url("missing.txt")}), "0");
    EXPECT_EQ(call(kModDate, {url("small.txt"), 30, 1}), "25569");
    // The host has no date for a missing file: -1.0 (IOStatus 8017).
    EXPECT_EQ(call(kModDate, {url("missing.txt"), 30, 1}), "-1");
    EXPECT_EQ(call(kGoTo, {url("small.txt"), std::string("frame")}), "0");
}

// The text of NetLastModDate: the long date and the time with seconds of
// the file's time as a local time, in winter and in summer.
TEST_F(SfNetHost, LastModDateTextInZones) {
    struct Case {
        const char* zone;
        time_t when;
        const char* text;
    } cases[] = {
        {"UTC0", 978350400, "Monday, January 1, 2001 12:00:00 PM"},
        {"UTC0", 994075200, "Monday, July 2, 2001 12:00:00 PM"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 978350400, "Monday, January 1, 2001 1:00:00 PM"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 994075200, "Monday, July 2, 2001 2:00:00 PM"},
    };
    host(config());
    const char* old = std::getenv("TZ");
    std::string saved = old ? old : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.text);
        sfnd::use_zone(c.zone);
        struct utimbuf t{c.when, c.when};
        ASSERT_EQ(utime((served_ + "/small.txt").c_str(), &t), 0);
        EXPECT_EQ(call(kModDate, {url("small.txt")}), c.text);
    }
    sfnd::use_zone(old ? saved.c_str() : nullptr);
}

// A relative local path goes under DOWNLOAD beside the program, created
// empty before the host is asked; it may not climb out of DOWNLOAD.
TEST_F(SfNetHost, BackgroundDownloadUnderDownloadFolder) {
    host(config());
    std::string sub = "t" + std::to_string(getpid());
    std::string local = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    std::string folder = local + "/DOWNLOAD/" + sub;
    int32_t id = std::stoi(call(kBackground, {url("small.txt"), sub + "\\a.txt"}));
    EXPECT_GT(id, 0);
    EXPECT_TRUE(std::filesystem::exists(folder + "/a.txt"));
    EXPECT_EQ(std::filesystem::file_size(folder + "/a.txt"), 0u);
    EXPECT_EQ(call(kPercent, {id}), "100");
    EXPECT_GT(std::stoi(call(kBackground, {url("small.txt"), "\\" + sub + "\\b.txt"})), 0);
    EXPECT_TRUE(std::filesystem::exists(folder + "/b.txt"));
    EXPECT_EQ(call(kBackground, {url("small.txt"), std::string("..\\..\\x.txt")}), "-14");
    EXPECT_EQ(call(kBackground, {url("small.txt"), sub + "\\..\\..\\x.txt"}), "-14");
    EXPECT_FALSE(std::filesystem::exists(local + "/x.txt"));
    EXPECT_EQ(call(kBackground, {url("missing.txt"), sub + "\\c.txt"}), "-1");
    std::filesystem::remove_all(folder);
}

TEST_F(SfNetHost, DownloadGivesLocalPath) {
    host(config());
    std::string path = call(kDownload, {url("sub/inner.txt")});
    ASSERT_FALSE(path.empty());
    EXPECT_NE(path.find("inner.txt"), std::string::npos) << path;
    EXPECT_EQ(call(kDownload, {url("nothing.txt")}), "");
}

// Run in the child against the host here, so the host's log can be read.
TEST_F(SfNetHost, BandwidthAsksTheHostByKey) {
    HostServer hs;
    std::vector<int32_t> got = run_reverse(&hs, config(), [](pf::HWND w) {
        std::string cmd = "-PARENT " + std::to_string(w);
        std::vector<char> line(cmd.begin(), cmd.end());
        line.push_back(0);
        std::vector<int32_t> r;
        r.push_back(inet_connect_host(line.data()));
        r.push_back(std::stoi(call(kBandwidth, {std::string("plugin"), 1})));
        r.push_back(std::stoi(call(kBandwidth, {std::string("video"), 1})));
        r.push_back(std::stoi(call(kBandwidth, {1, 1})));
        inet_disconnect_host();
        return r;
    });
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], 0);
    // #plugin asks for key 2, "video" asks nobody, and key 1 is itself.
    std::vector<int32_t> keys;
    for (size_t i = 0; i < hs.callLog.size(); ++i)
        if (hs.callLog[i].first == 23) keys.push_back(hs.callHandles[i]);
    EXPECT_EQ(keys, (std::vector<int32_t>{2, 1}));
}

// A host whose texts have no NUL: results stop at 511 characters.
TEST_F(SfNetHost, LongHostTextsStopAt511) {
    HostServer hs;
    HostConfig cfg = config();
    cfg.faults.longText = true;
    std::vector<int32_t> got = run_reverse(&hs, cfg, [this](pf::HWND w) {
        std::string cmd = "-PARENT " + std::to_string(w);
        std::vector<char> line(cmd.begin(), cmd.end());
        line.push_back(0);
        std::vector<int32_t> r;
        r.push_back(inet_connect_host(line.data()));
        int32_t id = std::stoi(call(kBackground, {url("small.txt")}));
        r.push_back(id);
        std::string name = call(kName, {id});
        r.push_back(static_cast<int32_t>(name.size()));
        r.push_back(name.find_first_not_of('L') == std::string::npos ? 1 : 0);
        r.push_back(static_cast<int32_t>(call(kDownload, {url("small.txt")}).size()));
        inet_disconnect_host();
        return r;
    });
    EXPECT_EQ(got, (std::vector<int32_t>{0, 1, 511, 1, 511}));
}

}  // namespace
