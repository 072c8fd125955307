// Hot text clicked through the click tracker: the press reaches the text
// member under the pointer, which takes it, so the tracker holds the
// capture and hands it the moves and the release; a release on the range
// clicks the hot word, one elsewhere clicks nothing.
#include "clickfix.h"
#include "flow/extext.h"
#include "present/ed.h"
#include "present/eddraw.h"
#include "present/grpobj.h"
#include "present/tobj.h"
#include "script/svid.h"
#include "testkit/storedtext.h"

namespace clicktest {
namespace exclickhot_t {

constexpr uint32_t kText = 60;
constexpr uint16_t kShow = 2;
constexpr uint16_t kPlain = 2, kPressed = 6;
// "Go here now": "here" is hot, highlighted while pressed.
constexpr int kHere = 3;

class ExclickHot : public ClickWorld {
protected:
    void build() {
        tk::TkStoredText st;
        st.view = {10, 10, 300, 80};
        st.layout = {10, 10, 300, 32000};
        st.mode = 1;
        st.text = "Go here now";
        st.runs = {{0, 0, kPlain}, {kHere, 0, kPressed}, {kHere + 4, 0, kPlain}};
        st.marks = {{kHere, kHere + 4, kPressed, 1}};
        tk::IconTree t = tree();
        graphic(t, kText, tk::PigBuilder({0, 0, 320, 100}).text({10, 10, 300, 80}, tk::tk_stored_text(st, false)).bytes());
        display(t, kShow, 1, DisplaySettings{kText});
        open(t);
        tk::TkStyle hot;
        hot.id = kPressed;
        hot.given = TXS_FONT | TXS_SIZE | TXS_HOT | TXS_HIGHLIGHT;
        hot.font_name = 1;
        hot.font = 1;
        hot.trigger = 0;   // a single click
        const tk::TkStyleTable styles = tk::tk_arial_table({{12, -16}}, {tk::tk_font_style(kPlain, 1), hot});
        const std::vector<uint8_t> bytes = tk::tk_style_table(styles, false);
        ASSERT_EQ(txt_read_style_table(1, bytes.data(), static_cast<int32_t>(bytes.size())), 0);
        ASSERT_GT(exdisp_show_icon(id(kShow), 6), 0);
    }

    // The text member of the Display's object, with both lists locked
    // until done().
    uint8_t* member() {
        uint8_t* r = exobj_find(id(kShow), 0);
        if (!r) return nullptr;
        members_ = grpobj_members(r);
        return dml_lock(&members_) ? dml_first(&members_) : nullptr;
    }
    void done() {
        dml_unlock(&members_);
        dml_unlock(list());
    }
    // The screen point over a character of the text.
    pf::POINT at(int position) {
        uint8_t* m = member();
        EXPECT_NE(m, nullptr);
        pf::RECT p{};
        if (m) ed_point_of_position(ed_record(tobj_edit(m)), position, &p, 0);
        done();
        return pf::POINT{p.left + 2, p.top + 3};
    }
    bool highlighted() {
        uint8_t* m = member();
        const bool on = m && mem_get_u32(m + EXTEXT_OFF_HIGHLIGHTED) != 0;
        done();
        return on;
    }

private:
    DisplayList members_{};
};

TEST_F(ExclickHot, APressOnHotTextIsTrackedUntilItsRelease) {
    build();
    const pf::POINT in = at(kHere + 1), also_in = at(kHere + 2), out = at(9);
    exclick_press(in.x, in.y, 0);
    EXPECT_EQ(exclick_state(), EXCLICK_BUTTON) << "the member took the press";
    EXPECT_NE(pf::GetCapture(), 0u);
    EXPECT_TRUE(highlighted());
    EXPECT_EQ(text_var(SVID_HotTextClicked), "") << "not before the release";
    exclick_move(out.x, out.y);
    EXPECT_FALSE(highlighted()) << "off the range";
    exclick_move(also_in.x, also_in.y);
    EXPECT_TRUE(highlighted()) << "back on it";
    exclick_release(also_in.x, also_in.y);
    EXPECT_EQ(exclick_state(), EXCLICK_IDLE);
    EXPECT_EQ(pf::GetCapture(), 0u);
    EXPECT_FALSE(highlighted());
    EXPECT_EQ(text_var(SVID_HotTextClicked), "here");
}

TEST_F(ExclickHot, AReleaseOffTheRangeClicksNothing) {
    build();
    const pf::POINT in = at(kHere + 1), out = at(9);
    exclick_press(in.x, in.y, 0);
    ASSERT_EQ(exclick_state(), EXCLICK_BUTTON);
    exclick_move(out.x, out.y);
    exclick_release(out.x, out.y);
    EXPECT_EQ(exclick_state(), EXCLICK_IDLE);
    EXPECT_EQ(pf::GetCapture(), 0u);
    EXPECT_FALSE(highlighted());
    EXPECT_EQ(text_var(SVID_HotTextClicked), "");
}

TEST_F(ExclickHot, PlainTextLeavesThePressToTheTrackerAndNamesTheWord) {
    build();
    const pf::POINT plain = at(9);
    exclick_press(plain.x, plain.y, 0);
    EXPECT_NE(exclick_state(), EXCLICK_BUTTON) << "the member did not take it";
    EXPECT_EQ(text_var(SVID_WordClicked), "now");
    exclick_release(plain.x, plain.y);
    EXPECT_EQ(exclick_state(), EXCLICK_IDLE);
    EXPECT_EQ(text_var(SVID_HotTextClicked), "");
}

}  // namespace exclickhot_t
}  // namespace clicktest
