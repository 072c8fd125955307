// Finding objects by key through the registry's index: every look-up gives
// the object a plain walk of the list from the bottom gives, through
// shows, erases, layer moves, purges and objects deleted in place.
#include <random>

#include "flow/exobjint.h"
#include "regfix.h"

namespace kerntest {
namespace {

// The lowest live object of the key, by walking the list (locked).
uint8_t* walk_find(NodeId icon, uint16_t sub) {
    for (uint8_t* r = dml_first(exobj_display_list()); r; r = dml_next(r))
        if (exobj_is_live(r) && exobj_icon_of(r) == icon && exobj_sub_of(r) == sub) return r;
    return nullptr;
}

class KeyIndex : public Registry {
protected:
    static constexpr uint16_t kSubs[] = {EXOBJ_SUB_MAIN, EXOBJ_SUB_BUTTON, EXOBJ_SUB_ENTRY};

    // Every key of icons 2-6 is found where the walk finds it, with the
    // lock left as the find promises.
    static void expect_finds_match(const std::string& after) {
        SCOPED_TRACE(after);
        for (uint16_t icon = 2; icon <= 6; ++icon)
            for (uint16_t sub : kSubs) {
                uint8_t* got = exobj_find(id(icon), sub);
                // A freed list has nothing to walk.
                uint8_t* want = dml_lock(list()) ? walk_find(id(icon), sub) : nullptr;
                if (list()->block) dml_unlock(list());
                EXPECT_EQ(got, want) << "icon " << icon << " sub " << sub;
                EXPECT_EQ(list()->lock, got ? 1 : 0);
                if (got) dml_unlock(list());
                EXPECT_EQ(exobj_exists(id(icon), sub), want ? 1 : 0);
            }
        EXPECT_EQ(list()->lock, 0);
    }

    // Live objects from the bottom up keep to their layers.
    static void expect_layers_in_order() {
        const std::vector<int> layers = stack(true);
        EXPECT_TRUE(std::is_sorted(layers.begin(), layers.end()));
    }
};

TEST_F(KeyIndex, FindsMatchAWalkThroughMixedChanges) {
    build();
    std::mt19937 random(65);
    const int32_t layers[] = {0, 3, 5, EXOBJ_LAYER_TOP};
    for (int step = 0; step < 400; ++step) {
        const auto icon = static_cast<uint16_t>(2 + random() % 5);
        const uint16_t sub = kSubs[random() % 3];
        const int32_t layer = layers[random() % 4];
        const unsigned op = random() % 10;
        std::string what;
        if (op < 4) {
            what = "show";
            make(icon, layer, 0, 0, {0, 0, 10, 10}, sub);
        } else if (op < 6) {
            what = "erase";
            exobj_erase(id(icon), sub);
        } else if (op < 8) {
            what = "layer move";
            exobj_set_layer(id(icon), sub, layer == EXOBJ_LAYER_TOP ? 7 : layer, static_cast<int>(random() % 3));
        } else if (op < 9) {
            what = "purge";
            dobj_purge_deleted(list(), random() % 2);
        } else {
            what = "erase to layer";
            exobj_erase_to_layer(layer == EXOBJ_LAYER_TOP ? 4 : layer);
        }
        expect_finds_match("step " + std::to_string(step) + " " + what);
        expect_layers_in_order();
        if (HasFatalFailure()) return;
    }
}

// Two live records of one key (a layer move stands there between copying
// the record and deleting the old one): the lower is found, and once it is
// deleted in place the one above it.
TEST_F(KeyIndex, TheLowerOfTwoLiveRecordsIsFoundThenTheOneAbove) {
    build();
    make(2, 0);
    make(3, 0);
    uint8_t* r = exobj_find(id(2), 0);
    ASSERT_NE(r, nullptr);
    std::vector<uint8_t> copy(r, r + dml_rec_length(r));
    const uint32_t lower = dml_rec_id(r);
    dml_unlock(list());
    const uint32_t upper = dml_append_copy(list(), copy.data());
    ASSERT_NE(upper, 0u);
    struct Case {
        const char* what;
        uint32_t deleted;   // 0: none
        uint32_t found;     // 0: none
    };
    const Case cases[] = {{"both live", 0, lower}, {"the lower deleted", lower, upper}, {"both deleted", upper, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.deleted) {
            ASSERT_NE(dml_lock(list()), nullptr);
            uint8_t* d = dml_find(list(), c.deleted);
            dobj_set_flags(d, static_cast<uint16_t>(dobj_flags(d) | DOBJ_DELETED));
            dml_unlock(list());
        }
        uint8_t* got = exobj_find(id(2), 0);
        EXPECT_EQ(got ? dml_rec_id(got) : 0u, c.found);
        if (got) dml_unlock(list());
        expect_finds_match(c.what);
    }
}

// A key erased and shown again while the index is current finds the new
// object above the deleted one, before and after the purge.
TEST_F(KeyIndex, AKeyShownAgainFindsItsNewObject) {
    build();
    for (uint16_t icon = 2; icon <= 6; ++icon) make(icon, EXOBJ_LAYER_TOP);
    expect_finds_match("shown");
    exobj_erase(id(3), 0);
    expect_finds_match("erased");
    const uint32_t again = make(3, EXOBJ_LAYER_TOP);
    ASSERT_NE(again, 0u);
    uint8_t* r = exobj_find(id(3), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(dml_rec_id(r), again);
    dml_unlock(list());
    expect_finds_match("shown again");
    dobj_purge_deleted(list(), 1);
    expect_finds_match("purged");
    dml_free(list());
    expect_finds_match("list freed");
    make(3, 0);
    make(3, 0, 0, 0, {0, 0, 10, 10}, EXOBJ_SUB_ENTRY);
    expect_finds_match("a new list");
}

// Objects shown one after another, each on a layer of its own just below
// the top one: every key is still found where the walk finds it, and the
// index takes each new object in where it went without building itself
// again; objects shown on top after them are noted as before.
TEST_F(KeyIndex, ShowsBelowTheTopAreTakenInWithoutABuild) {
    build();
    const uint32_t top = make(2, 1000);
    ASSERT_NE(top, 0u);
    EXPECT_EQ(exobj_exists(id(2), 0), 1);
    const int builds = exobj_index_builds();
    std::vector<uint16_t> subs{0};   // the top object's key is icon 2's sub 0
    for (uint16_t k = 1; k <= 40; ++k) {
        const uint16_t icon = static_cast<uint16_t>(3 + k % 4);
        ASSERT_NE(make(icon, k < 30 ? k : 1000 + k, 0, 0, {0, 0, 10, 10}, k), 0u) << k;
        subs.push_back(k);
        for (uint16_t s : subs) {
            const uint16_t i = s ? static_cast<uint16_t>(3 + s % 4) : 2;
            uint8_t* got = exobj_find(id(i), s);
            ASSERT_NE(got, nullptr) << "show " << k << " key " << i << "/" << s;
            uint8_t* want = walk_find(id(i), s);
            EXPECT_EQ(got, want) << "show " << k << " key " << i << "/" << s;
            dml_unlock(list());
        }
    }
    EXPECT_EQ(exobj_index_builds(), builds);
    expect_finds_match("after the shows");
    expect_layers_in_order();
    // The first 29 went in below the top object, the rest above it.
    const std::vector<int> layers = stack(true);
    ASSERT_EQ(layers.size(), 41u);
    EXPECT_EQ(layers[28], 29);
    EXPECT_EQ(layers[29], 1000);
}

}  // namespace
}  // namespace kerntest
