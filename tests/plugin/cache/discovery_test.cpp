// The folder walk that finds candidate Plux: depth, links, an early stop,
// and the Plux name test.
#include <unistd.h>

#include "tests/plugin/cache/cachefix.h"

namespace {

using Lines = std::vector<std::string>;

// Passed through the walk's data pointer: base is the prefix cut from each path, and paths keeps
// the order of the callbacks. A negative stop_after lets the walk run to its end.
struct Found {
    std::string base;
    Lines paths;
    int stop_after = -1;
};

VeaResult record(const char* path, uint32_t low, uint32_t high, int32_t type, void* data) {
    auto* f = static_cast<Found*>(data);
    EXPECT_EQ(type, 0);
    // The two time words may not both be zero, which also holds for the broken link further down.
    EXPECT_NE(low | high, 0u);
    std::string p(path);
    // A path that does not start with base is kept whole; the shortcut test relies on this to see
    // a target outside the walked folder.
    f->paths.push_back(p.compare(0, f->base.size(), f->base) == 0 ? p.substr(f->base.size()) : p);
    // The path is stored before this check, so stop_after 0 stops at the first path with that path
    // recorded, and 1 stops at the second.
    if (f->stop_after >= 0 && static_cast<int>(f->paths.size()) > f->stop_after) return VEA_E_NOT_FOUND;
    return VEA_OK;
}

class PluxDiscoveryWalk : public ::testing::Test {
protected:
    std::string root;
    void SetUp() override { root = l6test::tt_make_temp("pluxwalk"); }
    void TearDown() override { l6test::tt_remove_tree(root); }

    Lines walk(const std::string& rel, int32_t depth, int stop_after = -1, VeaResult expect = VEA_OK) {
        // The closing backslash belongs to the prefix, so the stripped paths start with a name and
        // not with a separator.
        Found f{cachetest::win(root + "/" + rel) + "\\", {}, stop_after};
        EXPECT_EQ(veak_scan_folder_tree(f.base.c_str(), depth, record, &f), expect);
        return f.paths;
    }
};

TEST_F(PluxDiscoveryWalk, DepthCountsFolderLevels) {
    std::string rel = "top";
    l6test::tt_make_file(root, rel + "/f0", "x");
    std::string inner = "";
    for (int level = 1; level <= 6; ++level) {
        inner += "d" + std::to_string(level) + "\\";
        // The expected paths use backslashes while the files are made with slashes: at level 2
        // inner is "d1\d2\" and the file made is top/d1/d2/f2.
        std::string host = inner;
        for (char& c : host)
            if (c == '\\') c = '/';
        l6test::tt_make_file(root, rel + "/" + host + "f" + std::to_string(level), "x");
    }
    EXPECT_EQ(walk(rel, 0), (Lines{"f0"}));
    // Depth 5 reaches f0 to f5, six files; d6 is not entered.
    Lines five = walk(rel, 5);
    EXPECT_EQ(five.size(), 6u);
    EXPECT_EQ(five.front(), "d1\\d2\\d3\\d4\\d5\\f5");   // listed before the files beside d6
    Lines six = walk(rel, 6);
    // An ASSERT, because front() on an empty vector is undefined.
    ASSERT_EQ(six.size(), 7u);
    EXPECT_EQ(six.front(), "d1\\d2\\d3\\d4\\d5\\d6\\f6");
}

TEST_F(PluxDiscoveryWalk, LinksAreFollowedAndABrokenOneIsItself) {
    l6test::tt_make_file(root, "elsewhere/inside.p32", "x");
    l6test::tt_make_file(root, "top/a.p32", "x");
    ASSERT_EQ(::symlink((root + "/elsewhere").c_str(), (root + "/top/linked").c_str()), 0);
    ASSERT_EQ(::symlink((root + "/missing").c_str(), (root + "/top/broken").c_str()), 0);
    l6test::tt_make_file(root, "top/plain.lnk", "an ordinary file");
    // A link to a folder is walked as a subfolder, one level down.
    EXPECT_EQ(walk("top", 1), (Lines{"a.p32", "broken", "linked\\inside.p32", "plain.lnk"}));
    // At depth 0 the linked folder vanishes from the list; it is not reported as a file in its own
    // right.
    EXPECT_EQ(walk("top", 0), (Lines{"a.p32", "broken", "plain.lnk"}));
}

TEST_F(PluxDiscoveryWalk, ALinkNamedLnkStandsForItsTarget) {
    l6test::tt_make_file(root, "elsewhere/t.p32", "x");
    l6test::tt_make_file(root, "top/keep", "x");
    ASSERT_EQ(::symlink((root + "/elsewhere/t.p32").c_str(), (root + "/top/t.lnk").c_str()), 0);
    Lines got = walk("top", 0);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "keep");
    // The link's own name, t.lnk, appears nowhere; the full target path is given instead.
    EXPECT_EQ(got[1], cachetest::win(root + "/elsewhere/t.p32"));
    char target[VEAK_PATH_MAX];
    int32_t folder = 1;
    uint32_t time[2] = {};
    // An ordinary file is no shortcut: the call fails, and it still has to end target at its first
    // byte, since the array starts uninitialised.
    EXPECT_LT(veak_resolve_shortcut(cachetest::win(root + "/top/keep").c_str(), target, &folder, time), 0);
    EXPECT_EQ(target[0], 0);
}

TEST_F(PluxDiscoveryWalk, ANonZeroAnswerStopsTheWalkAtOnce) {
    for (const char* n : {"a", "b", "c"}) l6test::tt_make_file(root, std::string("top/sub/") + n, "x");
    l6test::tt_make_file(root, "top/z", "x");
    Found f{cachetest::win(root + "/top") + "\\", {}, 0};
    EXPECT_EQ(veak_scan_folder_tree(f.base.c_str(), 5, record, &f), VEA_E_NOT_FOUND);
    // Subfolders come first, so b, c and z would have followed; none of them may be reported after
    // the refusal.
    EXPECT_EQ(f.paths, (Lines{"sub\\a"}));
    // f still refuses its first path, so VEA_OK here also shows that a null folder reports
    // nothing.
    EXPECT_EQ(veak_scan_folder_tree(nullptr, 5, record, &f), VEA_OK);
}

TEST(PluxDiscoveryNames, PluxNamesEndInDotP32) {
    // The ending is matched without regard to case and needs its dot; nothing has to stand before
    // it, so ".p32" alone counts.
    const struct {
        const char* name;
        bool plux;
    } cases[] = {{"x.p32", true},  {"x.P32", true},  {"x.p32x", false}, {".p32", true}, {".P32", true},
                 {"p32", false},   {"a.p3", false},  {"x.lnk", false},  {"", false},    {"Z:\\a\\b.p32", true},
                 {"x.pp32", false}, {"x_p32", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(plux_is_plux_name(c.name), c.plux) << c.name;
        // Starts at -1 so that a count of 0 must have been written by the call.
        int32_t count = -1;
        EXPECT_EQ(plux_count_in_file(nullptr, c.name, 0, &count), VEA_OK);
        EXPECT_EQ(count, c.plux ? 1 : 0) << c.name;
    }
    char path[VEAK_PATH_MAX] = "Z:\\a";
    veak_add_backslash(path);
    EXPECT_STREQ(path, "Z:\\a\\");
    // A path that already ends in a backslash stays as it is.
    veak_add_backslash(path);
    EXPECT_STREQ(path, "Z:\\a\\");
}

}  // namespace
