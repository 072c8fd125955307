// The net component Plux tp_net, found in this suite's own Plux folder by
// the Vea host of a run world, fetches "file:" URLs through the download
// and its cache; the wait runs on the virtual clock, so a component that
// never answers costs no real time.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/backend/backend.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/clock.h"
#include "platform/sys/path.h"
#include "platform/sys/profile.h"
#include "platform/ui/dlg.h"
#include "platform/ui/uihook.h"
#include "platform/win/win.h"
#include "playback/mplay.h"
#include "plugin/lminet.h"
#include "plugin/veahost.h"
#include "shell/ini.h"
#include "shell/intl.h"
#include "shell/mem.h"
#include "shell/str.h"
#include "shell/wnd.h"
#include "store/rm.h"
#include "testkit/runworld.h"

namespace plux_test_t {

// Every test here gets its own temporary folder, configuration file, headless screen and started
// plug-in host. The tests then call lminet_download with a URL and check what it hands back: the
// return code, the cancelled flag, the memory block, the name and the size. The elapsed time is
// read from the virtual clock, which starts at this value in milliseconds. The derived fixture
// registers the media provider before the shared set-up starts the host, and clears it only after
// the shared tear-down has stopped it.
constexpr uint32_t kStart = 1000000;

class UrlDownloadPlux : public ::testing::Test {
protected:
    // Both are filled in SetUp; ini_ lies inside dir_, so removing dir_ at the end takes the
    // configuration file along with everything put_file wrote.
    std::string dir_, ini_;

    void SetUp() override {
        // mkdtemp replaces the X letters in place, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/l6netXXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ::setenv("L6_RUNTIME_DIR", (dir_ + "/rt").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
        // Runs after both variables are set, and again in TearDown after they are unset, so that
        // no path worked out under one environment is carried into the other.
        pf::sys_path_reset();
        ini_init();
        ini_ = dir_ + "/l6.ini";
        std::ofstream(ini_) << "[intl]\n";
        pf::profile_set_file(ini_);
        intl_init();
        str_init(0, 7);
        mem_init_budget();
        pf::win_reset();
        pf::ui_reset();
        pf::gdi_reset();
        pf::backend_install(pf::backend_create_headless(320, 240));
        ASSERT_EQ(wnd_registry_init(), 1);
        // The clock is switched before the host starts, so host start-up and every later wait are
        // on virtual time; TearDown goes back to real time only after the host has stopped.
        pf::clock_use_virtual(kStart);
        tk::tk_world_up();
        ASSERT_EQ(vea_start_host(), 0);
        ASSERT_EQ(lminet_cache_open(), 1);
    }
    void TearDown() override {
        lminet_cache_close();
        vea_stop_host();
        tk::tk_world_down();
        pf::clock_use_real();
        wnd_registry_free();
        pf::win_reset();
        pf::ui_reset();
        pf::gdi_reset();
        pf::profile_set_file("");
        ini_close();
        for (const char* v : {"L6_RUNTIME_DIR", "XDG_CONFIG_HOME"}) ::unsetenv(v);
        pf::sys_path_reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Byte i is (i * 31 + 7) & 0xFF, giving 7, 38, 69 and so on. As 31 is odd, each run of 256
    // bytes holds every value once, zero included, so contents must be compared by length and not
    // as C strings. The temporary stream closes at the end of its statement, so the file is
    // complete on return.
    std::string put_file(const std::string& name, size_t size) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + 7) & 0xFF);
        std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
        return bytes;
    }
};

TEST_F(UrlDownloadPlux, TheHostFindsTheNetComponentInItsPluxFolder) {
    const VeaGuid net = VEA_CLSID_NET;
    uint8_t id[16];
    // The identifier's stored form: its words little-endian.
    for (int i = 0; i < 4; ++i) id[i] = static_cast<uint8_t>(net.data1 >> (8 * i));
    // The low byte goes first, so a data2 of 0x1234 is stored as 34 12. data4 is already a byte
    // array and is copied unchanged below.
    id[4] = static_cast<uint8_t>(net.data2), id[5] = static_cast<uint8_t>(net.data2 >> 8);
    id[6] = static_cast<uint8_t>(net.data3), id[7] = static_cast<uint8_t>(net.data3 >> 8);
    std::memcpy(id + 8, net.data4, 8);
    char file[260] = "";
    ASSERT_EQ(vea_plux_file_of_type(id, file, sizeof file), 0);
    EXPECT_NE(std::string(file).find("tp_net.p32"), std::string::npos) << file;
}

