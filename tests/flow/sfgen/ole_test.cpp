// The OLE functions: only Display and Interaction icons with an OLE
// object are reached, and with OLE off the object answers as OLE does when
// off: no verbs, the trigger kept.
#include "media/ole.h"
#include "present/oleobj.h"
#include "sffix.h"

namespace kerntest {
namespace {

constexpr int kDoVerb = 31159, kIconize = 31160, kSetAutoUpdate = 31161, kUpdateNow = 31162, kSetTrigger = 31163,
              kGetTrigger = 31164, kSetTriggerVerb = 31165, kGetTriggerVerb = 31166, kGetObjectVerbs = 31167;

// A stored OLE form with a 2 x 2 picture at (0, 0, 20, 20), trigger 2.
std::vector<uint8_t> stored_form() {
    // Four 24-bit pixels and no colour table make the smallest picture that still has two rows.
    const std::vector<uint8_t> dib = tk::tk_dib_packed(2, 2, 24, {}, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
    // The layout is the header, a block of 4 zero bytes, then the bitmap. The offsets and lengths
    // below must agree with these sizes.
    std::vector<uint8_t> s(OLE_STORED_HEADER + 4 + dib.size(), 0);
    mem_put_u16(s.data() + 14, 20);
    mem_put_u16(s.data() + 16, 20);
    // This is the trigger that kGetTrigger reports for icon 12 before any script sets one.
    mem_put_u16(s.data() + 18, 2);
    mem_put_u16(s.data() + 20, 7);
    // Each block is described by an offset and a length: 34 and 38 for the 4 bytes, 26 and 30 for
    // the bitmap that follows them.
    mem_put_u32(s.data() + 34, OLE_STORED_HEADER);
    mem_put_u32(s.data() + 38, 4);
    mem_put_u32(s.data() + 26, OLE_STORED_HEADER + 4);
    mem_put_u32(s.data() + 30, static_cast<uint32_t>(dib.size()));
    for (size_t i = 0; i < dib.size(); ++i) s[OLE_STORED_HEADER + 4 + i] = dib[i];
    // The form starts with its own total length, header and both blocks included.
    mem_put_u32(s.data(), static_cast<uint32_t>(s.size()));
    return s;
}

// The three icons cover the cases: a display with an OLE object, a display without one, and an
// icon that displays nothing.
class SfOle : public SfWorld {
protected:
    // Display 12 holds an OLE object, Display 13 only the square, Calculation 17.
    void build() {
        tk::IconTree t = tree();
        graphic(t, 60, square());
        graphic(t, 61, tk::PigBuilder({0, 0, 60, 60}).ole({10, 10, 30, 30}, stored_form()).bytes());
        display(t, 12, 1, DisplaySettings{61});
        display(t, 13, 1, DisplaySettings{60});
        calc(t, 17, 1, "n := 1");
        start(t);
        // The displays are shown directly, without running the flow, because the functions look
        // for the object among what is on the screen.
        ASSERT_GT(exdisp_show_icon(id(12), 0), 0);
        ASSERT_GT(exdisp_show_icon(id(13), 0), 0);
    }
    static int32_t icon(uint16_t n) { return static_cast<int32_t>(id(n)); }
};

TEST_F(SfOle, OnlyAnIconsOleObjectIsReached) {
    build();
    for (uint16_t n : {13, 17}) {
        SCOPED_TRACE(n);
        // A trigger is set first, so that the 0 read next shows it was dropped and not just never
        // given.
        EXPECT_EQ(call_int(kSetTrigger, {icon(n), 5}), 0);
        EXPECT_EQ(call_int(kGetTrigger, {icon(n)}), 0) << "no object: nothing kept";
        EXPECT_EQ(text_of(call(kGetObjectVerbs, {int_value(icon(n))})), "");
        EXPECT_EQ(text_of(call(kGetTriggerVerb, {int_value(icon(n))})), "");
    }
    EXPECT_EQ(call_int(kGetTrigger, {icon(12)}), 2) << "the stored trigger";
    EXPECT_EQ(call_int(kSetTrigger, {icon(12), 5}), 0);
    EXPECT_EQ(call_int(kGetTrigger, {icon(12)}), 5);
    // Leaving the trigger out sets it to 0; it does not keep the 5 from the call before.
    EXPECT_EQ(call_int(kSetTrigger, {icon(12)}), 0);
    EXPECT_EQ(call_int(kGetTrigger, {icon(12)}), 0) << "the default trigger is 0";
}

TEST_F(SfOle, WithOleOffThereAreNoVerbs) {
    build();
    EXPECT_EQ(text_of(call(kGetObjectVerbs, {int_value(icon(12))})), "");
    EXPECT_EQ(text_of(call(kGetTriggerVerb, {int_value(icon(12))})), "");
    // These two take a verb's name as text, so they go through call() with mixed values and not
    // through call_int().
    for (int f : {kDoVerb, kSetTriggerVerb}) {
        ScriptValue r = call(f, {int_value(icon(12)), text_value("Edit")});
        EXPECT_EQ(ev_get_int(&r), 0) << f;
    }
    for (int f : {kIconize, kSetAutoUpdate, kUpdateNow}) EXPECT_EQ(call_int(f, {icon(12), 1}), 0) << f;
    EXPECT_EQ(text_of(call(kGetTriggerVerb, {int_value(icon(12))})), "") << "verb 0 has no name here";
    // The refused calls, iconizing among them, have neither removed nor replaced the display.
    EXPECT_TRUE(exobj_exists(id(12), 0)) << "nothing else changed";
}

}  // namespace
}  // namespace kerntest
