// The plug-in media store: nodes per icon, their set-up, the purge list
// with holds and unsaved changes, sizes, the memory budget, and where the
// media data comes from.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "assetfix.h"
#include "script/exvars.h"
#include "store/rm.h"

namespace store_test_t {

using namespace assettest;

// These numbers pick the icons that extend() builds. For the stored pair they also give the
// content objects, kDiskObject plus the icon number, so 8 and 9 lead to objects 68 and 69.
constexpr uint16_t kExternal = 6, kExternalEmpty = 7, kStoredA = 8, kStoredB = 9;

// The scratch folder is made before the base class sets up and removed after it has torn down, so
// it exists for as long as the asset world does. Tests write pattern files there and point an
// external icon at them with name_file().
class MediaStore : public AssetWorld {
protected:
    std::string dir_;

    void SetUp() override {
        // mkdtemp writes the folder's real name over the six X characters, so this has to be a
        // writable array and cannot be a pointer to a literal.
        char tmpl[] = "/tmp/l6assetXXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        AssetWorld::SetUp();
    }
    void TearDown() override {
        AssetWorld::TearDown();
        // With an error code passed in, remove_all reports failure without throwing, so a folder
        // that cannot be removed does not fail the test.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    void extend(tk::IconTree& t) override {
        // Two icons that keep their media outside the piece.
        for (uint16_t n : {kExternal, kExternalEmpty}) sprite(t, n, "TestSprite").attrs.push_back(tk::tk_attr_bytes(73, {0}));
        // An object on disk that the budget test loads, and two icons
        // initialised before, whose data the piece holds.
        graphic(t, kDiskObject, std::vector<uint8_t>(64, 7));
        for (uint16_t n : {kStoredA, kStoredB}) {
            tk::TreeIcon& s = sprite(t, n, "TestSprite");
            const uint16_t content = static_cast<uint16_t>(kDiskObject + n);
            // The fifth byte carries the content object's number, 68 or 69. It holds one byte, so
            // the numbers must stay below 256.
            s.type_part = {0, 0, 0, 0, static_cast<uint8_t>(content), 0, 0, 0x80};
            // Little-endian saved properties: 44 33 22 00 reads back as color 0x223344 and 03 00
            // 00 00 as count 3, which AnInitialisedIconLoadsItsDataFromThePiece checks.
            s.attrs.push_back(tk::tk_attr_bytes(XASSET_ATTR_PROPS, {0x44, 0x33, 0x22, 0, 3, 0, 0, 0}));
            // The media is five 32-bit words, 20 bytes. Setting the first byte of each word is
            // enough because the values fit in a byte; 40 at index 2 comes back as the bottom
            // bound and 60 at index 3 as the right one.
            std::vector<uint8_t> media(20, 0);
            const uint8_t words[5] = {0, 0, 40, 60, 4};
            for (int i = 0; i < 5; ++i) media[static_cast<size_t>(4 * i)] = words[i];
            graphic(t, content, media);
        }
    }
    static constexpr uint32_t kDiskObject = 60;
    // The icon's external file named by its stored file text.
    static void name_file(uint16_t icon, const std::string& text) {
        ScriptValue v;
        ev_value_set_text(&v, text.c_str());
        exvar_store_value(id(icon), 8438, &v);
        ev_value_free(&v);
    }
    // Writes each word as four bytes, so five words give a 20-byte file, the same size as the
    // media built in extend(). The stream closes when the function returns, so the file is
    // complete before a caller loads it.
    std::string pattern_file(const std::vector<int32_t>& words) {
        const std::string host = dir_ + "/pattern.bin";
        std::ofstream out(host, std::ios::binary);
        for (int32_t w : words) {
            uint8_t b[4];
            mem_put_u32(b, static_cast<uint32_t>(w));
            out.write(reinterpret_cast<const char*>(b), 4);
        }
        return "Z:" + host;
    }
    static AssetRect bounds(AssetNode* n) {
        AssetRect r{};
        // The remembered bounds are dropped first; otherwise a test that reloads media could be
        // given the rectangle of the media before it.
        xasset_forget_bounds(&n->base);
        // The check is an EXPECT because an ASSERT cannot be used in a function that returns a
        // value. The rectangle starts as zeros for the case where the call fails without filling
        // it.
        EXPECT_EQ(xasset_get_bounds(&n->base, &r), VEA_OK);
        return r;
    }
};

TEST_F(MediaStore, OneNodePerIconMadeOnceAndInitialisedOnce) {
    AssetNode* a = node(kTest);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(node(kTest), a);
    EXPECT_EQ(ixasset_find_node(id(kTest)), a);
    // Looking up an icon does not make its node: kTestB has none yet, and the count on the next
    // line is still 1.
    EXPECT_EQ(ixasset_find_node(id(kTestB)), nullptr);
    EXPECT_EQ(ixasset_count(), 1);
    // Positions count from 1, so the single node is at 1.
    EXPECT_EQ(ixasset_node_at(1), a);
    EXPECT_EQ(ixasset_find_by_asset(a->base.asset), a);
    EXPECT_EQ(ixasset_icon_of_asset(a->base.asset), id(kTest));
    // The first initialisation saved both kinds of data and said so.
    EXPECT_EQ(nd_get_prop(id(kTest), IXASSET_PROP_INITIALISED), 1u);
    EXPECT_EQ(nd_get_attr_size_bytes(id(kTest), XASSET_ATTR_PROPS), 8);
    const uint32_t content = ixasset_content_object(id(kTest));
    ASSERT_NE(content, 0u);
    EXPECT_EQ(rm_get_object_size(content, 0), 20);
    EXPECT_EQ(xasset_get_state(&a->base), 0u);
    // A node made again after the store is emptied loads what was saved.
    ASSERT_EQ(set_int(&a->base, "count", 6), VEA_OK);
    ASSERT_EQ(xasset_save_props_if_changed(&a->base), VEA_OK);
    ixasset_clear_store();
    EXPECT_EQ(ixasset_count(), 0);
    EXPECT_EQ(get_int(&node(kTest)->base, "count"), 6);
}

TEST_F(MediaStore, IconsWithoutARegisteredTypeLeaveNoNode) {
    struct Case {
        uint16_t icon;
        VeaResult want;
    };
    for (const Case& c : {Case{kUnknown, VEA_E_TYPE_UNKNOWN}, Case{kNoType, VEA_E_NOT_READY}}) {
        // The pointer starts as a non-null dummy, so the null check below proves that the failing
        // call cleared it.
        AssetNode* n = reinterpret_cast<AssetNode*>(1);
        EXPECT_EQ(ixasset_get_node(id(c.icon), 0, &n), c.want) << c.icon;
        EXPECT_EQ(n, nullptr);
        EXPECT_EQ(ixasset_count(), 0);
    }
}

TEST_F(MediaStore, AHeldNodeIsNeverPurgedAndItsLastReleaseMakesItTheNewest) {
    AssetNode* a = node(kTest);
    AssetNode* b = node(kTestB);
    ASSERT_TRUE(a->listed && b->listed);
    a->base.ops->hold(&a->base);
    EXPECT_FALSE(a->listed);
    // INT32_MAX asks for everything that can go, so a survives because it is held and not because
    // enough was freed.
    ixasset_purge(INT32_MAX);
    EXPECT_EQ(a->base.media_loaded, 1u) << "held";
    EXPECT_EQ(b->base.media_loaded, 0u);
    // b is loaded again before a is released. That makes a's release the later event, and a the
    // newer of the two on the list.
    ASSERT_EQ(xasset_ensure_media(&b->base), VEA_OK);
    a->base.ops->release_hold(&a->base);
    EXPECT_TRUE(a->listed);
    // Purging goes by whole nodes: a request for one byte drops the oldest node's media and stops
    // there.
    ixasset_purge(1);
    EXPECT_EQ(b->base.media_loaded, 0u) << "the older one goes first";
    EXPECT_EQ(a->base.media_loaded, 1u);
}

TEST_F(MediaStore, AChangedNodeIsNotPurgedBeforeItsChangeIsSaved) {
    AssetNode* a = node(kTest);
    // Marking the media as changed takes the node off the purge list, and the save further down
    // puts it back.
    ASSERT_EQ(set_int(&a->base, "changed", XASSET_MEDIA_CHANGED), VEA_OK);
    EXPECT_FALSE(a->listed);
    ixasset_purge(INT32_MAX);
    EXPECT_EQ(a->base.media_loaded, 1u);
    ASSERT_EQ(xasset_save_media_if_changed(&a->base), VEA_OK);
    EXPECT_TRUE(a->listed);
    EXPECT_EQ(ixasset_purge(INT32_MAX), 20);
    EXPECT_EQ(a->base.media_loaded, 0u);
}

TEST_F(MediaStore, TheOldestTouchedIsPurgedFirst) {
    AssetNode* a = node(kTest);
    AssetNode* b = node(kTestB);
    // b was made after a and would be the newest. This read reverses the order, so b has to go
    // first below.
    get_int(&a->base, "color");   // a touch: a is now the newest
    EXPECT_EQ(ixasset_oldest_touch(), b->touched);
    // Two loaded nodes of 20 bytes each. Each purge(1) that follows reports the 20 bytes it really
    // freed, not the single byte asked for.
    EXPECT_EQ(ixasset_purgeable_size(), 40);
    EXPECT_EQ(ixasset_purge(1), 20);
    EXPECT_EQ(b->base.media_loaded, 0u);
    EXPECT_EQ(a->base.media_loaded, 1u);
    EXPECT_EQ(ixasset_purge(1), 20);
    EXPECT_EQ(ixasset_oldest_touch(), 0xFFFFFFFFu) << "nothing purgeable is left";
}

TEST_F(MediaStore, AnInitialisedIconLoadsItsDataFromThePiece) {
    AssetNode* n = node(kStoredA);
    EXPECT_EQ(get_int(&n->base, "color"), 0x223344);
    EXPECT_EQ(get_int(&n->base, "count"), 3);
    EXPECT_EQ(n->base.media_loaded, 0u) << "media waits until it is needed";
    ASSERT_EQ(xasset_ensure_media(&n->base), VEA_OK);
    EXPECT_EQ(bounds(n).right, 60);
    EXPECT_EQ(bounds(n).bottom, 40);
}

TEST_F(MediaStore, TheMemoryBudgetPurgesTheOldestThroughTheStore) {
    AssetNode* a = node(kStoredA);
    AssetNode* b = node(kStoredB);
    ASSERT_EQ(xasset_ensure_media(&b->base), VEA_OK);
    ASSERT_EQ(xasset_ensure_media(&a->base), VEA_OK);
    rmlru_purge_all();
    // Two nodes that say they fill the budget between them: the store's
    // next load overdraws it by less than one node.
    const int32_t half = mem_budget / 2;
    // Each node claims half the budget, so together they fill it, and the 64-byte disk object
    // loaded below no longer fits. Dropping one node frees far more than that, so the other must
    // survive.
    for (AssetNode* n : {a, b}) {
        ASSERT_EQ(set_int(&n->base, "mediasize", half), VEA_OK);
        n->base.ops->recompute_size(&n->base);
    }
    // Reading from a makes b the oldest, whatever order the loop above left them in.
    get_int(&a->base, "color");
    EXPECT_EQ(ixasset_total_size(), 2 * int64_t{half});
    const uint32_t object = rm_make_id(OPEN_PIECE_SLOT, kDiskObject);
    MemHandle h = rm_load_object(object);
    ASSERT_NE(h, 0u) << rm_last_error();
    rm_unlock_object(object, 0);
    EXPECT_EQ(b->base.media_loaded, 0u);
    EXPECT_EQ(a->base.media_loaded, 1u);
    EXPECT_EQ(ixasset_total_size(), half);
}

TEST_F(MediaStore, ReportedSizesBelowZeroOrFailingCountAsZero) {
    AssetNode* a = node(kTest);
    struct Case {
        const char* knob;
        int32_t value;
        int64_t want;
    };
    // The rows run in order on one node and each knob keeps its value. A mediasize of 0 gives the
    // real 20 bytes again, and the two mediaerror rows rely on that 0 still being set: the error
    // counts as 0, and clearing it brings back 20.
    const Case cases[] = {{"mediasize", 1000, 1000}, {"mediasize", -1, 0},   {"mediasize", -70000, 0},
                          {"mediasize", 0, 20},      {"mediaerror", 1, 0},   {"mediaerror", 0, 20}};
    for (const Case& c : cases) {
        ASSERT_EQ(set_int(&a->base, c.knob, c.value), VEA_OK);
        a->base.ops->recompute_size(&a->base);
        EXPECT_EQ(ixasset_total_size(), c.want) << c.knob << " " << c.value;
    }
    xasset_free_media(&a->base);
    EXPECT_EQ(ixasset_total_size(), 0);
}

TEST_F(MediaStore, AnExternalFileIsReadThroughTheLocalFileClass) {
    AssetNode* n = node(kExternal);
    // The words are top, left, bottom and right, in the same order as the media in extend(), so 1,
    // 2, 51, 82 must give left 2, top 1, right 82 and bottom 51. The bounds do not check the fifth
    // word.
    name_file(kExternal, pattern_file({1, 2, 51, 82, 5}));
    char path[410];
    ixasset_external_path(id(kExternal), path, sizeof path);
    // The resolved path is fetched for this trace, which gtest prints with failures that follow in
    // the test.
    SCOPED_TRACE(path);
    ASSERT_EQ(xasset_reload_media(&n->base), VEA_OK);
    const AssetRect r = bounds(n);
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.top, 1);
    EXPECT_EQ(r.right, 82);
    EXPECT_EQ(r.bottom, 51);
    // A file that is not there is the file layer's answer.
    name_file(kExternal, "Z:" + dir_ + "/missing.bin");
    // The first file's media was loaded at this point, so the check below also shows that a failed
    // reload does not leave the old data marked as loaded.
    EXPECT_NE(xasset_reload_media(&n->base), VEA_OK);
    EXPECT_EQ(n->base.media_loaded, 0u);
}

