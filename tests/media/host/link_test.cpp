// The web-host link: the "PARENT" option, the queries and the trust word in
// hosted and unhosted runs, requests through the one channel, and the URL
// scheme test.
#include <csignal>
#include <cstring>

#include "media/inetloc.h"
#include "hostlink/inet.h"
#include "tests/media/host/hostfix.h"

namespace ht {
namespace {

// These tests reach the host through the inet_* calls, not through the fixture's own ch_, so
// opened_ stays false and the base teardown closes no channel for them. The link therefore needs
// its own cleanup here.
class LinkTest : public HostTest {
protected:
    void TearDown() override {
        // Must come before the base teardown, which waits for the child with no time limit. A host
        // serves until its channel ends, so one still connected, for example after a failed
        // ASSERT, would keep waitpid blocked.
        inet_disconnect_host();
        HostTest::TearDown();
    }

    // Ends a host that was never connected to.
    void drop_host() {
        // The guard matters because kill() with 0 or -1 signals a whole group of processes. A
        // child ended by SIGTERM gives 128 + 15 = 143, so the result of reap() is ignored here;
        // reap() also sets child_ to 0, which lets the check in TearDown pass.
        if (child_ > 0) kill(child_, SIGTERM);
        reap();
    }
};

// Both strings are filled in with the same window number, so a row whose option is not recognised
// has the same text in format and left.
struct ParentCase {
    const char* format;   // %u: the live host window
    bool hosted;
    const char* left;     // the command line afterwards (%u as above)
};

// A format without %u is fine, since snprintf ignores surplus arguments; more than one %u is not,
// as only one number is passed. Text beyond 255 characters is cut.
std::string fmt(const char* f, HWND w) {
    char buf[256];
    std::snprintf(buf, sizeof(buf), f, static_cast<unsigned>(w));
    return buf;
}

TEST_F(LinkTest, ParentOptionTable) {
    // The option and its number are cut out but the blank on the other side stays: with window 7,
    // "-parent 7 piece.l6r" becomes " piece.l6r". An option with a missing or unusable number is
    // cut out too, yet leaves the run unhosted, while a word such as -PARENTS stays in place.
    const ParentCase cases[] = {
        {"-parent %u piece.l6r", true, " piece.l6r"},
        {"/PARENT %u piece.l6r", true, " piece.l6r"},
        {"piece.l6r -Parent\t%u", true, "piece.l6r "},
        {"a-b /x -PARENT %u", true, "a-b /x "},
        {"-PARENTS %u piece.l6r", false, "-PARENTS %u piece.l6r"},
        {"-PAREN %u piece.l6r", false, "-PAREN %u piece.l6r"},
        {"piece.l6r -PARENT", false, "piece.l6r "},
        {"-PARENT 123456789 piece", false, " piece"},
        {"-PARENT x%u piece", false, " piece"},
        {"piece.l6r", false, "piece.l6r"},
        // Only a word of its own is the option: not inside a quoted name,
        // not behind a dash or slash inside a word, not followed by more.
        {"\"Z:\\a -PARENT %u\\p.l6r\"", false, "\"Z:\\a -PARENT %u\\p.l6r\""},
        {"/courses/x-PARENT %u", false, "/courses/x-PARENT %u"},
        {"-PARENT.l6r %u", false, "-PARENT.l6r %u"},
        {"\"a b\" -PARENT %u", true, "\"a b\" "},
    };
    // Each row gets a live host, the unhosted ones too, so a row that names its window and still
    // ends unhosted does so because of how the text is read, not because the window is gone.
    for (const ParentCase& c : cases) {
        SCOPED_TRACE(c.format);
        HWND host = start_host(config());
        ASSERT_NE(host, 0u);
        std::string cmd = fmt(c.format, host);
        // inet_connect_host edits the command line in place, so it gets a writable copy; the
        // copied range has no terminator, hence the zero added next.
        std::vector<char> buf(cmd.begin(), cmd.end());
        buf.push_back(0);
        // The result is 0 for hosted and unhosted rows alike; only the two queries below tell them
        // apart.
        EXPECT_EQ(inet_connect_host(buf.data()), 0);
        EXPECT_EQ(std::string(buf.data()), fmt(c.left, host));
        EXPECT_EQ(inet_host_alive(), c.hosted ? 1 : 0);
        EXPECT_EQ(inet_get_host_window(), c.hosted ? host : 0u);
        if (c.hosted) {
            // Disconnecting ends the channel, so the child leaves its serving loop and exits with
            // 0. An unhosted row has no channel to end, and its child must be stopped by signal.
            inet_disconnect_host();
            EXPECT_EQ(inet_host_alive(), 0);
            EXPECT_EQ(reap(), 0);
        } else {
            drop_host();
        }
        inet_register_class();
    }
}

TEST_F(LinkTest, AHostThatCannotBeOpenedEndsTheStart) {
    HostConfig cfg = config();
    cfg.faults.refuseOpen = true;
    HWND host = start_host(cfg);
    std::string cmd = fmt("-PARENT %u piece", host);
    // Result 2 ends the start, unlike the 0 of an unhosted run, although the alive and trust
    // queries then answer just as they do without a host.
    EXPECT_EQ(inet_connect_host(cmd.data()), 2);
    EXPECT_EQ(inet_host_alive(), 0);
    EXPECT_EQ(inet_get_trust_mode(), 1);
    drop_host();
}

// A host that died before the player looked leaves nobody to play for:
// the start ends, as when the channel cannot be opened.  A number that
// never named a window is no host: the run is not hosted.
TEST_F(LinkTest, AHostGoneBeforeThePlayerLooksEndsTheStart) {
    HWND host = start_host(config());
    ASSERT_NE(host, 0u);
    // SIGKILL cannot be caught, so the child never reaches hst_stop. reap() then makes sure the
    // process is gone before the connect, and drops its 128 + 9 = 137 so that TearDown does not
    // see it.
    kill(child_, SIGKILL);
    reap();
    std::string cmd = fmt("-PARENT %u piece", host);
    EXPECT_EQ(inet_connect_host(cmd.data()), 2);
    EXPECT_EQ(inet_host_alive(), 0);
    inet_register_class();
    std::string never = fmt("-PARENT %u piece", 0x7000'0001u);
    EXPECT_EQ(inet_connect_host(never.data()), 0);
    EXPECT_EQ(inet_host_alive(), 0);
}

// Without a host, requests that need one give 2 and leave their outputs alone: h keeps 9 and text
// keeps "kept". The locate calls give 0 instead, meaning nothing found, even for a null spec.
TEST_F(LinkTest, NotHostedAnswers) {
    char cmd[] = "piece.l6r";
    EXPECT_EQ(inet_connect_host(cmd), 0);
    EXPECT_EQ(inet_host_alive(), 0);
    EXPECT_EQ(inet_get_trust_mode(), 1);
    EXPECT_EQ(inet_channel_busy(), 0);
    EXPECT_EQ(inet_host_wants_own_window(), 0);
    EXPECT_EQ(inet_set_player_window(5), 2);
    uint32_t h = 9;
    EXPECT_EQ(inet_host_open_file("piece.l6r", &h), 2);
    EXPECT_EQ(h, 9u);
    char text[512] = "kept";
    EXPECT_EQ(inet_host_get_start_url(text, sizeof(text)), 2);
    EXPECT_STREQ(text, "kept");
    EXPECT_EQ(inet_host_locate(10, "piece.l6r", 1, text, sizeof(text)), 0);
    FileSpec* found = nullptr;
    EXPECT_EQ(inet_host_locate_file(nullptr, &found, 1), 0);
}

struct TrustCase {
    const char* name;
    bool untrusted, noTrust;
    int trust;
};

TEST_F(LinkTest, TrustWordAsTheHostLeftIt) {
    // The last row sets untrusted as well, which alone would give 1 as in the row before; the 0
    // shows that a word the host never writes reads as 0.
    const TrustCase cases[] = {
        {"trusting host", false, false, 0},
        {"untrusted host", true, false, 1},
        {"host that never writes it", true, true, 0},
    };
    for (const TrustCase& c : cases) {
        SCOPED_TRACE(c.name);
        HostConfig cfg = config();
        cfg.untrusted = c.untrusted;
        cfg.faults.noTrust = c.noTrust;
        HWND host = start_host(cfg);
        std::string cmd = fmt("-PARENT %u", host);
        ASSERT_EQ(inet_connect_host(cmd.data()), 0);
        EXPECT_EQ(inet_get_trust_mode(), c.trust);
        EXPECT_EQ(inet_host_wants_own_window(), 1);
        inet_disconnect_host();
        // The answer falls back to the unhosted 1 even when the host had given 0.
        EXPECT_EQ(inet_get_trust_mode(), 1);
        EXPECT_EQ(reap(), 0);
        inet_register_class();
    }
}

TEST_F(LinkTest, RequestsThroughTheChannel) {
    HostConfig cfg = config();
    HWND host = start_host(cfg);
    std::string cmd = fmt("-PARENT %u", host);
    ASSERT_EQ(inet_connect_host(cmd.data()), 0);
    char url[512] = "";
    EXPECT_EQ(inet_get_piece_location(url, sizeof(url)), 0);
    EXPECT_EQ(std::string(url), cfg.startUrl);
    uint32_t h = 0;
    EXPECT_EQ(inet_host_open_file(url, &h), 0);
    char buf[8] = "";
    int32_t n = -1;
    // The file holds 5 bytes and the buffer 8: a short read still succeeds, and n carries the real
    // count.
    EXPECT_EQ(inet_host_read_file(h, buf, 8, &n), 0);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(std::string(buf, 5), "PIECE");
    int32_t pos = -1;
    // Seek kind 3 is refused and pos keeps its -1. Offset 1 with kind 0 then gives 1 although five
    // bytes were already read, so it counts from the start of the file.
    EXPECT_EQ(inet_host_seek_file(h, 0, 3, &pos), 1);
    EXPECT_EQ(pos, -1);
    EXPECT_EQ(inet_host_seek_file(h, 1, 0, &pos), 0);
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(inet_host_close_file(h), 0);
    EXPECT_EQ(inet_host_close_file(h), 1);
    // make_files puts secret.txt right beside the served folder, so the refusal is for leaving
    // that folder, not for a missing file.
    EXPECT_EQ(inet_host_open_file("../secret.txt", &h), 1);
    char browser[304];
    EXPECT_EQ(inet_get_browser_info(0, browser), 0);
    EXPECT_STREQ(browser, "l6host");
    EXPECT_EQ(inet_report_mode_flags(0x2000), 0);
    EXPECT_EQ(inet_host_go_to_page("http://example.invalid/", "_self"), 0);

    FileSpec* spec = nullptr;
    ASSERT_EQ(fsp_new_from_path("/nowhere/inner.txt", &spec), 0);
    FileSpec* found = nullptr;
    EXPECT_EQ(inet_host_locate_file(spec, &found, 1), 0);   // only sub/inner.txt exists
    fsp_release(spec);
    // The folder /nowhere plays no part in the match: small.txt is found in the served folder by
    // its name. Each spec handed back in found is released here by the caller.
    ASSERT_EQ(fsp_new_from_path("/nowhere/small.txt", &spec), 0);
    ASSERT_EQ(inet_host_locate_file(spec, &found, 0), 1);
    char name[64];
    fsp_get_name(found, name, sizeof(name));
    EXPECT_STREQ(name, "small.txt");
    fsp_release(found);
    found = nullptr;
    ASSERT_EQ(inet_host_locate_url(spec, &found, 1), 1);
    fsp_release(found);
    fsp_release(spec);
}

TEST_F(LinkTest, AHostThatClosesLeavesTheRunWithoutHost) {
    HostConfig cfg = config();
    // The connect itself does not use up the count, as the host is still alive after it; the first
    // request does. Later requests give 1, not the 2 of a run that never had a host.
    cfg.faults.closeAfter = 1;
    HWND host = start_host(cfg);
    std::string cmd = fmt("-PARENT %u", host);
    ASSERT_EQ(inet_connect_host(cmd.data()), 0);
    EXPECT_EQ(inet_host_alive(), 1);
    uint32_t h = 0;
    EXPECT_EQ(inet_host_open_file("small.txt", &h), 1);
    EXPECT_EQ(inet_host_alive(), 0);
    EXPECT_EQ(inet_host_open_file("small.txt", &h), 1);
}

// bits is a mask of accepted schemes, and match is 1 when the scheme of text is among them.
struct SchemeCase {
    const char* text;
    uint32_t bits;
    int match;
};

TEST(InetSchemes, SchemeTable) {
    // The masks show single bits: javascript fails with 7 but passes with 15, so its bit is 8;
    // rtsp fails with 7 but passes with 19 = 16 + 2 + 1, so its bit is 16. Upper and lower case
    // are alike, and a scheme without the two slashes, as in "http:relative/path", does not match.
    const SchemeCase cases[] = {
        {"HTTP://example.com/a", INET_SCHEME_HTTP, 1},
        {"https://example.com/a", INET_SCHEME_HTTP, 0},
        {"https://example.com/a", INET_SCHEME_HTTPS, 1},
        {"javascript:alert(1)", INET_SCHEME_JAVASCRIPT, 1},
        {"javascript:alert(1)", 7, 0},
        {"javascript:alert(1)", 15, 1},
        {"C:\\COURSE\\INTRO.L6R", 7, 0},
        {"file:///tmp/x.l6r", 7, 1},
        {"File://host/x", INET_SCHEME_FILE, 1},
        {"rtsp://media.example/s", 19, 1},
        {"rtsp://media.example/s", 7, 0},
        {"ftp://example.com/a", 0x1F, 0},
        {"http:relative/path", 0x1F, 0},
        {"/just/a/path", 0x1F, 0},
        {"http://example.com?q", INET_SCHEME_HTTP, 0},
        {"", 0x1F, 0},
    };
    for (const SchemeCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(inet_url_scheme_matches(c.text, c.bits), c.match);
    }
    EXPECT_EQ(inet_url_scheme_matches(nullptr, 0x1F), 0);
}

}  // namespace
}  // namespace ht
