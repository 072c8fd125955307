// The drawing functions: colours and attributes, the pen rule, shapes made
// as members of the calling icon's picture at the drawing layer, LastX and
// LastY, the learner's rubber-band drawing, and ZoomRect's pacing.
#include "platform/backend/vkeys.h"
#include "platform/sys/clock.h"
#include "present/shapeobj.h"
#include "script/exstate.h"
#include "script/svid.h"
#include "script/sysvar.h"
#include "sffix.h"

namespace kerntest {
namespace {

// Numbers for calling these functions directly through call_int. The shape functions are instead
// reached by name, from the script text that build() puts into Calculation 17.
constexpr int kSetMode = 31173, kSetFill = 31174, kSetFrame = 31175, kSetLine = 31176, kRgb = 31177,
              kZoomRect = 31041;

// Decodes the attributes from a member's stored bytes, so a test can compare what was recorded
// with the shape against the live state in sfdraw_attrs(). After a negative pen the two differ.
DrawAttributes attrs_of_member(const std::vector<uint8_t>& m) {
    DrawAttributes a;
    gfx_read_attrs(m.data() + SHAPE_OFF_ATTRS, &a);
    return a;
}

// Shape tests build a script, run it and then read the recorded shapes with picture_members(17). A
// drag test has a fixed order: press_at() before run(), then the move and release callbacks kept
// in hooks(), then release_button().
class SfDraw : public SfWorld {
protected:
    // Calculation 17 runs the code; Display 12 shows the square.
    void build(const std::string& code) {
        tk::IconTree t = tree();
        graphic(t, 60, square());
        display(t, 12, 1, DisplaySettings{60});
        calc(t, 17, 1, code);
        start(t);
    }

    // The integer is taken out before the value is freed; the caller gets a plain number and has
    // nothing to release.
    static int32_t sysvar_of(NodeId scope, int variable) {
        ScriptValue v;
        sysvar_get_value(scope, variable, 0, &v);
        const int32_t r = ev_get_int(&v);
        ev_value_free(&v);
        return r;
    }

