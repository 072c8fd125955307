// Showing an icon's display: numbers by flag and transition, re-layering
// in place, display modes by layer and the screen-only option, the
// one-shot layer override, store errors, icons without a graphic, members
// built only from embedded records, and the Display executor in a run.
#include "dispfix.h"

namespace kerntest {
namespace {

constexpr uint32_t kSquare = 60, kMissing = 77, kShortOle = 61, kDamaged = 62;

class ShowIcon : public DisplayWorld {
protected:
    // Display 2 shows the square; 3 and 4 take their settings from the test.
    void build(DisplaySettings two, DisplaySettings three = {}, DisplaySettings four = {}) {
        tk::IconTree t = tree();
        graphic(t, kSquare, square());
        graphic(t, kDamaged, tk::PigBuilder({0, 0, 40, 40}).rect({0, 0, 40, 40}).variable(141, {1, 2, 3, 4}, 4000).bytes());
        graphic(t, kShortOle, tk::PigBuilder({0, 0, 40, 40}).ole({0, 0, 40, 40}, {1, 2, 3}).rect({0, 0, 40, 40}).bytes());
        display(t, 2, 1, two);
        display(t, 3, 1, three);
        display(t, 4, 1, four);
        start(t);
    }
};

TEST_F(ShowIcon, FlagsAgainstTheTransitionOfADisplayStillOnScreen) {
    struct Case {
        uint8_t transition;
        int flags;
        bool same_object, same_number;
        int32_t layer;   // after the second display, with the override 5
    };
    const Case cases[] = {
        {0, 6, true, false, 5},     // no transition: flag 2 dropped, re-layered in place
        {9, 6, false, false, 5},    // a transition: erased and shown anew
        {0, 1, true, true, 0},      // the number kept, the layer too
        {0, 0, true, false, 0},
        {9, 3, false, true, 5},     // a new object keeps the number; the override gives its layer
    };
    tk::IconTree t = tree();
    graphic(t, kSquare, square());
    uint16_t icon = 2;
    for (const Case& c : cases) display(t, icon++, 1, DisplaySettings{kSquare, c.transition});
    start(t);
    icon = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.transition) + " flags " + std::to_string(c.flags));
        const NodeId d = id(icon);
        const int first = exdisp_show_icon(d, 6);
        ASSERT_GT(first, 0);
        const uint32_t object = object_id(icon);
        // The kernel gives an entered icon the counter's value first.
        exdata_set_flags(d, static_cast<uint16_t>(first));
        exdisp_set_layer_override(d, 5);
        const int second = exdisp_show_icon(d, c.flags);
        EXPECT_EQ(object_id(icon) == object, c.same_object);
        EXPECT_EQ(second == first, c.same_number);
        EXPECT_EQ(seq_of(icon), second);
        EXPECT_EQ(layer_of(icon), c.layer);
        ++icon;
    }
}

TEST_F(ShowIcon, ModeByLayerAndScreenOnly) {
    struct Case {
        std::string layer;
        bool screen_only;
        uint16_t mode;
    };
    const Case cases[] = {
        {"0", false, DOBJ_LEVEL2}, {"-2", false, DOBJ_LEVEL2}, {"3", false, DOBJ_LEVEL4},
        {"3", true, DOBJ_LEVEL8},  {"0", true, DOBJ_LEVEL8},
    };
    tk::IconTree t = tree();
    graphic(t, kSquare, square());
    uint16_t icon = 2;
    for (const Case& c : cases)
        display(t, icon++, 1, DisplaySettings{kSquare, 0, c.screen_only, false, false, 0, c.layer});
    start(t);
    icon = 2;
    for (const Case& c : cases) {
        exdisp_show_icon(id(icon), 6);
        EXPECT_EQ(mode_of(icon), c.mode) << c.layer << (c.screen_only ? " screen-only" : "");
        ++icon;
    }
    EXPECT_EQ(layer_of(5), 3) << "screen-only keeps the layer";
}

TEST_F(ShowIcon, TheLayerOverrideIsForItsIconAndOneDisplayOnly) {
    build(DisplaySettings{kSquare, 0, false, false, false, 0, "1"}, DisplaySettings{kSquare, 0, false, false, false, 0, "2"});
    exdisp_set_layer_override(id(2), 7);
    exdisp_show_icon(id(3), 6);
    EXPECT_EQ(layer_of(3), 2) << "another icon's override does not apply";
    NodeId icon = 1;
    exdisp_get_layer_override(&icon, nullptr);
    EXPECT_EQ(icon, 0u) << "any display clears it";
    exdisp_show_icon(id(2), 6);
    EXPECT_EQ(layer_of(2), 1);
    exdisp_set_layer_override(id(2), 7);
    exdisp_show_icon(id(2), 6);
    EXPECT_EQ(layer_of(2), 7);
    EXPECT_EQ(mode_of(2), DOBJ_LEVEL4) << "message 77 gave the override's mode";
}

