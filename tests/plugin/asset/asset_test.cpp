// The asset wrapper and the asset type registry: bounds, modifiers, stored
// properties, properties and functions, and which registrations give
// types.
#include "assetfix.h"

namespace asset_test_t {

using namespace assettest;

using AssetWrapperTest = AssetWorld;

// The asset counts in its boundscalls property how often it is asked for its bounds, so the
// wrapper's cache can be seen from outside. The count is compared with a starting value, not with
// 0, because making the node may already have asked.
TEST_F(AssetWrapperTest, BoundsBecomeARectAndAreAskedOnceUntilForgotten) {
    AssetNode* n = node(kTest);
    ASSERT_NE(n, nullptr);
    AssetWrapper* w = &n->base;
    const int32_t before = get_int(w, "boundscalls");
    AssetRect r{};
    ASSERT_EQ(xasset_get_bounds(w, &r), VEA_OK);
    // The asset answers {top 10, left 20, bottom 110, right 220}.
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.top, 10);
    EXPECT_EQ(r.right, 220);
    EXPECT_EQ(r.bottom, 110);
    ASSERT_EQ(xasset_get_bounds(w, &r), VEA_OK);
    // Two calls cost one question: the second is answered from the rectangle the wrapper keeps.
    // After xasset_forget_bounds the next call has to ask again, hence before + 2 below.
    EXPECT_EQ(get_int(w, "boundscalls"), before + 1);
    xasset_forget_bounds(w);
    ASSERT_EQ(xasset_get_bounds(w, &r), VEA_OK);
    EXPECT_EQ(get_int(w, "boundscalls"), before + 2);
}

// The answer is a sum of weights, so Ctrl with Alt gives 10 + 4 = 14 and all three give 10 + 4 + 1
// = 15. A snapshot taken at the same moment must carry the same sum.
TEST_F(AssetWrapperTest, ModifierKeysWeighControlTenShiftOneAltFour) {
    struct Case {
        bool ctrl, alt, shift;
        int32_t want;
    };
    const Case cases[] = {{false, false, false, 0}, {true, true, false, 14}, {false, false, true, 1},
                          {true, false, false, 10}, {true, true, true, 15},  {false, true, false, 4}};
    for (const Case& c : cases) {
        modifiers(c.ctrl, c.alt, c.shift);
        EXPECT_EQ(xasset_modifier_keys(), c.want) << c.ctrl << c.alt << c.shift;
        VeaSpriteEvent e;
        xasset_build_snapshot(&e, 7);
        EXPECT_EQ(e.modifiers, c.want);
        EXPECT_EQ(e.kind, 7);
        EXPECT_EQ(e.context, nullptr) << "only event 0 carries a context";
        // Each snapshot built is also finished, within the same turn of the loop.
        xasset_snapshot_done(&e);
    }
    // The held keys are input state outside this test's variables, so they are let go at the end.
    modifiers(false, false, false);
}

TEST_F(AssetWrapperTest, PropertiesAndFunctionsTakeAndGiveRuntimeValues) {
    AssetWrapper* w = &node(kTest)->base;
    EXPECT_EQ(get_int(w, "color"), 0x3366CC);
    ASSERT_EQ(set_int(w, "color", 0x112233), VEA_OK);
    EXPECT_EQ(get_int(w, "color"), 0x112233);
    ScriptValue v;
    EXPECT_EQ(xasset_get_prop(w, symbol("nothing"), &v), SF_VEA_NO_PROPERTY);
    ev_value_free(&v);
    ScriptValue three;
    // The argument 3 is answered with 3 and the call without arguments with 4: the asset keeps the
    // number between calls, and a missing argument counts as 1.
    ev_value_set_int(3, &three);
    ASSERT_EQ(xasset_call(w, symbol("bump"), 1, &three, &v), VEA_OK);
    EXPECT_EQ(ev_get_int(&v), 3);
    ev_value_free(&v);
    ASSERT_EQ(xasset_call(w, symbol("bump"), 0, nullptr, &v), VEA_OK);
    EXPECT_EQ(ev_get_int(&v), 4);
    ev_value_free(&v);
    // A failed call answers integer 0.
    EXPECT_EQ(xasset_call(w, symbol("nothing"), 0, nullptr, &v), SF_VEA_NO_PROPERTY);
    EXPECT_EQ(ev_type(&v), EV_INT);
    EXPECT_EQ(ev_get_int(&v), 0);
    // The changes are marked for saving.
    EXPECT_TRUE(xasset_get_state(w) & XASSET_PROPS_CHANGED);
}

TEST_F(AssetWrapperTest, StoredPropertiesOver65498BytesAreRefused) {
    AssetWrapper* w = &node(kTest)->base;
    // One byte above the limit of 65498. The propsize property sets how many bytes the asset hands
    // over for saving.
    ASSERT_EQ(set_int(w, "propsize", 65499), VEA_OK);
    EXPECT_EQ(xasset_props_to_attr(w, id(kTest)), VEA_E_DATA_TOO_LARGE);
    // The size is checked before the attribute is touched, so a refused save costs nothing already
    // stored.
    EXPECT_EQ(nd_get_attr_size_bytes(id(kTest), XASSET_ATTR_PROPS), 8) << "the earlier save stays";
    ASSERT_EQ(set_int(w, "propsize", 4000), VEA_OK);
    EXPECT_EQ(xasset_props_to_attr(w, id(kTest)), VEA_OK);
    EXPECT_EQ(nd_get_attr_size_bytes(id(kTest), XASSET_ATTR_PROPS), 4000);
}