TEST_F(MediaStore, AnEmptyExternalPathReadsFromThePiece) {
    AssetNode* n = node(kExternalEmpty);
    ASSERT_TRUE(nd_has_external_media(id(kExternalEmpty)));
    // The media is freed first so that media_loaded being 1 afterwards can only come from the
    // reload. No file is named for this icon, yet it still counts as having external media.
    xasset_free_media(&n->base);
    ASSERT_EQ(xasset_reload_media(&n->base), VEA_OK);
    EXPECT_EQ(n->base.media_loaded, 1u);
    EXPECT_EQ(bounds(n).right, 220);
}

TEST_F(MediaStore, UrlMediaFailsWhileNoDownloadOpenerIsInstalled) {
    AssetNode* n = node(kExternal);
    name_file(kExternal, "http://example.com/pattern.bin");
    // The icon is the one that loads from a local file above; here its text is a URL. The failure
    // does not fall back to data in the piece, as media_loaded stays 0.
    EXPECT_EQ(xasset_reload_media(&n->base), VEA_E_NOT_READY);
    EXPECT_EQ(n->base.media_loaded, 0u);
}

TEST_F(MediaStore, DropIdleKeepsNodesWithActors) {
    AssetNode* a = node(kTest);
    // This node has no actor, so it is the one that ixasset_drop_idle() removes.
    node(kTestB);
    IVeaActor* actor = nullptr;
    ASSERT_EQ(xasset_new_actor(&a->base, &actor), VEA_OK);
    ixasset_drop_idle();
    EXPECT_EQ(ixasset_count(), 1);
    EXPECT_EQ(ixasset_find_node(id(kTest)), a);
    // The actor is given back before the icon is unloaded, after which the store is empty.
    EXPECT_EQ(xasset_release_actor(&a->base, actor), VEA_OK);
    ixasset_unload_icon(id(kTest));
    EXPECT_EQ(ixasset_count(), 0);
}

TEST_F(MediaStore, PreloadChargesTheContentAndLoadsOnce) {
    AssetNode* a = node(kTest);
    // The media is freed so that the first preload has something to load and charge for.
    xasset_free_media(&a->base);
    int64_t allowance = 100;
    EXPECT_EQ(ixasset_preload_icon(id(kTest), &allowance), 0);
    EXPECT_EQ(a->base.media_loaded, 1u);
    // The allowance is lowered by the size of the content object, here from 100. The second call
    // finds the media loaded and must leave the remainder as it is.
    EXPECT_EQ(allowance, 100 - rm_get_object_size(ixasset_content_object(id(kTest)), 1));
    const int64_t left = allowance;
    EXPECT_EQ(ixasset_preload_icon(id(kTest), &allowance), 0);
    EXPECT_EQ(allowance, left) << "a loaded node is skipped";
}

}  // namespace store_test_t
