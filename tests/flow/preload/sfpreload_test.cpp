// Preload, NetPreload and Unload over testkit pieces, with doubles for the
// graphics, media and asset owners that charge, refuse and record.
#include <algorithm>

#include "flow/sfpreload.h"
#include "script/evsf.h"
#include "script/sfsvc.h"
#include "tests/store/nodedb/nd_fixture.h"

namespace l6test {
namespace {

constexpr int kPreload = 31074, kUnload = 31180, kNetPreload = 31195;

// What the doubles did, and how much a graphic costs.
struct Owners {
    int64_t graphic_size = 1000;
    int prefetch_answer = 0;
    int asset_answer = 0;
    int xmo_preloads = 0;
    std::vector<uint32_t> drawn;        // graphic objects loaded
    std::vector<int> draw_flags;
    std::vector<NodeId> prefetched;
    std::vector<NodeId> media;          // imported-media preloads
    std::vector<NodeId> movies;         // external movies preloaded
    std::vector<NodeId> sprites;
    std::vector<uint32_t> dropped;      // cache_drop_key
    std::vector<NodeId> media_unloaded;
    NodeId playing = 0;
    int flushes = 0, idle_drops = 0, xmo_unload_alls = 0, polls = 0;
};
Owners& own() {
    static Owners o;
    return o;
}

int draw_double(uint32_t object, int64_t* allowance, int flags, NodeId) {
    if (own().graphic_size > *allowance) return 4;
    *allowance -= own().graphic_size;
    own().drawn.push_back(object);
    own().draw_flags.push_back(flags);
    return 0;
}
int prefetch_double(NodeId icon) {
    own().prefetched.push_back(icon);
    return own().prefetch_answer;
}
int media_double(NodeId icon, int) {
    own().media.push_back(icon);
    return 0;
}
int xmo_double(NodeId icon) {
    own().movies.push_back(icon);
    return 1;
}
int asset_double(NodeId icon, int64_t*) {
    own().sprites.push_back(icon);
    return own().asset_answer;
}

SfServices doubles() {
    SfServices s;
    s.pig_draw_graphic = draw_double;
    s.pig_prefetch_graphic = prefetch_double;
    s.media_imported_preload_icon = media_double;
    s.xmo_preload = xmo_double;
    s.ixasset_preload_icon = asset_double;
    s.cache_drop_key = [](uint32_t object) { own().dropped.push_back(object); };
    s.cache_flush = [] { return ++own().flushes; };
    s.ixasset_drop_idle = [] { ++own().idle_drops; };
    s.xmo_unload_all = [] { ++own().xmo_unload_alls; };
    s.media_imported_unload_icon = [](NodeId icon) { own().media_unloaded.push_back(icon); };
    s.exsound_get_playing_icon = [] { return own().playing; };
    s.exsound_poll = [] { ++own().polls; };
    return s;
}

int32_t call(int id, std::vector<int32_t> args) {
    std::vector<ScriptValue> argv(args.size());
    for (size_t i = 0; i < args.size(); ++i) ev_value_set_int(args[i], &argv[i]);
    ScriptValue r;
    ev_value_clear(&r);
    evsf_call(0, id, static_cast<int>(argv.size()), argv.data(), &r);
    return ev_get_int(&r);
}

// The sample tree with a graphic on every Display and the Interaction,
// and two spare objects.
tk::IconTree graphic_tree() {
    tk::IconTree t = sample_tree();
    t.find(8)->type_part[4] = 0x40;
    t.find(12)->type_part = {0, 0, 0, 0, 0x41, 0};
    t.find(13)->type_part = {0, 0, 0, 0, 0x42, 0};
    for (uint32_t n : {500u, 501u}) {
        tk::StoreObject o;
        o.number = n;
        o.data.assign(64, 7);
        t.extra.push_back(o);
    }
    return t;
}

class SfPreload : public NodeDbTest {
protected:
    void SetUp() override {
        NodeDbTest::SetUp();
        ASSERT_EQ(evsf_init_table(), 1);
        sfpreload_install();
        own() = Owners{};
        SfServices s = doubles();
        evsf_set_services(&s);
    }
    void TearDown() override {
        evsf_set_services(nullptr);
        evsf_free_table();
        NodeDbTest::TearDown();
    }
    int32_t preload(uint16_t number, std::vector<int32_t> more = {}) {
        more.insert(more.begin(), static_cast<int32_t>(id(number)));
        return call(kPreload, more);
    }
};

// The sample tree through its root Map: the Map and every icon inside it
// (Interaction responses and Framework pages included), not the loose one.
TEST_F(SfPreload, MapCountsItselfAndItsIcons) {
    tk::IconTree t = graphic_tree();
    ASSERT_EQ(open_tree(t), 0);
    EXPECT_EQ(preload(1), 13);
    EXPECT_EQ(own().drawn, (std::vector<uint32_t>{(1u << 16) | 0x22, (1u << 16) | 0x40, (1u << 16) | 0x41,
                                                  (1u << 16) | 0x42}));
    EXPECT_EQ(own().polls, 13);
    EXPECT_EQ(own().media, (std::vector<NodeId>{id(300)}));
}

TEST_F(SfPreload, TinyBudgetIsNegative) {
    tk::IconTree t = graphic_tree();
    ASSERT_EQ(open_tree(t), 0);
    ASSERT_EQ(preload(1), 13);   // every chunk is loaded now
    own() = Owners{};
    mem_budget = rm_get_memory_used() - rmlru_get_cached_size() + 65536 + 1500;   // room for one graphic
    int32_t n = preload(1);
    EXPECT_LT(n, 0);
    EXPECT_EQ(own().drawn.size(), 1u);
    EXPECT_EQ(n, -2);   // the Map, then the first Display; the second graphic does not fit
}

// Named directly, an Interaction loads only itself; a Framework its
// lists 3 and 4 and not its pages.
TEST_F(SfPreload, TopLevelDoesNotDescend) {
    tk::IconTree t = graphic_tree();
    ASSERT_EQ(open_tree(t), 0);
    EXPECT_EQ(preload(8), 1);
    EXPECT_EQ(own().drawn.size(), 1u);
    EXPECT_EQ(preload(16), 1);
    EXPECT_EQ(preload(11), 3);
    EXPECT_EQ(own().drawn.size(), 1u);   // no page drawn
    EXPECT_EQ(preload(7, {0}), 1);
    EXPECT_EQ(own().draw_flags, (std::vector<int>{3, 1}));   // flag 1 prepares, 0 only loads
    EXPECT_EQ(preload(999), 0);
}

TEST_F(SfPreload, MovieWithExternalMovieAndSprite) {
    tk::IconTree t;
    t.add(1, kMap);
    t.add(2, kMovie, 1, 2, "Ext").attrs = {{33, [](TkBytes& d) { d.u32(1); }}};
    t.add(3, kMovie, 1, 2, "Own");
    t.add(4, kSprite, 1, 2, "Sprite");
    ASSERT_EQ(open_tree(t), 0);
    EXPECT_EQ(preload(1), 4);
    EXPECT_EQ(own().movies, (std::vector<NodeId>{id(2)}));
    EXPECT_EQ(own().media, (std::vector<NodeId>{id(3)}));
    EXPECT_EQ(own().sprites, (std::vector<NodeId>{id(4)}));
    own().asset_answer = 8;   // the asset runs out of memory
    EXPECT_EQ(preload(1), -3);
    own() = Owners{};
    EXPECT_EQ(call(kNetPreload, {static_cast<int32_t>(id(1))}), 4);
    EXPECT_TRUE(own().movies.empty());
    EXPECT_TRUE(own().sprites.empty());
}

TEST_F(SfPreload, NetPreloadFetchesAndARefusalFails) {
    tk::IconTree t = graphic_tree();
    ASSERT_EQ(open_tree(t), 0);
    EXPECT_EQ(call(kNetPreload, {static_cast<int32_t>(id(1))}), 13);
    EXPECT_EQ(own().prefetched.size(), 4u);
    EXPECT_TRUE(own().drawn.empty());
    own().prefetch_answer = 4;
    EXPECT_EQ(call(kNetPreload, {static_cast<int32_t>(id(1))}), -1);
}

// Links that loop: a sibling chain back to its start, a Map whose child is
// the root.  The walk handles each icon once and ends.
TEST_F(SfPreload, LoopingTreeEnds) {
    tk::IconTree t = graphic_tree();
    t.find(300)->next = 7;
    t.find(10)->first_child = 1;
    t.find(17)->next = 16;
    ASSERT_EQ(open_tree(t), 0);
    EXPECT_EQ(preload(1), 13);
    EXPECT_EQ(call(kUnload, {static_cast<int32_t>(id(1))}), 0);
}

// A Framework whose type part names its first page before the page is
// added: the pages still form one list, and the walk counts each once.
TEST_F(SfPreload, FrameworkPageNamedAheadStartsItsList) {
    tk::IconTree t;
    t.add(1, 6);
    t.add(2, 12, 1).type_part = {3, 0, 0, 0};
    t.add(3, 6, 2, 3);
    t.add(4, 6, 2, 3);
    EXPECT_EQ(t.find(3)->next, 4);
    EXPECT_EQ(t.find(4)->next, 0);
    ASSERT_EQ(open_tree(t), 0);
    EXPECT_EQ(preload(1), 4);
}

// Unload(-1) frees unused objects and keeps those still in use.
TEST_F(SfPreload, UnloadAllKeepsObjectsWithUsers) {
    tk::IconTree t = graphic_tree();
    ASSERT_EQ(open_tree(t), 0);
    uint32_t held = (1u << 16) | 500, unused = (1u << 16) | 501;
    ASSERT_TRUE(rm_load_object(held));
    ASSERT_TRUE(rm_load_object(unused));
    rm_unlock_object(unused, 1);
    EXPECT_EQ(call(kUnload, {-1}), 0);
    EXPECT_GE(rm_get_users(held), 1);
    EXPECT_EQ(rm_get_users(unused), -1);
    EXPECT_EQ(own().flushes, 1);
    EXPECT_EQ(own().idle_drops, 1);
    EXPECT_EQ(own().xmo_unload_alls, 1);
    rm_unlock_object(held, 1);
}

// Unload of an icon drops its graphics' cache entries and releases sounds
// that are not playing.
TEST_F(SfPreload, UnloadIconReleasesByType) {
    tk::IconTree t = graphic_tree();
    ASSERT_EQ(open_tree(t), 0);
    EXPECT_EQ(preload(1), 13);
    EXPECT_EQ(call(kUnload, {static_cast<int32_t>(id(1))}), 0);
    EXPECT_EQ(own().dropped.size(), own().drawn.size());
    EXPECT_EQ(own().media_unloaded, (std::vector<NodeId>{id(300)}));
    own().playing = id(300);
    EXPECT_EQ(call(kUnload, {static_cast<int32_t>(id(300))}), 0);
    EXPECT_EQ(own().media_unloaded.size(), 1u);
}

}  // namespace
}  // namespace l6test