TEST_F(AssetWrapperTest, PropertiesGoThroughTheIconAttributeAndBack) {
    AssetWrapper* w = &node(kTest)->base;
    ASSERT_EQ(set_int(w, "color", 0x0000FF), VEA_OK);
    ASSERT_EQ(set_int(w, "count", 9), VEA_OK);
    ASSERT_EQ(xasset_save_props_if_changed(w), VEA_OK);
    EXPECT_FALSE(xasset_get_state(w) & XASSET_PROPS_CHANGED);
    // A different colour is set after the save, so that getting 0x0000FF back proves the value was
    // read from the attribute and not left in the asset.
    ASSERT_EQ(set_int(w, "color", 1), VEA_OK);
    ASSERT_EQ(xasset_props_from_attr(w, id(kTest)), VEA_OK);
    EXPECT_EQ(get_int(w, "color"), 0x0000FF);
    EXPECT_EQ(get_int(w, "count"), 9);
}

TEST_F(AssetWrapperTest, AnEmptyBlockLoadsNothingAndAnyBlockIsConsumed) {
    AssetWrapper* w = &node(kTest)->base;
    const int32_t blocks = mem_live_blocks();
    EXPECT_EQ(xasset_props_from_block(w, 0, 0), VEA_OK);
    // A block too short for the asset: its error, and the block is gone.
    const uint8_t bytes[3] = {1, 2, 3};
    // The callee takes over the block and frees it even when it returns an error, so the caller
    // must not free it as well. The count of live blocks shows that.
    EXPECT_EQ(xasset_props_from_block(w, mem_alloc_copy(bytes, 3), 3), VEA_E_DAMAGED);
    EXPECT_EQ(mem_live_blocks(), blocks);
}

TEST_F(AssetWrapperTest, ActorsJoinTheListAndLeaveIt) {
    AssetWrapper* w = &node(kTest)->base;
    IVeaActor* a = nullptr;
    IVeaActor* b = nullptr;
    ASSERT_EQ(xasset_new_actor(w, &a), VEA_OK);
    ASSERT_EQ(xasset_new_actor(w, &b), VEA_OK);
    ASSERT_NE(w->actors, nullptr);
    EXPECT_EQ(w->actors->actor, b) << "the newest first";
    EXPECT_EQ(xasset_notify_actors(w, 16, 0), VEA_OK);
    // Actor a stands behind b, so this takes an entry out from behind the head of the list. The
    // second release only looks the pointer up and answers 1.
    EXPECT_EQ(xasset_release_actor(w, a), VEA_OK);
    EXPECT_EQ(xasset_release_actor(w, a), 1) << "no longer listed";
    EXPECT_EQ(xasset_release_actor(w, b), VEA_OK);
    EXPECT_EQ(w->actors, nullptr);
    // The cast relies on base being the first member of AssetNode. Every actor holds its node, so
    // with both gone the count is back to 0.
    EXPECT_EQ(reinterpret_cast<AssetNode*>(w)->holds, 0);
}

using AssetTypes = AssetWorld;

// The registrations of the test Plux by class (their last byte).
std::map<int, VeaDict*> registrations() {
    // Static because the callback captures nothing and can reach the map only this way. It is
    // cleared on each call, and the caller gets a copy.
    static std::map<int, VeaDict*> regs;
    regs.clear();
    VeaPluxManager* m = vea_get_plux_manager();
    m->vt->EnumRegistrations(
        m,
        [](VeaDict* reg, const VeaGuid* cls, const VeaGuid* iid, void*) -> int32_t {
            const VeaGuid asset = VEA_IID_ASSET;
            if (cls && veak_guid_equal(iid, &asset) && cls->data1 == 0x7E1A0031u) regs[cls->data4[7]] = reg;
            return 0;
        },
        nullptr);
    return regs;
}

// Tells which of several registrations of one name won, as their name and actor type may be equal.
int class_of(const AssetTypeEntry& e) {
    VeaGuid cls{};
    plux_get_guid(e.registration, "ClassID", &cls);
    return cls.data4[7];
}

TEST_F(AssetTypes, TheFirstRegistrationOfANameWinsAndActorTypeZeroAddsNone) {
    std::map<int, VeaDict*> regs = registrations();
    ASSERT_EQ(regs.size(), 4u);
    const VeaGuid asset = VEA_IID_ASSET;
    // Both orders are tried, so that the winner is shown to depend on coming first and not on the
    // class number.
    for (const auto& order : std::vector<std::pair<int, int>>{{1, 4}, {4, 1}}) {
        xasstreg_free();
        xasstreg_add(nullptr, regs[order.first], &asset);
        xasstreg_add(nullptr, regs[order.second], &asset);
        xasstreg_add(nullptr, regs[5], &asset);
        ASSERT_EQ(xasstreg_count(), 1);
        AssetTypeEntry e;
        ASSERT_TRUE(xasstreg_find_actor_type(symbol("TestSprite"), &e));
        EXPECT_EQ(e.actor_type, 1);
        EXPECT_EQ(class_of(e), order.first);
        EXPECT_FALSE(xasstreg_find(symbol("QuietSprite"), nullptr));
    }
    SfAssetType t;
    // Entries are numbered from 1, so 0 and 2 find nothing in a list of one. The entry is the one
    // left by the last round, {4, 1}, hence the 4 in the last byte of its class.
    ASSERT_EQ(xasstreg_get_at(1, &t), 1);
    EXPECT_EQ(t.symbol, symbol("TestSprite"));
    EXPECT_EQ(t.actor_type, 1);
    EXPECT_EQ(mem_get_u32(t.class_id), 0x7E1A0031u);
    EXPECT_EQ(t.class_id[15], 4);
    EXPECT_EQ(xasstreg_get_at(2, &t), 0);
    EXPECT_EQ(xasstreg_get_at(0, &t), 0);
}

}  // namespace asset_test_t