TEST_F(UrlDownloadPlux, AFileUrlIsFetchedInPiecesAndCached) {
    const std::string bytes = put_file("clip.bin", 10000);
    const std::string url = "file://" + dir_ + "/clip.bin";
    MemHandle block = 0;
    char name[64] = "";
    int32_t size = 0;
    // Starts at -1 so that the 0 expected below proves the call wrote the flag.
    int cancelled = -1;
    ASSERT_EQ(lminet_download(url.c_str(), 0, &block, name, sizeof name, &size, &cancelled), LMINET_OK);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(size, 10000);
    EXPECT_STREQ(name, "clip.bin");
    ASSERT_NE(block, 0u);
    // The explicit length matters because the pattern contains zero bytes, at which a plain C
    // string would end.
    EXPECT_EQ(std::string(static_cast<const char*>(mem_lock(block)), static_cast<size_t>(size)), bytes);
    mem_unlock(block);

    // The entry is given the block after its lock was released, and this test does not free the
    // block itself, unlike the provider test below, which keeps its block and frees it.
    DownloadEntry* entry = lminet_download_init(url.c_str(), nullptr, block, size);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(lminet_cache_download(lminet_cache(), entry), 0);
    DownloadEntry* found = nullptr;
    ASSERT_EQ(lminet_find_cached_download(lminet_cache(), url.c_str(), &found), 0);
    // The pointers are compared, so the lookup by URL must return the very entry that was added
    // and not an equal copy.
    EXPECT_EQ(found, entry);
    const uint32_t object = lminet_entry_object(found);
    EXPECT_EQ(rm_get_object_size(object, 1), 10000);
    MemHandle cached = rm_load_object(object);
    ASSERT_NE(cached, 0u);
    EXPECT_EQ(std::memcmp(mem_lock(cached), bytes.data(), bytes.size()), 0);
    // Undone in reverse order: first the memory lock, then the hold that loading put on the
    // object.
    mem_unlock(cached);
    rm_unlock_object(object, 0);

    // A probe of the same file answers once the first piece came.
    int32_t probe_size = -1;
    // Null for the block pointer makes this a probe. The size starts at -1, so the 0 below was
    // written by the call.
    EXPECT_EQ(lminet_download(url.c_str(), 0, nullptr, nullptr, 0, &probe_size, &cancelled), LMINET_OK);
    EXPECT_EQ(probe_size, 0);
}

TEST_F(UrlDownloadPlux, SilenceEndsAfterThirtySecondsAndOtherUrlsFailAtOnce) {
    // The bounds are inclusive virtual milliseconds. The silent URL may overrun its 30000 by at
    // most 1000, while 0 and 0 demand that the clock does not move at all.
    struct Case {
        const char* url;
        int cancelled;
        uint32_t waited_at_least;
        uint32_t waited_at_most;
    } cases[] = {
        {"test-silent:anything", 1, 30000, 31000},
        {"http://example.com/a.wav", 0, 0, 0},
        {"file:///no/such/file/here.bin", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const uint32_t before = pf::GetTickCount();
        MemHandle block = 0;
        int32_t size = -1;
        int cancelled = -1;
        EXPECT_EQ(lminet_download(c.url, 0, &block, nullptr, 0, &size, &cancelled), LMINET_FAILED);
        EXPECT_EQ(cancelled, c.cancelled);
        EXPECT_EQ(block, 0u);
        // Unsigned subtraction gives the right span even if the tick count wraps between the two
        // readings.
        const uint32_t waited = pf::GetTickCount() - before;
        EXPECT_GE(waited, c.waited_at_least);
        EXPECT_LE(waited, c.waited_at_most);
    }
}

// With the player's media provider registered too, the Plux's net class
// still wins: the silent test URL waits out the Plux's silence, which the
// provider's own transport (no host channel here) would refuse at once.
class UrlDownloadPluxBesideProvider : public UrlDownloadPlux {
protected:
    void SetUp() override {
        // Must come before the shared SetUp, which starts the host; otherwise the provider would
        // not yet be registered when the host comes up.
        ASSERT_EQ(mplay_start(), 1);
        UrlDownloadPlux::SetUp();
    }
    void TearDown() override {
        UrlDownloadPlux::TearDown();
        vea_clear_builtin_providers();
    }
};

TEST_F(UrlDownloadPluxBesideProvider, AnInstalledNetClassReplacesTheProvidersTransport) {
    const uint32_t before = pf::GetTickCount();
    MemHandle block = 0;
    int32_t size = -1;
    int cancelled = -1;
    EXPECT_EQ(lminet_download("test-silent:anything", 0, &block, nullptr, 0, &size, &cancelled), LMINET_FAILED);
    EXPECT_EQ(cancelled, 1);
    EXPECT_GE(pf::GetTickCount() - before, 30000u);
    // A real fetch after the timed-out one shows that the net component still serves requests once
    // a download has been given up.
    const std::string bytes = put_file("clip.bin", 3000);
    const std::string url = "file://" + dir_ + "/clip.bin";
    ASSERT_EQ(lminet_download(url.c_str(), 0, &block, nullptr, 0, &size, &cancelled), LMINET_OK);
    EXPECT_EQ(std::string(static_cast<const char*>(mem_lock(block)), static_cast<size_t>(size)), bytes);
    mem_unlock(block);
    mem_free(block);
}

}  // namespace plux_test_t