TEST_F(ShowIcon, ADamagedGraphicGivesAlert45AndNoNumberAMissingOneNothing) {
    ASSERT_TRUE(alerts_up());
    build(DisplaySettings{kDamaged}, DisplaySettings{kMissing});
    EXPECT_EQ(exdisp_show_icon(id(2), 6), 0);
    EXPECT_FALSE(exobj_exists(id(2), 0));
    ASSERT_EQ(pf::ui_shown().size(), 1u);
    EXPECT_EQ(exdisp_show_icon(id(3), 6), 0);
    EXPECT_EQ(pf::ui_shown().size(), 1u) << "an object the store lacks is no error";
    alerts_down();
}

TEST_F(ShowIcon, NoGraphicStillErasesThePreviousDisplays) {
    build(DisplaySettings{kSquare, 0, false, false, false, 0, "0"}, DisplaySettings{0, 0, false, true});
    exdisp_show_icon(id(2), 6);
    ASSERT_TRUE(exobj_exists(id(2), 0));
    EXPECT_EQ(exdisp_show_icon(id(3), 6), 0);
    EXPECT_FALSE(exobj_exists(id(3), 0));
    EXPECT_FALSE(exobj_exists(id(2), 0)) << "the erase-previous option still erased up to the layer";
}

// Without the option an icon with nothing to show (an Interaction without
// a display of its own, say) leaves the displays below it alone.
TEST_F(ShowIcon, NoGraphicWithoutTheEraseOptionKeepsThePreviousDisplays) {
    build(DisplaySettings{kSquare, 0, false, false, false, 0, "0"}, DisplaySettings{0, 0, false, false});
    exdisp_show_icon(id(2), 6);
    ASSERT_TRUE(exobj_exists(id(2), 0));
    EXPECT_EQ(exdisp_show_icon(id(3), 6), 0);
    EXPECT_FALSE(exobj_exists(id(3), 0));
    EXPECT_TRUE(exobj_exists(id(2), 0)) << "nothing asked for the erase";
}

TEST_F(ShowIcon, TheObjectTakesTheGraphicsBoundsAndOnlyWholeEmbeddedRecordsBecomeMembers) {
    build(DisplaySettings{kSquare}, DisplaySettings{kShortOle});
    exdisp_show_icon(id(2), 6);
    EXPECT_EQ(bounds_of(2).left, 10);
    EXPECT_EQ(bounds_of(2).bottom, 30);
    EXPECT_EQ(members_of(2), 0) << "shapes are drawn from the stream, not built as members";
    exdisp_show_icon(id(3), 6);
    ASSERT_TRUE(exobj_exists(id(3), 0)) << "a record too short for its header builds no member, no error";
    EXPECT_EQ(members_of(3), 0);
}

TEST_F(ShowIcon, PositionedByExpressionsOrAPoint) {
    tk::IconTree t = tree();
    graphic(t, kSquare, square());
    tk::TreeIcon& two = display(t, 2, 1, DisplaySettings{kSquare});
    two.attrs.push_back(tk::tk_attr_bytes(EXDISP_ATTR_X, tk::tk_compile("100", vars, 0)));
    two.attrs.push_back(tk::tk_attr_bytes(EXDISP_ATTR_Y, tk::tk_compile("50", vars, 0)));
    tk::TreeIcon& three = display(t, 3, 1, DisplaySettings{kSquare, 0, false, false, false, 1});
    three.attrs.push_back(tk::tk_attr_bytes(EXDISP_ATTR_POINT, {5, 0, 7, 0}));
    start(t);
    exdisp_show_icon(id(2), 6);
    exdisp_show_icon(id(3), 6);
    // The square (20 x 20) centred on (100, 50); and moved by (5, 7).
    EXPECT_EQ(bounds_of(2).left, 90);
    EXPECT_EQ(bounds_of(2).top, 40);
    EXPECT_EQ(bounds_of(3).left, 15);
    EXPECT_EQ(bounds_of(3).top, 17);
}

TEST_F(ShowIcon, TheDisplayExecutorShowsAndTheEraseIconErases) {
    tk::IconTree t = tree();
    graphic(t, kSquare, square());
    display(t, 2, 1, DisplaySettings{kSquare});
    display(t, 3, 1, DisplaySettings{kSquare, 0, false, false, false, 0, "4"});
    tk::TreeIcon& e = t.add(4, kErase, 1, 2, "Erase");
    e.type_part = {0, 0, 0, 0, 0, 0, 0, 0};
    e.attrs.push_back(tk::tk_attr_bytes(11, {2, 0, 0, 0}));   // the list: icon 2, sub-index 0
    start(t);
    run();
    EXPECT_FALSE(exobj_exists(id(2), 0));
    EXPECT_TRUE(exobj_exists(id(3), 0));
    EXPECT_EQ(stack(true), (std::vector<int>{4}));
}

}  // namespace
}  // namespace kerntest
