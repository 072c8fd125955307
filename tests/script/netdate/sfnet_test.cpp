// The network functions without a web host: the answers of a run that has
// none, the refusals of the non-trusting run it is, the key symbols of the
// bandwidth functions, and the two functions that need nobody.
#include "flow/sfpreload.h"
#include "flow/sfsync.h"
#include "platform/sys/clock.h"
#include "hostlink/inet.h"
#include "hostlink/netprof.h"
#include "shell/symd.h"
#include "tests/script/netdate/netfix.h"

namespace sfnd {
namespace {

constexpr int kReset = 31047, kBandwidth = 31048, kGoTo = 31182, kDownload = 31183, kBackground = 31184;
constexpr int kPercent = 31185, kError = 31186, kName = 31187, kTidora = 31188, kAbort = 31189;
constexpr int kExists = 31190, kSize = 31191, kModDate = 31192, kTestPlatform = 31198;

class SfNet : public NetDateFixture {
protected:
    void TearDown() override {
        inet_test_set_trust_mode(0);
        NetDateFixture::TearDown();
    }
};

struct Default {
    int id;
    std::vector<SfArg> args;
    const char* text;
    int32_t io_status;   // -1: not set by the function
};

// Without a host the forwarding functions answer their defaults.
TEST_F(SfNet, DefaultsWithoutHost) {
    const Default cases[] = {
        {kGoTo, {std::string("http://a/b.htm")}, "2", -1},
        {kGoTo, {std::string("not a url")}, "0", -1},
        {kPercent, {7}, "100", -1},
        {kError, {7}, "-15", -1},
        {kName, {7}, "", -1},
        {kAbort, {7}, "8006", -1},
        {kDownload, {std::string("http://a/b.txt")}, "", 8},
        {kDownload, {std::string("b.txt")}, "", 8},
        {kExists, {std::string("http://a/b.txt")}, "-1", 8006},
        {kSize, {std::string("https://a/b.txt"), 5}, "-1", 8006},
        {kSize, {std::string("b.txt")}, "-1", 8006},
        {kModDate, {std::string("http://a/b.txt"), 30, 1}, "-1", 8006},
        {kModDate, {std::string("http://a/b.txt")}, "", 8006},
        {kBandwidth, {}, "0", -1},
        {kReset, {1}, "0", -1},
    };
    for (const Default& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.text);
        exvar_set_int(0, SVID_IOStatus, 0, -1);
        EXPECT_EQ(run(c.id, c.args).text, c.text);
        EXPECT_EQ(io_status(), c.io_status);
    }
    EXPECT_TRUE(alerts().empty());
}

// A non-trusting run refuses file: URLs and background downloads with
// their variants of alert 240.
TEST_F(SfNet, NonTrustingRefusals) {
    inet_test_set_trust_mode(1);
    struct Refusal {
        int id;
        std::vector<SfArg> args;
        const char* text;
        int32_t io_status;
        const char* alert_name;
    } cases[] = {
        {kBackground, {std::string("http://a/b.txt"), std::string("x.txt")}, "-9", -1, "NetDownloadBackground"},
        {kExists, {std::string("file:///c/b.txt")}, "-1", 108, "NetFileExists"},
        {kSize, {std::string("file:///c/b.txt")}, "-1", 108, "NetFileSize"},
        {kModDate, {std::string("FILE:///c/b.txt"), 30, 1}, "-1", 108, "NetLastModDate"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.alert_name);
        exvar_set_int(0, SVID_IOStatus, 0, -1);
        EXPECT_EQ(run(c.id, c.args).text, c.text);
        EXPECT_EQ(io_status(), c.io_status);
        std::vector<std::string> shown = alerts();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], std::string("Function ") + c.alert_name +
                                " not allowed in non-trusting mode.  To change security settings, hold down the "
                                "control key while opening this Lumora file.");
    }
    // Each refusal is in the step trace with its variant.
    std::vector<std::string> traced = lines("alert 240 variant");
    ASSERT_EQ(traced.size(), 4u);
    const char* variants[] = {"16", "17", "18", "19"};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(traced[i].substr(0, 20), std::string("alert 240 variant ") + variants[i]);
    // Trusting, a text that is not a URL is -1 with no alert.
    inet_test_set_trust_mode(0);
    EXPECT_EQ(run(kBackground, {std::string("b.txt")}).text, "-1");
    EXPECT_TRUE(alerts().empty());
}

TEST_F(SfNet, KeySymbols) {
    int32_t key = -1;
    const char* names[] = {"piece", "external", "plugin"};
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(sfnet_symbol_to_key(symd_string_to_symbol(names[i], 1), &key), 1);
        EXPECT_EQ(key, i);
    }
    EXPECT_EQ(sfnet_symbol_to_key(symd_string_to_symbol("PlugIn", 1), &key), 1);
    EXPECT_EQ(sfnet_symbol_to_key(symd_string_to_symbol("video", 1), &key), 0);
    EXPECT_EQ(sfnet_symbol_to_key(0, &key), 0);
}

// The player's own counts answer before the host is asked: reads of key 1
// over 500 ms make 1000 bytes, 2000 per second; ResetBandwidth starts the
// key afresh.
TEST_F(SfNet, OwnProfileAnswersFirst) {
    NetprofMeasure m;
    netprof_measure_init(&m, 1);
    pf::clock_advance(500);
    netprof_measure_add(&m, 1000);
    netprof_measure_done(&m);
    EXPECT_EQ(run(kBandwidth, {1, 0}).text, "2000");
    EXPECT_EQ(run(kBandwidth, {1, 1}).text, "1000");
    EXPECT_EQ(run(kBandwidth, {1, 2}).text, "500");
    EXPECT_EQ(run(kBandwidth, {std::string("external"), 1}).text, "1000");   // a text becomes a symbol
    EXPECT_EQ(run(kBandwidth, {1, 7}).text, "0");
    EXPECT_EQ(run(kReset, {1}).text, "0");
    EXPECT_EQ(run(kBandwidth, {1, 1}).text, "0");
}

TEST_F(SfNet, TidoraStatusAndTestPlatform) {
    EXPECT_EQ(run(kTidora, {}).text, "Brisklet Runtime enabled");
    SfResult r = run(kTestPlatform, {1, std::string("a longer text than seven")});
    EXPECT_EQ(r.type, EV_STRING);
    EXPECT_EQ(r.text, "a longer text than seven");
    EXPECT_EQ(run(kTestPlatform, {std::string("x"), 2.5, 3}).text, "2.5");
}

// The 27 entries of the network, date, sync and preload functions have
// handlers after their installs (the start-up step runs the same four);
// the constant table keeps them unbuilt.
TEST_F(SfNet, StartUpInstallsEveryHandler) {
    sfsync_install();
    sfpreload_install();
    const int ids[] = {31033, 31034, 31035, 31036, 31037, 31038, 31039, 31040, 31047, 31048, 31074, 31120, 31121, 31180,
                       31182, 31183, 31184, 31185, 31186, 31187, 31188, 31189, 31190, 31191, 31192, 31195, 31198};
    EXPECT_EQ(std::size(ids), 27u);
    for (int id : ids) {
        SCOPED_TRACE(id);
        const SfHandler& h = evsf_entry(id)->handler;
        EXPECT_TRUE(h.text || h.integer || h.real || h.value);
        const SfHandler& c = sf_table_data[id - SF_FIRST_ID].handler;
        EXPECT_FALSE(c.text || c.integer || c.value);
    }
}

}  // namespace
}  // namespace sfnd
