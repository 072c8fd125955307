// Update regions: rectangles a plug-in reports join the bound display
// object's draw or erase list, cut to the presentation and read as signed
// 16-bit coordinates; every report sets the changed-area flag, bound or not.
#include "gfxfix.h"
#include "plugin/vurgn.h"
#include "present/dobj.h"
#include "present/scr.h"

namespace urgn_test_t {

using namespace gfxfix;

class VeaUpdateRegion : public GfxEnv {
protected:
    pf::HWND window = 0;
    IVeaUpdateRegion* region = nullptr;

    void SetUp() override {
        GfxEnv::SetUp();
        pf::WNDCLASS wc;
        wc.lpfnWndProc = pf::DefWindowProc;
        wc.lpszClassName = "RegionLike";
        pf::RegisterClass(&wc);
        window = pf::CreateWindowEx(0, "RegionLike", "r", pf::WS_POPUP | pf::WS_VISIBLE, 0, 0, 100, 80, 0, 0, 0,
                                    nullptr);
        ASSERT_NE(window, 0u);
        scr_set_window(window);
        region = make<IVeaUpdateRegion>(VEA_CLSID_UPDATE_REGION, VEA_IID_UPDATE_REGION);
        ASSERT_NE(region, nullptr);
        vurgn_clear_changed();
    }
    void TearDown() override {
        release(region);
        scr_shutdown();
        rl_free_pool();
        GfxEnv::TearDown();
    }

    // A display object of the presentation list at the level; its id.
    uint32_t add_object(uint16_t level) {
        if (!scr_list()->block) dml_init(scr_list());
        uint8_t r[DOBJ_HEADER_SIZE] = {};
        dobj_init_record(r, DOBJ_HEADER_SIZE, DOBJ_HANDLER_DEFAULT, level, Rect{0, 0, 50, 50});
        return dml_append_copy(scr_list(), r);
    }
    void bind(uint32_t id) {
        void* p = nullptr;
        const VeaGuid iid = VEA_IID_UPDATE_REGION_SETUP;
        ASSERT_EQ(region->vt->QueryInterface(region, &iid, &p), VEA_OK);
        auto* s = static_cast<IVeaUpdateRegionSetup*>(p);
        EXPECT_EQ(s->vt->Bind(s, id), VEA_OK);
        release(s);
    }
    // The bounds of the object's list at the offset; false when empty.
    bool list_bounds(uint32_t id, int offset, Rect* out) {
        uint8_t* base = dml_lock(scr_list());
        uint8_t* r = base ? dml_find(scr_list(), id) : nullptr;
        const bool any = r && rl_bounds(mem_get_u16(r + offset), out);
        if (base) dml_unlock(scr_list());
        return any;
    }
};

TEST_F(VeaUpdateRegion, CoordinatesAreTheLowHalvesOfTheWordsAsSigned16Bits) {
    const uint32_t id = add_object(DOBJ_LEVEL2);
    bind(id);
    // top, left, bottom, right
    const int32_t words[4] = {0x00010005, static_cast<int32_t>(0x7FFF0003), 0x0002001E, 0x00000028};
    EXPECT_EQ(region->vt->MarkDrawn(region, words), VEA_OK);
    Rect r{};
    ASSERT_TRUE(list_bounds(id, DOBJ_OFF_DRAW, &r));
    EXPECT_EQ(r.top, 5);
    EXPECT_EQ(r.left, 3);
    EXPECT_EQ(r.bottom, 30);
    EXPECT_EQ(r.right, 40);
    EXPECT_TRUE(vurgn_changed());
    EXPECT_TRUE(scr_repaint_pending());
}

TEST_F(VeaUpdateRegion, RectanglesAreCutToThePresentation) {
    const uint32_t id = add_object(DOBJ_LEVEL8);
    bind(id);
    // A negative low half and one past the window: cut to 0..100 x 0..80.
    const int32_t words[4] = {static_cast<int32_t>(0x0000FFF6), 0x00000010, 0x000000C8, 0x00000190};
    EXPECT_EQ(region->vt->Invalidate(region, words), VEA_OK);
    Rect r{};
    ASSERT_TRUE(list_bounds(id, DOBJ_OFF_DRAW, &r)) << "a level-8 object redraws";
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.left, 16);
    EXPECT_EQ(r.bottom, 80);
    EXPECT_EQ(r.right, 100);
    // Outside the presentation altogether: nothing joins, the flag is set.
    vurgn_clear_changed();
    const int32_t away[4] = {500, 500, 600, 600};
    const uint32_t other = add_object(DOBJ_LEVEL2);
    bind(other);
    EXPECT_EQ(region->vt->Invalidate(region, away), VEA_OK);
    EXPECT_FALSE(list_bounds(other, DOBJ_OFF_ERASE, &r));
    EXPECT_TRUE(vurgn_changed());
}

TEST_F(VeaUpdateRegion, InvalidateOfALowerLevelObjectJoinsItsEraseList) {
    const uint32_t id = add_object(DOBJ_LEVEL2);
    bind(id);
    const int32_t words[4] = {1, 2, 11, 12};
    EXPECT_EQ(region->vt->Invalidate(region, words), VEA_OK);
    Rect r{};
    EXPECT_FALSE(list_bounds(id, DOBJ_OFF_DRAW, &r));
    ASSERT_TRUE(list_bounds(id, DOBJ_OFF_ERASE, &r));
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.bottom, 11);
}

TEST_F(VeaUpdateRegion, UnboundItChangesNoObjectYetSetsTheFlag) {
    const uint32_t id = add_object(DOBJ_LEVEL8);
    const int32_t words[4] = {1, 2, 11, 12};
    for (auto slot : {region->vt->Invalidate, region->vt->MarkDrawn}) {
        vurgn_clear_changed();
        EXPECT_EQ(slot(region, words), VEA_OK);
        EXPECT_TRUE(vurgn_changed());
    }
    Rect r{};
    EXPECT_FALSE(list_bounds(id, DOBJ_OFF_DRAW, &r));
    EXPECT_FALSE(list_bounds(id, DOBJ_OFF_ERASE, &r));
    // Bound to an object that has gone: nothing either.
    bind(id + 1000);
    EXPECT_EQ(region->vt->MarkDrawn(region, words), VEA_OK);
    EXPECT_EQ(region->vt->MarkDrawn(region, nullptr), VEA_E_INVALID_ARG);
}

}  // namespace urgn_test_t
