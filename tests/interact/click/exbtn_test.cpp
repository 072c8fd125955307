// Push buttons: the look by state, releasing outside, check boxes, the
// default button, wait-button placement and the 150 ms press of a key.
#include "clickfix.h"
#include "script/exstate.h"
#include "script/svid.h"
#include "testkit/waitpiece.h"

namespace clicktest {
namespace {

// Tests button objects inside an open icon tree. build makes the tree; a test then creates button
// objects itself or starts a pause that brings its own, presses, moves and releases at points
// taken from their bounds, and reads look, flags and bounds back through button(). These constants
// are icon numbers in the tree, which id() turns into the node ids the calls take. Properties and
// attributes are set on a node before its button is created, and the tree is opened before any of
// this.
constexpr uint16_t kAsk = 8, kFirst = 9, kSecond = 10, kWaitA = 2, kWaitB = 3;

class Exbtn : public ClickWorld {
protected:
    // Root Map 1: Wait icons 2 and 3, Interaction 8 with push buttons 9
    // (definition `first`) and 10.
    // and more buttons 11.. (`extra`), all of definition `definition`.
    void build(uint16_t first = 6, int extra = 0, uint16_t definition = 6) {
        tk::IconTree t = tree();
        tk::tk_add_wait(t, kWaitA, 1, tk::WaitSettings{}, "Hold on");
        tk::tk_add_wait(t, kWaitB, 1, tk::WaitSettings{}, "Hold on too");
        t.add(kAsk, kInteraction, 1, 2, "Ask");
        push_button(t, kFirst, kAsk, "Yes", first);
        push_button(t, kSecond, kAsk, "No", definition);
        // The extra buttons take the numbers from 11 up, following directly on icon 10.
        for (int i = 0; i < extra; ++i)
            push_button(t, static_cast<uint16_t>(11 + i), kAsk, "B" + std::to_string(i), definition);
        // Opening comes last, when the tree has all its icons.
        open(t);
    }
    // Asks which object lies under the point. Icon and sub must both match, since a button is
    // identified by the pair.
    static bool hit(uint16_t icon, uint16_t sub, pf::POINT p) {
        ExobjKey k;
        exobj_update_object_over(p.x, p.y, &k);
        return k.icon == id(icon) && k.sub == sub;
    }
};

TEST_F(Exbtn, LookFollowsEnabledActiveCheckedAndDimmed) {
    struct Case {
        const char* name;
        bool enabled, dimmed, checked, perpetual, deactivate;
        int look;
        bool hidden;
    };
    const Case cases[] = {
        {"enabled", true, false, false, false, false, 0, false},
        {"disabled is hidden", false, false, false, false, false, 3, true},
        {"disabled and dimmed shows", false, true, false, false, false, 3, false},
        {"checked", true, false, true, false, false, 4, false},
        {"inactive after the flush", true, false, false, false, true, 3, true},
        {"inactive but dimmed", true, true, true, false, true, 7, false},
        {"perpetual stays up", true, false, false, true, true, 0, false},
    };
    // Seven extra buttons, icons 11 to 17, one for each of the seven cases.
    build(6, 7);
    uint16_t icon = 11;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Hides the file's constant of the same name. A new icon per case keeps properties and
        // checked marks of one case out of the next.
        const uint16_t kFirst = icon++;
        if (c.dimmed) nd_set_prop(id(kFirst), EXBTN_PROP_DIMMED, 1);
        if (c.perpetual) nd_set_prop(id(kFirst), EXBTN_PROP_PERPETUAL, 1);
        // Checked is not a property of the node but a bit in the icon's runtime data.
        if (c.checked) exdata_set_word2(id(kFirst), EXBTN_RUNTIME_CHECKED);
        exbtn_create_button_object(id(kFirst), EXOBJ_SUB_BUTTON, c.enabled ? 1 : 0);
        if (c.deactivate) {
            ASSERT_EQ(exbtn_set_active(id(kFirst), 0), 1);
            // Inactive buttons keep their look until the next idle pass.
            EXPECT_EQ(button(kFirst, 1).look, c.checked ? 4 : 0);
            exbtn_flush_pending();
        }
        const Seen s = button(kFirst, 1);
        ASSERT_TRUE(s.exists);
        EXPECT_EQ(s.look, c.look);
        EXPECT_EQ((s.flags & EXBTN_F_HIDDEN) != 0, c.hidden);
        EXPECT_EQ(hit(kFirst, 1, centre(s.bounds)), !c.hidden);
        // The look modulo 4 drops the checked part, so 3 and 7 both count as disabled. A dimmed
        // button is thus visible and found under the pointer, yet cannot be pressed.
        const bool pressable = !c.hidden && c.look % 4 != 3;
        EXPECT_EQ(exbtn_can_press(id(kFirst), 1), pressable ? 1 : 0);
    }
}

TEST_F(Exbtn, ReleaseOutsideTakesNothingInsideEndsThePause) {
    build();
    // The pause creates the wait button itself, so no button is created by hand here.
    exk_pause_after(id(kWaitA));
    ASSERT_EQ(exk_get_state(), EXK_ST_PAUSED);
    const Seen made = button(kWaitA, EXOBJ_SUB_WAIT);
    ASSERT_TRUE(made.exists);
    const pf::POINT c = centre(made.bounds);
    exclick_press(c.x, c.y, 0);
    EXPECT_EQ(exclick_state(), EXCLICK_BUTTON);
    EXPECT_EQ(button(kWaitA, EXOBJ_SUB_WAIT).look, EXBTN_PRESSED);
    exclick_move(made.bounds.right + 20, c.y);
    // The standard button has no hover look: up again outside.
    EXPECT_EQ(button(kWaitA, EXOBJ_SUB_WAIT).look, EXBTN_UP);
    exclick_release(made.bounds.right + 20, c.y);
    // The release outside leaves both the pause and its button in place, which is what lets the
    // second attempt below use the same bounds.
    EXPECT_EQ(exk_get_state(), EXK_ST_PAUSED);
    EXPECT_TRUE(button(kWaitA, EXOBJ_SUB_WAIT).exists);
    // Back inside before the release: the button is taken.
    exclick_press(c.x, c.y, 0);
    exclick_move(made.bounds.right + 20, c.y);
    exclick_move(c.x, c.y);
    EXPECT_EQ(button(kWaitA, EXOBJ_SUB_WAIT).look, EXBTN_PRESSED);
    exclick_release(c.x, c.y);
    // Taking the button ends the pause and also removes the button object.
    EXPECT_EQ(exk_get_state(), EXK_ST_PAUSE_DONE);
    EXPECT_FALSE(button(kWaitA, EXOBJ_SUB_WAIT).exists);
}

TEST_F(Exbtn, ACheckBoxTogglesCheckedWhenReleasedInside) {
    // Definition 5 is the Windows check box: it toggles when released.
    build(5);
    exbtn_create_button_object(id(kFirst), EXOBJ_SUB_BUTTON, 1);
    const Seen made = button(kFirst, 1);
    ASSERT_TRUE(made.flags & EXBTN_F_TOGGLES);
    const pf::POINT c = centre(made.bounds);
    ASSERT_NE(exclick_get_last_click(nullptr, nullptr, nullptr), 1);
    click(c.x, c.y);
    EXPECT_TRUE(exdata_get_word2(id(kFirst)) & EXBTN_RUNTIME_CHECKED);
    // Dividing by 4 keeps just the checked part, whatever the pointer's position adds to the look:
    // 4 and 5 both give 1.
    EXPECT_EQ(button(kFirst, 1).look / 4, 1);
    EXPECT_EQ(var_at(SVID_Checked, kFirst), 1);
    // Released outside it stays as it is.
    exclick_press(c.x, c.y, 0);
    exclick_release(made.bounds.right + 30, made.bounds.bottom + 30);
    EXPECT_EQ(var_at(SVID_Checked, kFirst), 1);
    // The same click again clears the mark, since the toggle starts from the current value.
    click(c.x, c.y);
    EXPECT_EQ(var_at(SVID_Checked, kFirst), 0);
    // Released by the mouse: the check box's own hover look.
    EXPECT_EQ(button(kFirst, 1).look, EXBTN_HOVER);
}

TEST_F(Exbtn, OnlyTheFirstDefaultButtonIsNotedAndWaitButtonsAreNever) {
    build();
    nd_set_prop(id(kFirst), EXBTN_PROP_DEFAULT, 1);
    nd_set_prop(id(kSecond), EXBTN_PROP_DEFAULT, 1);
    exbtn_create_button_object(id(kFirst), EXOBJ_SUB_BUTTON, 1);
    exbtn_create_button_object(id(kSecond), EXOBJ_SUB_BUTTON, 1);
    NodeId icon = 0;
    // Starting values that differ from the expected result, so a call that wrote nothing would
    // fail the checks.
    uint16_t sub = 9;
    exbtn_get_default(&icon, &sub);
    EXPECT_EQ(icon, id(kFirst));
    EXPECT_EQ(sub, EXOBJ_SUB_BUTTON);
    EXPECT_TRUE(button(kFirst, 1).flags & EXBTN_F_DEFAULT);
    EXPECT_FALSE(button(kSecond, 1).flags & EXBTN_F_DEFAULT);
    // A Wait icon's button has the ring only with its option; a pause's
    // always; neither becomes the default button.
    exbtn_create_button_object(id(kWaitA), EXOBJ_SUB_WAIT, 1);
    // The option is set on the second Wait icon only, and before its button is created; the first
    // has none and serves as the contrast.
    nd_set_prop(id(kWaitB), EXBTN_PROP_WAIT_DEFAULT, 1);
    exbtn_create_button_object(id(kWaitB), EXOBJ_SUB_WAIT, 1);
    // A wait button on the interaction icon stands for a pause and has the ring without any
    // option.
    exbtn_create_button_object(id(kAsk), EXOBJ_SUB_WAIT, 1);
    EXPECT_FALSE(button(kWaitA, 4).flags & EXBTN_F_DEFAULT);
    EXPECT_TRUE(button(kWaitB, 4).flags & EXBTN_F_DEFAULT);
    EXPECT_TRUE(button(kAsk, 4).flags & EXBTN_F_DEFAULT);
    // Asked again because three wait buttons, two of them with the ring, have been created since.
    exbtn_get_default(&icon, &sub);
    EXPECT_EQ(icon, id(kFirst));
}

TEST_F(Exbtn, WaitButtonsStepEightPixelsAndWrapToEightEight) {
    build();
    exbtn_create_button_object(id(kWaitA), EXOBJ_SUB_WAIT, 1);
    exbtn_create_button_object(id(kWaitB), EXOBJ_SUB_WAIT, 1);
    const Rect a = button(kWaitA, 4).bounds, b = button(kWaitB, 4).bounds;
    // In a window that ends just past the second, the third one's step
    // leaves it: back to (8, 8).
    pf::HWND small = pf::CreateWindowEx(0, "TextOwner", "s", pf::WS_POPUP, 0, 0, b.right + 4, b.bottom + 4, 0, 0, 0,
                                        nullptr);
    // The window ends 4 pixels past the second button. One more step of 8 would put the third
    // button's right edge at b.right + 8, beyond b.right + 4.
    scr_set_window(small);
    scr_update_area(small);
    exbtn_create_button_object(id(kAsk), EXOBJ_SUB_WAIT, 1);
    const Rect c = button(kAsk, 4).bounds;
    EXPECT_EQ(a.left, 4);
    EXPECT_EQ(a.top, 24);
    // The first button is at (4, 24), so the second is at (12, 32).
    EXPECT_EQ(b.left, a.left + 8);
    EXPECT_EQ(b.top, a.top + 8);
    EXPECT_EQ(b.right - b.left, a.right - a.left);
    EXPECT_EQ(c.left, 8);
    EXPECT_EQ(c.top, 8);
    // The fixture's window is put back before the small one is destroyed, so the screen code does
    // not keep a window that is gone.
    scr_set_window(window);
    scr_update_area(window);
    pf::DestroyWindow(small);
}

TEST_F(Exbtn, AStoredPlaceShorterThanFourBytesIsNoPlace) {
    struct Case {
        std::vector<uint8_t> bytes;
        int kind;
        Rect expected;   // left, top (and right, bottom for a rectangle)
    };
    // Coordinates are 16-bit values with the low byte first: 50, 0, 60, 0 is the point (50, 60).
    // Four bytes give a point (kind 1) and eight a rectangle (kind 2); with none, two or three the
    // button falls back to the standard place (4, 24).
    const Case cases[] = {
        {{}, 0, {4, 24, 0, 0}},
        {{50, 0}, 0, {4, 24, 0, 0}},
        {{50, 0, 60}, 0, {4, 24, 0, 0}},
        {{50, 0, 60, 0}, 1, {50, 60, 0, 0}},
        {{50, 0, 60, 0, 150, 0, 90, 0}, 2, {50, 60, 150, 90}},
    };
    build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        // An empty vector may have no data pointer, so the empty case passes null and length 0
        // outright.
        if (c.bytes.empty()) nd_set_attr(id(kWaitA), EXBTN_ATTR_PLACE, nullptr, 0);
        else nd_set_attr(id(kWaitA), EXBTN_ATTR_PLACE, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        pf::RECT stored{};
        EXPECT_EQ(exbtn_stored_place(id(kWaitA), &stored), c.kind);
        exbtn_create_button_object(id(kWaitA), EXOBJ_SUB_WAIT, 1);
        const Rect b = button(kWaitA, 4).bounds;
        EXPECT_EQ(b.left, c.expected.left);
        EXPECT_EQ(b.top, c.expected.top);
        // A point fixes just the top-left corner; right and bottom then follow from the button's
        // own size and are not compared.
        if (c.kind == 2) {
            EXPECT_EQ(b.right, c.expected.right);
            EXPECT_EQ(b.bottom, c.expected.bottom);
        }
        // Without this the next button without a place would step on from this one instead of
        // starting at (4, 24) again.
        exobj_erase(id(kWaitA), 4);
    }
}

TEST_F(Exbtn, AKeysPressHoldsOneHundredFiftyMsThenTakesTheButton) {
    build();
    exk_pause_after(id(kWaitA));
    const uint32_t before = pf::GetTickCount();
    exbtn_press_and_release(id(kWaitA), EXOBJ_SUB_WAIT);
    // The clock is virtual and moves by the hold itself, so the difference can be compared exactly
    // instead of within a tolerance.
    EXPECT_EQ(pf::GetTickCount() - before, EXBTN_HOLD_MS);
    EXPECT_EQ(exk_get_state(), EXK_ST_PAUSE_DONE);
}

TEST_F(Exbtn, LabelsComeFromTheLabelExpressionOrTheTitleWithoutItsComment) {
    build();
    char label[EXBTN_LABEL_SIZE];
    exbtn_get_label(id(kFirst), EXOBJ_SUB_BUTTON, label, sizeof label);
    EXPECT_STREQ(label, "Yes");
    const char text[] = "Go on";
    const NodeId root = nd_get_root(OPEN_PIECE_SLOT);
    // The label is stored at the root, not on the Wait icon, and sizeof minus 1 leaves out the
    // terminating zero: 5 bytes. It takes precedence over the icon's own title, "Hold on".
    nd_set_attr(root, EXBTN_ATTR_WAIT_LABEL, text, sizeof text - 1);
    exbtn_get_label(id(kWaitA), EXOBJ_SUB_WAIT, label, sizeof label);
    EXPECT_STREQ(label, "Go on");
}

}  // namespace
}  // namespace clicktest
