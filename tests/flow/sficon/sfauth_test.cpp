// The authoring functions: the table of fixed answers, the message box's
// style and owner, the objects of Motion icons and responses, and stored
// posts and sizes, with attributes and response parts too short to hold
// what is read or written.
#include "sffix.h"

#include "platform/win/messages.h"
#include "script/list.h"
#include "shell/mainwnd.h"

namespace kerntest {
namespace {

enum : int {
    kSetHotObject = 31349, kSetTargetObject = 31350, kSetMotionObject = 31351, kGetPostPoint = 31314,
    kGetPostSize = 31316, kSetPostSize = 31317, kSystemMessageBox = 31364, kGetSelectedIcons = 31347,
};
constexpr uint8_t kMotion = 2, kSprite = 14;

// Makes an attribute of plain 16-bit words, two bytes each, with no check of its length. The tests
// use this to store attributes that are too short or too long. The words are captured by value
// because the writer runs later, when the tree is built.
tk::TreeAttr raw(uint16_t tag, std::vector<int16_t> words) {
    return {tag, [words](::TkBytes& b) {
                for (int16_t w : words) b.u16(static_cast<uint16_t>(w));
            }};
}

class SfAuthor : public SfWorld {
protected:
    // Script functions take icon ids as integers, so the full id is passed as an int32_t.
    static int32_t i(uint16_t n) { return static_cast<int32_t>(id(n)); }
};

TEST_F(SfAuthor, FixedAnswers) {
    tk::IconTree t = tree();
    start(t);
    // kIoOk differs from kZero by a side effect: the function also sets IOStatus to 0. The other
    // kinds must leave IOStatus alone.
    enum Kind { kZero, kEmptyText, kIoOk, kEmptyValue, kNewList };
    struct Case {
        int fn;
        Kind kind;
    };
    std::vector<Case> cases;
    for (int fn : {31246, 31248, 31249, 31250, 31251, 31252, 31253, 31254, 31340, 31341, 31353, 31354, 31255,
                   31348, 31257, 31259, 31315, 31355, 31324, 31326, 31332, 31333, 31327, 31334, 31335, 31336,
                   31343, 31344, 31352, 31356})
        cases.push_back({fn, kZero});
    cases.push_back({31256, kEmptyText});
    for (int fn : {31360, 31244, 31258}) cases.push_back({fn, kIoOk});
    for (int fn : {31245, 31247, 31325, 31338, 31339}) cases.push_back({fn, kEmptyValue});
    for (int fn : {31337, 31342, 31347}) cases.push_back({fn, kNewList});
    // 30 + 1 + 3 + 5 + 3 makes 42, so a number dropped from one of the lists is noticed.
    ASSERT_EQ(cases.size(), 42u);
    for (const Case& c : cases) {
        // 77 is put in before every call so that both outcomes show: kIoOk has to replace it with
        // 0, and the other kinds have to leave it.
        exvar_set_int(id(1), SVID_IOStatus, 0, 77);
        Result r;
        // Every function gets the same three values, an icon, a text and an integer, whatever its
        // own signature is; the answer is fixed all the same.
        call(c.fn, {i(1), "a", 1}, &r);
        switch (c.kind) {
        case kZero:
            EXPECT_EQ(r.type(), EV_INT) << c.fn;
            EXPECT_EQ(r.integer(), 0) << c.fn;
            break;
        case kEmptyText: EXPECT_EQ(r.text(), "") << c.fn; break;
        case kIoOk:
            EXPECT_EQ(r.integer(), 0) << c.fn;
            EXPECT_EQ(get_int(SVID_IOStatus), 0) << c.fn;
            break;
        case kEmptyValue: EXPECT_TRUE(ev_value_is_empty(&r.v)) << c.fn; break;
        case kNewList:
            EXPECT_EQ(r.type(), EV_LIST) << c.fn;
            EXPECT_EQ(list_value_count(&r.v), 0) << c.fn;
            break;
        }
        if (c.kind != kIoOk) {
            EXPECT_EQ(get_int(SVID_IOStatus), 77) << c.fn;
        }
    }
}

// Both results are held at the same time, so the second list cannot simply be the first one's
// place used again after it was freed.
TEST_F(SfAuthor, GetSelectedIconsGivesANewListEachTime) {
    tk::IconTree t = tree();
    start(t);
    Result a, b;
    call(kGetSelectedIcons, {}, &a);
    call(kGetSelectedIcons, {}, &b);
    ASSERT_NE(list_value_is_current(&a.v), 0);
    ASSERT_NE(list_value_is_current(&b.v), 0);
    EXPECT_NE(list_value_is_current(&a.v), list_value_is_current(&b.v));
}

// Values as SystemMessageBox receives them after its signature's
// conversions.
struct BoxArgs {
    std::vector<ScriptValue> v;
    // The vector gets its full size at once, and each value is cleared before it is set, so none
    // is written over undefined contents.
    explicit BoxArgs(std::vector<Arg> args) : v(args.size()) {
        for (size_t k = 0; k < args.size(); ++k) {
            ev_value_clear(&v[k]);
            if (args[k].kind == Arg::kInt) ev_value_set_int(args[k].i, &v[k]);
            else if (args[k].kind == Arg::kText) ev_value_set_text(&v[k], args[k].s.c_str());
            else ev_value_set_symbol(symd_string_to_symbol(args[k].s.c_str(), 1), &v[k]);
        }
    }
    // The values live as long as this object, so a pointer from v.data() must not be used after
    // it.
    ~BoxArgs() {
        for (ScriptValue& x : v) ev_value_free(&x);
    }
};

// The style is the sum of its parts: YesNo 0x4 and Question 0x20 give 0x24. A default button of 2
// adds 0x100 and 3 adds 0x200, while 1 and 4 add nothing. An icon that is missing or unknown
// counts as 0x40, and unknown buttons count as OK, which is 0.
TEST_F(SfAuthor, MessageBoxStyles) {
    auto y = Arg::symbol;
    struct Case {
        std::vector<Arg> args;
        uint32_t style;
        // True when the box belongs to the main window, false when it has no owner. Only a
        // TaskModal that takes effect removes the owner.
        bool owned;
    };
    const Case cases[] = {
        {{0, "t", "c"}, 0x40, true},
        {{0, "t", "c", 0x24, y("Stop"), 3, y("TaskModal")}, 0x24, true},   // an integer is the whole style
        {{0, "t", "c", y("YesNo"), y("Question")}, 0x24, true},
        {{0, "t", "c", y("OKCancel"), y("Exclamation"), 2}, 0x1 | 0x30 | 0x100, true},
        {{0, "t", "c", y("AbortRetryIgnore"), y("Hand"), 3}, 0x2 | 0x10 | 0x200, true},
        {{0, "t", "c", y("RetryCancel"), y("Asterisk"), 4}, 0x5 | 0x40, true},
        {{0, "t", "c", y("YesNoCancel"), y("Warning")}, 0x3 | 0x30, true},
        {{0, "t", "c", y("OK"), y("Error")}, 0x10, true},
        {{0, "t", "c", y("Bogus"), y("Bogus")}, 0x40, true},
        {{0, "t", "c", y("OK"), 0}, 0x40, true},
        {{0, "t", "c", y("OK"), y("Stop"), 1, y("SystemModal")}, 0x10 | 0x1000, true},
        {{0, "t", "c", y("OK"), y("Stop"), 1, y("TaskModal")}, 0x10 | 0x2000, false},
        {{0, "t", "c", y("OK"), y("Stop"), 1, y("ApplicationModal")}, 0x10, true},
        {{0, "t", "c", y("OK"), y("Stop"), y("TaskModal")}, 0x10, true},   // modality only with all seven
    };
    for (const Case& c : cases) {
        BoxArgs a(c.args);
        // The owner starts as a value no case expects, so a call that fails to write it is caught.
        pf::HWND owner = 0xDEAD;
        EXPECT_EQ(sfauth_box_style(static_cast<int>(a.v.size()), a.v.data(), &owner), c.style) << c.style;
        EXPECT_EQ(owner, c.owned ? main_get_window() : 0u) << c.style;
    }
}

// Only a live window of this program owns the box; a handle a script made
// up, or one that is gone, means the presentation window.
TEST_F(SfAuthor, MessageBoxOwner) {
    // This call has its own alerts_down at the end of the test, apart from the pair in SetUp and
    // TearDown.
    ASSERT_TRUE(alerts_up());
    pf::WNDCLASS wc;
    wc.lpfnWndProc = pf::DefWindowProc;
    wc.lpszClassName = "SfOwner";
    pf::RegisterClass(&wc);
    pf::HWND own = pf::CreateWindow("SfOwner", "own", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
    ASSERT_NE(own, 0u);
    // Created and destroyed at once to get a handle that was valid before but names no live window
    // now.
    pf::HWND gone = pf::CreateWindow("SfOwner", "gone", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
    pf::DestroyWindow(gone);
    struct Case {
        int32_t handle;
        pf::HWND owner;
    };
    const Case cases[] = {
        {static_cast<int32_t>(own), own},
        {0, main_get_window()},
        {static_cast<int32_t>(gone), main_get_window()},
        {0x7FFE0003, main_get_window()},
    };
    for (const Case& c : cases) {
        BoxArgs a({c.handle, "t", "c"});
        pf::HWND owner = 0xDEAD;
        sfauth_box_style(3, a.v.data(), &owner);
        EXPECT_EQ(owner, c.owner) << c.handle;
    }
    // Shown through the platform's message box, answered by the hook.
    tk::IconTree t = tree();
    start(t);
    // Earlier boxes are forgotten, so the count of 1 below is this call's box alone.
    pf::ui_clear_shown();
    Result r;
    // 0x41 is 0x40 with 0x1, a box with OK and Cancel, which is why 2, the Cancel answer, can come
    // back.
    call(kSystemMessageBox, {static_cast<int32_t>(own), "Save now?", "Lesson", 0x41}, &r);
    ASSERT_EQ(pf::ui_shown().size(), 1u);
    EXPECT_TRUE(pf::ui_shown()[0].message_box);
    EXPECT_EQ(pf::ui_shown()[0].caption, "Lesson");
    EXPECT_EQ(r.integer(), 2);   // Escape cancels
    EXPECT_EQ(pf::ui_shown()[0].result, 2);
    pf::DestroyWindow(own);
    alerts_down();
}

// Attribute 12 holds two words, the object's icon number and a flag. Icon 40 has the flag clear,
// 42 has it set, and 43 stores only the first word, so the three cover a plain write, a flag to
// clear and an attribute to replace.
TEST_F(SfAuthor, MotionObject) {
    tk::IconTree t = tree();
    t.add(40, kMotion, 1, 2, "Move A").attrs.push_back(raw(12, {41, 0}));
    t.add(41, kDisplay, 1, 2, "Ball");
    t.add(42, kMotion, 1, 2, "Move B").attrs.push_back(raw(12, {41, 1}));
    t.add(43, kMotion, 1, 2, "Move C").attrs.push_back(raw(12, {41}));   // too short: absent
    start(t);
    int32_t p[2];
    EXPECT_EQ(num(kSetMotionObject, {i(40), i(41)}), 1);
    ASSERT_TRUE(nd_get_attr_point(id(40), 12, p));
    // The number stored is the one from the tree, 41, although the function was given the full id.
    EXPECT_EQ(p[0], 41);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(num(kSetMotionObject, {i(42), i(41)}), 1);   // the flag is cleared
    ASSERT_TRUE(nd_get_attr_point(id(42), 12, p));
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(num(kSetMotionObject, {i(43), i(17)}), 1);   // rewritten whole
    // This read succeeds only because the attribute now has both words; as built, it was one word
    // long.
    ASSERT_TRUE(nd_get_attr_point(id(43), 12, p));
    EXPECT_EQ(p[0], 17);
    // Exactly two arguments are needed: three and one both answer 0, where a change that was made
    // answers 1.
    EXPECT_EQ(num(kSetMotionObject, {i(40), i(41), 1}), 0);
    EXPECT_EQ(num(kSetMotionObject, {i(40)}), 0);
}

class SfAuthorObjects : public SfAuthor {
protected:
    // Interaction 50: hot-object response 51, target-area responses 52 and
    // 53; Display 55 (shown, 20,30-60,90), Calc 56, Display 57.
    tk::IconTree objects_tree() {
        tk::IconTree t = tree();
        t.add(50, kInteraction, 1, 2, "Ask");
        t.add(51, kCalc, 50, 2, "Hot").response = 4;
        t.add(52, kCalc, 50, 2, "Target").response = 11;
        t.add(53, kCalc, 50, 2, "Short").response = 11;
        t.add(55, kDisplay, 1, 2, "Ball").type_part.assign(8, 0);
        t.add(56, kCalc, 1, 2, "Plain");
        t.add(57, kDisplay, 1, 2, "Fixed");
        return t;
    }
    // Gives an empty vector when the attribute cannot be read as a point, which keeps that case
    // apart from a stored {0, 0}.
    static std::vector<int32_t> attr(uint16_t icon, uint16_t tag) {
        int32_t p[2];
        if (!nd_get_attr_point(id(icon), tag, p)) return {};
        return {p[0], p[1]};
    }
};

TEST_F(SfAuthorObjects, HotAndTargetObjects) {
    tk::IconTree t = objects_tree();
    start(t);
    // The Display has to be shown before it becomes a target, because its rectangle on screen is
    // what the target-area response takes over below.
    make(55, 0, 0, 0, {20, 30, 60, 90});
    EXPECT_EQ(num(kSetTargetObject, {i(51), i(55)}), 1);
    // The type of the response decides where the object goes: attribute 39 for the hot-object
    // response 51, attribute 30 for the target-area response 52.
    EXPECT_EQ(attr(51, 39), (std::vector<int32_t>{55, 0}));
    EXPECT_EQ(nd_get_prop(id(55), 0x20306C0), 1u);   // now movable
    EXPECT_EQ(num(kSetTargetObject, {i(52), i(55)}), 1);
    EXPECT_EQ(attr(52, 30), (std::vector<int32_t>{55, 0}));
    int32_t area[4];
    nd_get_response_rect(id(52), area);
    EXPECT_EQ(std::vector<int32_t>(area, area + 4), (std::vector<int32_t>{20, 30, 60, 90}));
    // Not a response of those types, an object that is no icon, one that
    // does not qualify.
    EXPECT_EQ(num(kSetTargetObject, {i(55), i(57)}), 1);
    // SetTargetObject answers 0 only for an object that is no icon. A wrong response or an
    // unsuitable object still answers 1, so the attribute is read again to show that nothing was
    // written.
    EXPECT_EQ(num(kSetTargetObject, {i(51), i(900)}), 0);
    EXPECT_EQ(num(kSetTargetObject, {i(51), i(56)}), 1);
    EXPECT_EQ(attr(51, 39), (std::vector<int32_t>{55, 0}));
    // SetHotObject answers the inverse.
    EXPECT_EQ(num(kSetHotObject, {i(51), i(57)}), 0);
    EXPECT_EQ(attr(51, 39), (std::vector<int32_t>{57, 0}));
    EXPECT_EQ(num(kSetHotObject, {i(51), i(900)}), 1);
    EXPECT_EQ(num(kSetHotObject, {i(51)}), 0);
    // With the object missing the two functions are opposite again, 0 above and 1 here.
    EXPECT_EQ(num(kSetTargetObject, {i(51)}), 1);
}

// A target-area response whose record ends inside its area rectangle: the
// rectangle is neither written nor read.
TEST_F(SfAuthorObjects, ShortResponsePartIsLeftAlone) {
    tk::IconTree t = objects_tree();
    // The tree is turned into a store image first and not started, so that its bytes can be
    // changed before the file is written.
    tk::StoreImage image = tk::tk_tree_image(t, false);
    for (tk::StoreObject& o : image.objects) {
        if (o.number != tk::TREE_NODE_CHUNK) continue;
        // Icon 57 is the chunk's last; 53's record is cut to its head and 5
        // response bytes, and the records after it move up.
        auto off = [&o](int k) { return static_cast<uint16_t>(o.data[2 * k] | (o.data[2 * k + 1] << 8)); };
        // All three values are taken before the erase, while the table still fits the data. The
        // cut keeps 15 bytes of the record.
        const uint16_t at53 = off(53), end53 = off(54), cut = static_cast<uint16_t>(at53 + 15);
        o.data.erase(o.data.begin() + cut, o.data.begin() + end53);
        // Each later offset drops by the number of bytes removed. If record 53 ran from 1000 to
        // 1040, the cut is at 1015 and 25 bytes go, so entry 54 moves from 1040 to 1015. off(0) is
        // where the first record starts, so the first condition keeps the loop inside the table;
        // entry 58 is the end of record 57.
        for (int k = 54; 2 * k + 1 < off(0) && k <= 58; ++k) {
            uint16_t v = static_cast<uint16_t>(off(k) - (end53 - cut));
            o.data[2 * k] = static_cast<uint8_t>(v);
            o.data[2 * k + 1] = static_cast<uint8_t>(v >> 8);
        }
    }
    write_file("COURSE.L6R", tk::tk_store_build(image));
    FileSpec* s = spec("C:\\COURSE.L6R");
    // The changed file is opened by hand, first the store, then the nodes in it, and then the slot
    // is given to the running file, so that the functions find its icons.
    ASSERT_EQ(rm_open_store(s, OPEN_PIECE_SLOT, 0, ver_store_header, ver_code("PCRS"), 0), 0);
    fsp_release(s);
    ASSERT_EQ(nd_open_file(OPEN_PIECE_SLOT, 0), 0);
    open_running_file()->slot = OPEN_PIECE_SLOT;
    int32_t length = 0;
    nd_get_node_bytes(id(53), &length);
    // These checks stop the test if the cut went wrong: the record must be 15 bytes long, still
    // give its type, and leave the records after it readable.
    ASSERT_EQ(length, 15);
    ASSERT_EQ(nd_get_response_type(id(53)), 11);
    ASSERT_EQ(nd_get_type(id(55)), kDisplay);   // the records after it still read
    make(55, 0, 0, 0, {20, 30, 60, 90});
    // The object is still accepted and stored in attribute 30; only the step that would fill the
    // area rectangle is left out.
    EXPECT_EQ(num(kSetTargetObject, {i(53), i(55)}), 1);
    EXPECT_EQ(attr(53, 30), (std::vector<int32_t>{55, 0}));
    EXPECT_EQ(length, 15);
    Result p;
    call(kGetPostPoint, {i(53), Arg::symbol("response")}, &p);
    // Reading the area's position has to notice the short record as well, and answers empty
    // instead of a point.
    EXPECT_TRUE(ev_value_is_empty(&p.v));
}

class SfAuthorPosts : public SfAuthor {
protected:
    // Each icon is one way to find, or fail to find, a position or a size. A Display has its
    // position in attribute 5 and its size in 75; the other icons take theirs from an
    // interaction's, a response's or a movie's own data.
    void build() {
        tk::IconTree t = tree();
        t.add(40, kDisplay, 1, 2, "Placed").attrs = {raw(5, {30, 40}), raw(75, {200, 100})};
        t.add(41, kDisplay, 1, 2, "Short").attrs = {raw(5, {30}), raw(75, {200, 100, 7})};
        // Interaction 42 has no button rectangle, so its button 43 shows the default position and
        // size. Interaction 44 has one, and its button 45 uses it.
        t.add(42, kInteraction, 1, 2, "Plain ask");
        t.add(43, kCalc, 42, 2, "Button").response = 2;
        // Attribute 13 holds left, top, right and bottom: {10, 20, 110, 50} gives the position
        // 10,20 and the size 100 by 30.
        t.add(44, kInteraction, 1, 2, "Sized ask").attrs = {raw(13, {10, 20, 110, 50})};
        t.add(45, kCalc, 44, 2, "Button 2").response = 2;
        t.add(46, kCalc, 44, 2, "Area").response = 3;
        // After one leading byte come four words, low byte first: 5, 6, 50 and 60. They give the
        // position 5,6 and the size 45 by 54.
        t.find(46)->response_part = {0, 5, 0, 6, 0, 50, 0, 60, 0};
        t.add(47, kCalc, 44, 2, "Entry").response = 9;
        t.find(47)->attrs = {raw(7, {70, 80})};
        // A movie's size is the last two of the ten words in attribute 28, or else words 5 and 6
        // of attribute 33. Icon 48 has both, and the first one wins with 320 by 240.
        t.add(48, kMovie, 1, 2, "Inside").attrs = {raw(28, {1, 0, 0, 0, 0, 0, 0, 0, 320, 240}),
                                                    raw(33, {0, 0, 0, 0, 160, 120})};
        // Attribute 28 has five words here and does not reach the size, so 160 by 120 comes from
        // attribute 33.
        t.add(49, kMovie, 1, 2, "Outside").attrs = {raw(28, {1, 0, 0, 0, 0}), raw(33, {0, 0, 0, 0, 160, 120})};
        // Attribute 33 has five words, one short of the height, so there is no size to fall back
        // on.
        t.add(50, kMovie, 1, 2, "Broken").attrs = {raw(28, {1}), raw(33, {0, 0, 0, 0, 160})};
        t.add(51, kSprite, 1, 2, "Sprite").attrs = {raw(5, {1, 2})};
        t.add(52, kCalc, 1, 2, "Calc").attrs = {raw(5, {1, 2})};
        start(t);
    }
    // An empty result becomes an empty vector, so "no point" can stand in the same table as real
    // coordinates. Anything else has to be a point.
    std::vector<int32_t> post(int fn, uint16_t icon, const char* what) {
        Result r;
        call(fn, {i(icon), Arg::symbol(what)}, &r);
        if (ev_value_is_empty(&r.v)) return {};
        EXPECT_EQ(r.type(), EV_POINT);
        return r.coords();
    }
};

TEST_F(SfAuthorPosts, PointsAndSizes) {
    build();
    using V = std::vector<int32_t>;
    struct Case {
        int fn;
        uint16_t icon;
        const char* what;
        V expected;
    };
    const Case cases[] = {
        {kGetPostPoint, 40, "display", {30, 40}},
        {kGetPostPoint, 41, "display", {}},            // attribute 5 too short
        {kGetPostPoint, 51, "display", {1, 2}},
        {kGetPostPoint, 52, "display", {}},            // a Calc shows nothing
        {kGetPostPoint, 40, "response", {}},
        {kGetPostPoint, 43, "response", {150, 150}},   // no button rectangle
        {kGetPostPoint, 45, "response", {10, 20}},
        {kGetPostPoint, 46, "response", {5, 6}},
        {kGetPostPoint, 47, "response", {70, 80}},
        {kGetPostPoint, 43, "map", {}},
        {kGetPostPoint, 900, "display", {}},
        {kGetPostSize, 40, "display", {200, 100}},
        {kGetPostSize, 41, "display", {}},             // attribute 75 too long
        {kGetPostSize, 43, "response", {170, 18}},
        {kGetPostSize, 45, "response", {100, 30}},
        {kGetPostSize, 46, "response", {45, 54}},
        {kGetPostSize, 48, "display", {320, 240}},
        {kGetPostSize, 49, "display", {160, 120}},     // attribute 28 too short
        {kGetPostSize, 50, "display", {}},             // both too short
    };
    // The function and the icon are printed on a failure, since all the cases share this one line.
    for (const Case& c : cases) EXPECT_EQ(post(c.fn, c.icon, c.what), c.expected) << c.fn << " " << c.icon;
}

TEST_F(SfAuthorPosts, SetPostSize) {
    build();
    // Builds a real point value for the third argument, which the plain argument lists used
    // elsewhere in this file do not do. A point uses the first two of the four coordinates.
    auto set = [this](uint16_t icon, int32_t w, int32_t h) {
        Result p;
        const int32_t c[4] = {w, h, 0, 0};
        list_value_new(EV_POINT, 0, &p.v);
        list_value_set_coords(&p.v, c);
        std::vector<ScriptValue> argv(3);
        ev_value_set_int(i(icon), &argv[0]);
        ev_value_set_symbol(sym("display"), &argv[1]);
        ev_value_clear(&argv[2]);
        // The argument is a copy, so freeing argv after the call does not touch the value held by
        // p.
        ev_value_copy(&argv[2], &p.v);
        Result r;
        evsf_call(id(1), kSetPostSize, 3, argv.data(), &r.v);
        for (ScriptValue& v : argv) ev_value_free(&v);
        return r.integer();
    };
    // A change that was made answers 0, and so does the refused value further down. The answer
    // proves nothing by itself, so each size is read back.
    EXPECT_EQ(set(40, 64, 48), 0);
    EXPECT_EQ(post(kGetPostSize, 40, "display"), (std::vector<int32_t>{64, 48}));
    set(49, 33, 22);   // in place in attribute 33
    EXPECT_EQ(post(kGetPostSize, 49, "display"), (std::vector<int32_t>{33, 22}));
    // 12 bytes are the six words the attribute was built with, so the new size took the place of
    // the old one without a change of length.
    EXPECT_EQ(nd_get_attr_size_bytes(id(49), 33), 12);
    set(50, 33, 22);   // attribute 33 too short: untouched
    // 10 bytes are its five words as built.
    EXPECT_EQ(nd_get_attr_size_bytes(id(50), 33), 10);
    int32_t p[2];
    // The size is not stored in another place either: no attribute 75 was added to the movie.
    EXPECT_FALSE(nd_get_attr_size(id(50), 75, p));
    EXPECT_EQ(num(kSetPostSize, {i(40), Arg::symbol("display"), 5}), 0);   // not a point
    // The refused call left the size from the first step as it was.
    EXPECT_EQ(post(kGetPostSize, 40, "display"), (std::vector<int32_t>{64, 48}));
}

}  // namespace
}  // namespace kerntest
