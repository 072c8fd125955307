// The cache file of fontconfig's answers: a file whose stamps still match
// answers in place of fontconfig; a stamped file whose time changed, and a
// damaged file of any kind, are never trusted, and the answers are found
// again and written anew.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/gdi/ft/facecache.h"
#include "platform/gdi/ft/facemap.h"

using namespace pf;

namespace {

constexpr int kCacheNotRead = 0, kCacheTrusted = 1, kCacheMissing = 2, kCacheDamaged = 3, kCacheStale = 4;   // fcache_test_state()

class FaceCache : public ::testing::Test {
protected:
    std::string dir, path, marker;

    void SetUp() override {
        char tmpl[] = "/tmp/l6facecacheXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        path = dir + "/faces.cache";
        marker = dir + "/fonts.conf";   // stands for a file fontconfig read
        std::ofstream(marker) << "<fontconfig/>";
        set_time(marker, 1000000000);
    }
    void TearDown() override {
        face_use_cache_file("");
        std::filesystem::remove_all(dir);
    }

    static void set_time(const std::string& file, time_t seconds) {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    }
    std::string bytes() const {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    void write_bytes(const std::string& b) const { std::ofstream(path, std::ios::binary | std::ios::trunc) << b; }

    // A cache that says "Nowhere Sans" is installed, stamped with the marker.
    void plant() {
        std::filesystem::remove(path);
        fcache_set_path(path);
        FcacheWriter w;
        w.u8(1);
        fcache_put("i:nowhere sans", w.bytes, {}, {marker});
    }
    // What a fresh start reads from the file.
    static std::string reread(const std::string& file, const std::string& key, int* state) {
        fcache_set_path(file);
        std::string answer;
        const bool found = fcache_get(key, &answer);
        *state = fcache_test_state();
        return found ? answer : std::string("(none)");
    }
};

TEST_F(FaceCache, AnAnswerComesBackWhileNothingChanged) {
    plant();
    int state = kCacheNotRead;
    EXPECT_EQ(reread(path, "i:nowhere sans", &state), std::string(1, '\1'));
    EXPECT_EQ(state, kCacheTrusted);
    EXPECT_EQ(reread(path, "i:somewhere else", &state), "(none)") << "never asked";
    EXPECT_EQ(reread(dir + "/absent.cache", "i:nowhere sans", &state), "(none)");
    EXPECT_EQ(state, kCacheMissing);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the user's own";
}

// The face lookup takes the kept answer without asking fontconfig (which
// knows no "Nowhere Sans"); once the marker's time changes the answer is
// fontconfig's again, and the file is written anew with it.
TEST_F(FaceCache, TheLookupTrustsAMatchingFileAndRebuildsAStaleOne) {
    plant();
    face_use_cache_file(path);
    EXPECT_TRUE(face_family_installed("Nowhere Sans")) << "the kept answer";
    EXPECT_EQ(fcache_test_state(), kCacheTrusted);

    set_time(marker, 1000000001);
    face_use_cache_file(path);
    EXPECT_FALSE(face_family_installed("Nowhere Sans")) << "fontconfig's own answer";
    EXPECT_EQ(fcache_test_state(), kCacheStale);
    int state = kCacheNotRead;
    EXPECT_EQ(reread(path, "i:nowhere sans", &state), std::string(1, '\0')) << "written anew";
    EXPECT_EQ(state, kCacheTrusted);

    // A deleted stamped file makes it stale too: the new file is stamped
    // with fontconfig's own folders and files, and the program.
    plant();
    std::filesystem::remove(marker);
    EXPECT_EQ(reread(path, "i:nowhere sans", &state), "(none)");
    EXPECT_EQ(state, kCacheStale);
}

// Whatever the damage -- cut short anywhere, any byte changed, grown, or
// not a cache at all -- the file is not trusted and reading it is safe.
TEST_F(FaceCache, ADamagedFileIsNeverTrusted) {
    plant();
    const std::string good = bytes();
    ASSERT_GT(good.size(), 40u);
    int state = kCacheNotRead;
    for (size_t n = 0; n < good.size(); ++n) {
        write_bytes(good.substr(0, n));
        EXPECT_EQ(reread(path, "i:nowhere sans", &state), "(none)") << "cut to " << n;
        EXPECT_NE(state, kCacheTrusted) << "cut to " << n;
    }
    for (size_t i = 0; i < good.size(); ++i) {
        std::string bad = good;
        bad[i] = static_cast<char>(bad[i] ^ 0x5A);
        write_bytes(bad);
        EXPECT_EQ(reread(path, "i:nowhere sans", &state), "(none)") << "byte " << i;
        EXPECT_NE(state, kCacheTrusted) << "byte " << i;
    }
    for (const std::string& bad : {good + "x", std::string("L6FC"), std::string(64, '\xFF')}) {
        write_bytes(bad);
        reread(path, "i:nowhere sans", &state);
        EXPECT_EQ(state, kCacheDamaged);
    }
}

// A count or length far past the end, with a checksum that matches, is
// damage too (the checksum is no guard against a file made that way).
TEST_F(FaceCache, ALengthPastTheEndIsDamageEvenUnderAGoodChecksum) {
    plant();
    std::string b = bytes();
    const size_t body = b.size() - 4;
    // The environment count follows "L6FC", the format and the version.
    for (int i = 0; i < 4; ++i) b[12 + i] = '\xFF';
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < body; ++i) h = (h ^ static_cast<uint8_t>(b[i])) * 16777619u;
    for (int i = 0; i < 4; ++i) b[body + i] = static_cast<char>(h >> (8 * i));
    write_bytes(b);
    int state = kCacheNotRead;
    EXPECT_EQ(reread(path, "i:nowhere sans", &state), "(none)");
    EXPECT_EQ(state, kCacheDamaged);
}

// A damaged file met by the lookup is replaced with a good one.
TEST_F(FaceCache, TheLookupRebuildsADamagedFile) {
    write_bytes("not a cache at all");
    face_use_cache_file(path);
    EXPECT_FALSE(face_family_installed("Nowhere Sans"));
    EXPECT_EQ(fcache_test_state(), kCacheDamaged);
    int state = kCacheNotRead;
    EXPECT_EQ(reread(path, "i:nowhere sans", &state), std::string(1, '\0'));
    EXPECT_EQ(state, kCacheTrusted);
}

// A real face's files come back the same from the file as from fontconfig.
TEST_F(FaceCache, AFaceResolvesAlikeFromTheFile) {
    LOGFONTA lf{};
    std::strcpy(lf.lfFaceName, "Arial");
    lf.lfWeight = FW_BOLD;
    face_use_cache_file(path);
    const std::vector<FaceFile> found = face_files(lf);
    ASSERT_FALSE(found.empty()) << "fontconfig finds no file for Arial (package fonts-liberation)";
    std::vector<FaceInfo> listed;
    const int faces = face_enum(nullptr, &listed);
    face_use_cache_file(path);
    const std::vector<FaceFile> kept = face_files(lf);
    EXPECT_EQ(fcache_test_state(), kCacheTrusted);
    ASSERT_EQ(kept.size(), found.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i].path, found[i].path) << i;
        EXPECT_EQ(kept[i].index, found[i].index) << i;
        EXPECT_EQ(kept[i].family, found[i].family) << i;
        EXPECT_EQ(kept[i].synth_bold, found[i].synth_bold) << i;
        EXPECT_EQ(kept[i].synth_italic, found[i].synth_italic) << i;
    }
    std::vector<FaceInfo> again;
    ASSERT_EQ(face_enum(nullptr, &again), faces);
    for (size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].name, listed[i].name) << i;
        EXPECT_EQ(again[i].charset, listed[i].charset) << i;
        EXPECT_EQ(again[i].pitch_family, listed[i].pitch_family) << i;
    }
}

}  // namespace
