// Opening URLs in the browser: xdg-open gets the URL as its one argument,
// and only http and https URLs reach it.  A fake xdg-open on PATH writes
// the arguments it was given, one per line, to a file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sys/spawn.h"
#include "plugin/veaurl.h"
#include "utilfix.h"

namespace openurl_test_t {

class OpenUrl : public hosttest::HostEnv {
protected:
    std::string bin_, log_, path_;
    void SetUp() override {
        HostEnv::SetUp();
        bin_ = dir_ + "/bin";
        log_ = dir_ + "/xdg-open.log";
        ASSERT_TRUE(std::filesystem::create_directories(bin_));
        {
            std::ofstream s(bin_ + "/xdg-open");
            s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << log_ << "'; done\n"
              << "printf '%s\\n' '-- end' >> '" << log_ << "'\n";
        }
        ASSERT_EQ(::chmod((bin_ + "/xdg-open").c_str(), 0755), 0);
        const char* old = std::getenv("PATH");
        path_ = old ? old : "";
        ::setenv("PATH", (bin_ + ":/usr/bin:/bin").c_str(), 1);
        // Opening pages is for runs that trust their host.
        inet_test_set_trust_mode(0);
    }
    void TearDown() override {
        wait_children();
        ::setenv("PATH", path_.c_str(), 1);
        HostEnv::TearDown();
    }
    // Until every started browser has ended (each writes and exits).
    static void wait_children() {
        while (pf::sys_spawn_running() > 0) pf::sys_spawn_reap();
    }
    // The arguments each started browser got, in order.
    std::vector<std::vector<std::string>> runs() {
        wait_children();
        std::vector<std::vector<std::string>> out(1);
        std::ifstream f(log_);
        for (std::string line; std::getline(f, line);) {
            if (line == "-- end") out.emplace_back();
            else out.back().push_back(line);
        }
        out.pop_back();
        return out;
    }
};

TEST_F(OpenUrl, TheUrlIsOneArgumentWhateverItHolds) {
    auto* open = host<IVeaOpenUrl>(VEA_IID_OPEN_URL);
    const std::string urls[] = {"https://example.com/a b \"c\" 'd' $(touch x) ; ls",
                                "HTTP://example.com/?q=1&r=-x",
                                "http://example.com/" + std::string(VEAURL_MAX - 19, 'p')};
    for (const std::string& url : urls) {
        EXPECT_EQ(open->vt->Open(open, url.c_str()), VEA_OK) << url;
        wait_children();   // one at a time, so the log keeps their order
    }
    const auto seen = runs();
    ASSERT_EQ(seen.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(seen[i], std::vector<std::string>{urls[i]});
    EXPECT_EQ(urls[2].size(), static_cast<size_t>(VEAURL_MAX));
    release(open);
}

TEST_F(OpenUrl, OtherSchemesOptionsAndLongUrlsAreRefused) {
    auto* open = host<IVeaOpenUrl>(VEA_IID_OPEN_URL);
    const std::string refused[] = {"file:///etc/passwd",
                                   "-x",
                                   "--help http://example.com/",
                                   "javascript:alert(1)",
                                   "/usr/bin/xterm",
                                   "httpx://example.com/",
                                   "",
                                   "https://example.com/" + std::string(VEAURL_MAX - 19, 'p')};
    for (const std::string& url : refused) EXPECT_EQ(open->vt->Open(open, url.c_str()), VEA_E_INVALID_ARG) << url;
    EXPECT_EQ(open->vt->Open(open, nullptr), VEA_E_INVALID_ARG);
    EXPECT_EQ(refused[7].size(), static_cast<size_t>(VEAURL_MAX) + 1);
    EXPECT_TRUE(runs().empty()) << "a refused URL started the browser";
    release(open);
}

TEST_F(OpenUrl, AnUntrustedRunOpensNothing) {
    inet_test_set_trust_mode(1);
    EXPECT_EQ(veaurl_open("https://example.com/"), VEA_E_INVALID_ARG);
    EXPECT_TRUE(runs().empty());
}

TEST_F(OpenUrl, WithoutXdgOpenThereIsNoBrowser) {
    const std::string empty = dir_ + "/nothing";
    ASSERT_TRUE(std::filesystem::create_directories(empty));
    ::setenv("PATH", empty.c_str(), 1);
    EXPECT_EQ(veaurl_open("https://example.com/"), VEA_E_NOT_READY);
    EXPECT_EQ(pf::sys_spawn_running(), 0);
}

}  // namespace openurl_test_t