    // Gives the press twice: as a platform event pumped through the queue, and as the click held
    // by the hooks. It must come before run(), because a drawing function that finds no press
    // starts no drag.
    void press_at(int x, int y) {
        pf::InputEvent e;
        e.kind = pf::InputKind::MouseDown;
        e.x = x;
        e.y = y;
        pf::backend_headless()->push_input(e);
        pf::MSG m;
        while (pf::PeekMessage(&m, 0, 0, 0, pf::PM_REMOVE)) pf::DispatchMessage(&m);
        hooks().click = pf::POINT{x, y};
        hooks().have_click = true;
    }
    // Carries no position: the end point of a drag is the one passed to hooks().release, and this
    // only lets the button up on the platform side.
    void release_button() {
        pf::InputEvent e;
        e.kind = pf::InputKind::MouseUp;
        pf::backend_headless()->push_input(e);
        pf::MSG m;
        while (pf::PeekMessage(&m, 0, 0, 0, pf::PM_REMOVE)) pf::DispatchMessage(&m);
    }
};

TEST_F(SfDraw, ColoursModesAndAttributes) {
    EXPECT_EQ(call_int(kRgb, {255, 0, 0}), 255);
    EXPECT_EQ(call_int(kRgb, {0, 0, 255}), 16711680);
    // 0x1FF keeps 0xFF, 0x102 keeps 0x02 and -1 keeps 0xFF. Red is the lowest byte and blue the
    // highest, which gives 0xFF02FF.
    EXPECT_EQ(call_int(kRgb, {0x1FF, 0x102, -1}), 0xFF02FF) << "the low byte of each";
    call_int(kSetMode, {1});
    EXPECT_EQ(sfdraw_attrs().mode, 1);
    // The mode is 1 from the call before, so a still unchanged 1 shows that 7, and then -1, were
    // ignored rather than stored or clamped.
    call_int(kSetMode, {7});
    EXPECT_EQ(sfdraw_attrs().mode, 1) << "7 changes nothing";
    call_int(kSetMode, {-1});
    EXPECT_EQ(sfdraw_attrs().mode, 1);
    // The colour is given first and left out in the second call, to show that switching the fill
    // off does not clear it.
    call_int(kSetFill, {1, 0x00FF00});
    call_int(kSetFill, {0});
    EXPECT_EQ(sfdraw_attrs().fill_on, 0);
    EXPECT_EQ(sfdraw_attrs().fill_color, 0x00FF00u) << "a flag alone keeps the colour";
    call_int(kSetFrame, {1, 0x0000FF});
    EXPECT_EQ(sfdraw_attrs().line_on, 1);
    EXPECT_EQ(sfdraw_attrs().line_color, 0x0000FFu);
    call_int(kSetLine, {3});
    EXPECT_EQ(sfdraw_attrs().flag, 3);
}

TEST_F(SfDraw, ANegativePenDrawsBlackFilledInModeFourAndPutsTheAttributesBack) {
    // The fill is off and green before the box, so a black filled result can come only from the
    // negative pen and not from the script's own settings.
    build("SetMode(1)\rSetFill(0, RGB(0, 255, 0))\rBox(-1, 10, 10, 50, 50)");
    run();
    const auto members = picture_members(17);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(mem_get_u32(members[0].data() + DOBJ_OFF_HANDLER), DOBJ_HANDLER_RECT);
    EXPECT_EQ(dml_rec_length(members[0].data()), SHAPE_RECORD_SIZE);
    // Under the mask 0x16 a shape on layer 0 shows 0x12, while the circle on layer 5 in the next
    // test shows 0x14.
    EXPECT_EQ(dobj_flags(members[0].data()) & 0x16, 0x12) << "drawing layer 0";
    const DrawAttributes a = attrs_of_member(members[0]);
    EXPECT_EQ(a.mode, 4);
    EXPECT_EQ(a.fill_on, 1);
    EXPECT_EQ(a.fill_color, 0u);
    EXPECT_EQ(a.line_on, 0);
    EXPECT_EQ(a.pen_width, 0);
    // The live attributes are again those the script set: the override reached the recorded member
    // but did not outlast the call.
    EXPECT_EQ(sfdraw_attrs().mode, 1);
    EXPECT_EQ(sfdraw_attrs().fill_on, 0);
    EXPECT_EQ(sfdraw_attrs().fill_color, 0x00FF00u);
    EXPECT_EQ(pixel(20, 20), 0u) << "over the square shown before";
    EXPECT_EQ(pixel(30, 30), 0u) << "black inside";
    // The box runs from 10 up to but not including 50, so 49 is the last black pixel and 50 is
    // background.
    EXPECT_EQ(pixel(49, 49), 0u);
    EXPECT_EQ(pixel(50, 50), color_get_background()) << "the right and bottom edges stay out";
    // LastX is the corner as given, 50, and not the last painted pixel, 49.
    EXPECT_EQ(sysvar_of(id(17), SVID_LastX), 50);
}

TEST_F(SfDraw, LinesSetLastXAndYAndTheLayerChoosesTheMode) {
    // SetLayer stands between the shapes, so the line is recorded under the old layer and the
    // circle under layer 5, both in the same picture.
    build("Line(1, 0, 0, 100, 40)\rSetLayer(5)\rCircle(2, 20, 20, 60, 60)");
    run();
    // The circle came last, so its corner 60 has replaced the line's 100.
    EXPECT_EQ(sysvar_of(id(17), SVID_LastX), 60);
    const auto members = picture_members(17);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(mem_get_u32(members[0].data() + DOBJ_OFF_HANDLER), DOBJ_HANDLER_LINE);
    EXPECT_EQ(lineobj_end(members[0].data()).x, 100);
    EXPECT_EQ(lineobj_end(members[0].data()).y, 40);
    EXPECT_EQ(attrs_of_member(members[0]).pen_width, 1);
    EXPECT_EQ(mem_get_u32(members[1].data() + DOBJ_OFF_HANDLER), DOBJ_HANDLER_ELLIPSE);
    EXPECT_EQ(dobj_flags(members[1].data()) & 0x16, 0x14) << "drawing layer 5";
    EXPECT_EQ(attrs_of_member(members[1]).pen_height, 2);
    uint8_t* picture = exobj_find(id(17), EXOBJ_SUB_PICTURE);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(exobj_get_layer_of(picture), 5) << "the picture moved to the last shape's layer";
    // The bounds are copied out before the list is unlocked; the picture pointer is not used after
    // that.
    const Rect b = dobj_get_rect(picture, DOBJ_OFF_BOUNDS);
    dml_unlock(list());
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.top, 0);
    // The right edge comes from the line (100 against 60) and the bottom from the circle (60
    // against 40), so neither shape alone would pass both checks.
    EXPECT_GE(b.right, 100) << "the line's bounds and the circle's, united";
    EXPECT_GE(b.bottom, 60);
}

TEST_F(SfDraw, LineLastXAndLastY) {
    // With no later shape to overwrite them, both variables keep the line's end point.
    build("Line(1, 0, 0, 100, 40)");
    run();
    EXPECT_EQ(sysvar_of(id(17), SVID_LastX), 100);
    EXPECT_EQ(sysvar_of(id(17), SVID_LastY), 40);
}

TEST_F(SfDraw, ADragLeavesOnlyTheFinalBox) {
    build("DrawBox(1)");
    press_at(10, 10);
    // Returns with the drawing still open: the state is EXK_ST_DRAWING and the callbacks are in
    // hooks(), so the test can play the mouse itself.
    run();
    ASSERT_EQ(exk_get_state(), EXK_ST_DRAWING);
    ASSERT_TRUE(sfdraw_interactive());
    ASSERT_NE(hooks().move, nullptr);
    hooks().move(100, 100, hooks().data);
    // The band spans 10 to 100, so x 99 is its right edge. Inverting white with exclusive-or gives
    // the complement of the background.
    EXPECT_EQ(pixel(99, 50), 0xFFFFFFu ^ color_get_background()) << "the band, inverted";
    // The same point is sent again on purpose. An inverted band disappears when it is drawn a
    // second time, so a repeated move must not upset the erasing that follows.
    hooks().move(100, 100, hooks().data);
    hooks().move(60, 50, hooks().data);
    hooks().release(60, 50, hooks().data);
    release_button();
    EXPECT_FALSE(sfdraw_interactive());
    EXPECT_NE(exk_get_state(), EXK_ST_DRAWING);
    const auto members = picture_members(17);
    ASSERT_EQ(members.size(), 1u);
    const Rect b = dobj_get_rect(members[0].data(), DOBJ_OFF_BOUNDS);
    EXPECT_EQ(b.left, 10);
    EXPECT_EQ(b.top, 10);
    EXPECT_EQ(b.right, 60);
    EXPECT_EQ(b.bottom, 50);
    EXPECT_EQ(attrs_of_member(members[0]).mode, 4) << "the band's mode is not kept";
    // This pixel was on the band's edge at the widest point of the drag, so it would show a band
    // that was not erased.
    EXPECT_EQ(pixel(99, 50), color_get_background()) << "no band left";
    EXPECT_EQ(pixel(10, 30), 0u) << "the box's frame";
    // The drag suspended the calculation; a second run carries it from the release to its end.
    run();
    EXPECT_EQ(exk_get_state(), EXK_ST_ENDED);
}

TEST_F(SfDraw, ADragIsClampedToItsRectangle) {
    // The four numbers after the pen bound the drag to 0 to 40 both ways. The release at (90, 20)
    // is cut to x 40, while y 20 is inside and stays.
    build("DrawLine(1, 0, 0, 40, 40)");
    press_at(10, 10);
    run();
    ASSERT_TRUE(sfdraw_interactive());
    hooks().release(90, 20, hooks().data);
    release_button();
    const auto members = picture_members(17);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(lineobj_end(members[0].data()).x, 40);
    EXPECT_EQ(lineobj_end(members[0].data()).y, 20);
}

TEST_F(SfDraw, DrawBoxAfterTheReleaseDoesNothing) {
    build("DrawBox(1)");
    // No press_at() comes first, so the button is up: the function returns at once, sets no
    // callback, and the run goes straight to its end.
    run();
    EXPECT_FALSE(sfdraw_interactive());
    EXPECT_EQ(hooks().move, nullptr);
    EXPECT_TRUE(picture_members(17).empty());
    EXPECT_EQ(exk_get_state(), EXK_ST_ENDED);
}

TEST_F(SfDraw, ASaveMidDragEndsTheDrawingFirst) {
    build("DrawCircle(1)");
    press_at(10, 10);
    run();
    ASSERT_EQ(exk_get_state(), EXK_ST_DRAWING);
    hooks().move(80, 80, hooks().data);
    const uint8_t mode = sfdraw_attrs().mode;
    EXPECT_EQ(mode, 2) << "the band draws inverted";
    // Saving closes the open drag first: the band is erased, the mode goes from the band's 2 back
    // to 4, and no shape is recorded.
    ex_save_state(1);
    EXPECT_FALSE(sfdraw_interactive());
    EXPECT_NE(exk_get_state(), EXK_ST_DRAWING);
    EXPECT_EQ(sfdraw_attrs().mode, 4);
    // The circle's box runs from 10 to 80, so (79, 45) is its rightmost point at mid height, where
    // the band had been drawn.
    EXPECT_EQ(pixel(79, 45), color_get_background()) << "the band removed";
    hooks().release(80, 80, hooks().data);   // a late release changes nothing
    release_button();
    EXPECT_TRUE(picture_members(17).empty());
}

TEST_F(SfDraw, TheAttributesTravelWithTheRunState) {
    build("n := 1");
    call_int(kSetFill, {1, 0x123456});
    call_int(kSetMode, {3});
    ASSERT_EQ(ex_save_state(1), 0);
    // The saved values are overwritten before the state is closed and reopened, so the values
    // checked below must come from the records and not from what was left in memory.
    call_int(kSetFill, {0, 0});
    call_int(kSetMode, {0});
    ex_close_state();
    EXPECT_EQ(ex_open_state(records, 0), 0);
    EXPECT_EQ(sfdraw_attrs().mode, 3);
    EXPECT_EQ(sfdraw_attrs().fill_color, 0x123456u);
    EXPECT_EQ(sfdraw_attrs().fill_on, 1);
}

TEST_F(SfDraw, ZoomRectPacesItsFramesAndLeavesTheScreenAsItWas) {
    pf::HDC screen = pf::GetDC(0);
    // Samples a grid of 46 by 48 points, which is enough to notice leftover frames without reading
    // each pixel.
    auto probe = [&] {
        std::vector<uint32_t> v;
        for (int x = 0; x < 320; x += 7)
            for (int y = 0; y < 240; y += 5) v.push_back(pf::GetPixel(screen, x, y));
        return v;
    };
    // A virtual clock starting at 0 moves only by the waits asked for, so the time is exact: 23
    // steps of 16 ms make 368, and two calls make 736.
    pf::clock_use_virtual(0);
    call_int(kZoomRect, {100, 80});
    EXPECT_EQ(pf::GetTickCount(), 23u * 16u);
    const auto before = probe();
    call_int(kZoomRect, {100, 80});
    EXPECT_EQ(pf::GetTickCount(), 2u * 23u * 16u);
    // The real clock is put back so that later tests do not run on the stopped one.
    pf::clock_use_real();
    EXPECT_EQ(probe(), before);
    pf::ReleaseDC(0, screen);
}

}  // namespace
}  // namespace kerntest
