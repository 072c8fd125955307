// Text-entry fields: the character rules (maximum length, ForceCaps, the
// height limit undone with the selection back), terminating keys and
// judging, reactivation, the field rectangle, display modes, the copy and
// paste functions and the entry text they commit.
#include "../display/textworld.h"
#include "flow/extextq.h"
#include "platform/backend/backend.h"
#include "platform/ui/caret.h"
#include "platform/ui/clipboard.h"
#include "present/cmap.h"
#include "present/edsel.h"
#include "present/fmap.h"
#include "present/txtstyle.h"
#include "script/evsf.h"
#include "script/exbr.h"
#include "script/extrig.h"
#include "script/exvars.h"
#include "app/winedit.h"
#include "shell/str.h"
#include "testkit/styletab.h"
#include "testkit/tkbytes.h"
#include "tests/common/golden.h"
#include "tests/common/pinned.h"

#include <deque>

namespace kerntest {
namespace {

// Drives one text-entry field with display messages and checks its text, its selection, the
// committed entry and whether it was judged. A test builds a piece with a single Interaction,
// which makes the field, then sends characters, keys and mouse messages to the field's object. The
// field reports back through hooks: one sets a flag when the entry is judged, another supplies the
// terminating keys a test has listed. Text and selection are read from the edit record, the
// committed entry from the variables, so the two can be told apart where a field is judged instead
// of committed.
constexpr uint16_t kAsk = 8;
constexpr uint32_t V = 0x10000;

// Nothing in the code under test clears this; SetUp does, and a test with several cases resets it
// before each one.
bool g_judged = false;
std::vector<uint32_t> g_keys;   // what the response lists as terminating keys

// The defaults give a field without a limit: an empty maximum leaves the attribute out altogether.
// The rectangle is left, top, right, bottom, so the default is 170 wide and 18 high, room for one
// line of the test's text.
struct Options {
    std::string maximum;                       // expression 1006
    bool marker = false, judge_full = false;   // options of the interaction
    std::vector<int16_t> rect{150, 150, 320, 168};
};

class EntryField : public TextWorld {
protected:
    void SetUp() override {
        TextWorld::SetUp();
        // A skip or a fatal failure in the base's SetUp ends only that function, so it has to be
        // asked for here before anything relies on the text services.
        if (IsSkipped() || HasFatalFailure()) return;
        pf::clip_reset();
        g_judged = false;
        g_keys.clear();
        ExtextqHooks hooks;
        hooks.judge_entry = [] { g_judged = true; };
        hooks.get_entry_keys = [](NodeId, LongList keys) {
            // The list belongs to the caller and is only filled here. The keys are read at the
            // time of the call, so a test can change them after SetUp.
            for (uint32_t k : g_keys) set_add_long(keys, k);
        };
        extextq_set_hooks(&hooks);
    }
    void TearDown() override {
        if (IsSkipped()) return;
        // The hooks go first, so closing the field in the base's TearDown cannot call back into
        // this fixture.
        extextq_set_hooks(nullptr);
        TextWorld::TearDown();
    }
    // The typing state and caret go once the fields are closed.
    void after_close() override {
        // This runs from the base's TearDown after the objects are closed and before the edit
        // services are removed.
        ed_reset_typing();
        pf::caret_reset();
        pf::clip_reset();
    }

    // Root Map 1 holding Interaction 8 with the options; the field made.
    void build(const Options& o = Options{}) {
        tk::IconTree t = tree();
        tk::TreeIcon& q = t.add(kAsk, kInteraction, 1, 2, "Ask");
        // The marker is bit 3 and judging a full field bit 0 of the type part's last byte: both
        // together give 0x09.
        const uint8_t options = static_cast<uint8_t>((o.marker ? 0x08 : 0) | (o.judge_full ? 0x01 : 0));
        q.type_part = {0, 0, 0, 0, 0, 0, 0, options};
        if (!o.maximum.empty()) q.attrs.push_back(tk::tk_attr_bytes(1006, tk::tk_compile(o.maximum, vars, 0)));
        TkBytes b;
        for (int16_t v : o.rect) b.u16(static_cast<uint16_t>(v));
        q.attrs.push_back(tk::tk_attr_bytes(13, b.bytes()));
        start(t);
        const std::vector<uint8_t> bytes = tk::tk_style_table(tk::tk_arial_table({{12, -16}}, {tk::tk_font_style(2, 1)}), false);
        ASSERT_EQ(txt_read_style_table(1, bytes.data(), static_cast<int32_t>(bytes.size())), 0);
        ASSERT_EQ(extextq_create_field(id(kAsk)), 1);
    }

    // The answer comes back in two ways: as the return value, and in the message itself for codes
    // that fill it in, such as the bounds of code 25. A return of -99 means the field has no
    // object. The list is unlocked only after the message has been handled, since the record is
    // used until then.
    int32_t send(int code, DisplayMessage& m) {
        uint8_t* r = exobj_find(id(kAsk), EXOBJ_SUB_ENTRY);
        if (!r) return -99;
        const int32_t answer = dobj_send(r, code, &m);
        dml_unlock(list());
        return answer;
    }
    int32_t type(int c) {
        // Kind 2 is a character event; 1 is a key-down and 0 a key-up. The code is put in both the
        // key and the character.
        InputEvent ev{2, c, 0, c};
        DisplayMessage m;
        m.argument = &ev;
        return send(64, m);
    }
    // Gives one digit for each character, 1 for taken and 0 for refused, so "1110" says that the
    // fourth was refused.
    std::string type_all(const std::string& s) {
        std::string answers;
        for (char c : s) answers += type(static_cast<unsigned char>(c)) ? '1' : '0';
        return answers;
    }
    int32_t key(uint32_t k) {
        DisplayMessage m;
        m.key = k;
        return send(61, m);
    }
    EdHandle edit() {
        uint8_t* r = exobj_find(id(kAsk), EXOBJ_SUB_ENTRY);
        // The edit handle is used after the list is unlocked; the record pointer is not. Without a
        // field the handle is 0, so text() and sel() need the field to exist.
        const EdHandle h = r ? tobj_edit(r) : 0;
        if (r) dml_unlock(list());
        return h;
    }
    std::string text() { return ed_record(edit())->text; }
    std::pair<int, int> sel() {
        int s = 0, e = 0;
        ed_get_selection(edit(), &s, &e);
        return {s, e};
    }
    std::string entry() {
        const char* t = exvar_lock_entry_text(id(kAsk));
        // The text is copied before the unlock, which needs the pointer the lock gave.
        std::string s = t;
        exvar_unlock_entry_text(id(kAsk), t);
        return s;
    }
    static void put_clipboard(const std::string& s) {
        ASSERT_TRUE(pf::OpenClipboard(0));
        pf::EmptyClipboard();
        // The size includes the closing zero, as the CF_TEXT format expects.
        pf::SetClipboardData(pf::CF_TEXT, s.c_str(), s.size() + 1);
        pf::CloseClipboard();
    }
    static std::string clipboard() {
        std::vector<uint8_t> d;
        if (!pf::OpenClipboard(0)) return "?";
        pf::GetClipboardData(pf::CF_TEXT, &d);
        pf::CloseClipboard();
        // The data may run on past the text, so it is cut at the first zero.
        return std::string(d.begin(), std::find(d.begin(), d.end(), uint8_t{0}));
    }
    // Calls a system function through its table entry, as 31101 for copy, 31102 for cut and 31103
    // for paste. A function without an integer handler gives -99, which none of the tests expect.
    static int32_t call(int function) {
        const SystemFunctionEntry* e = evsf_entry(function);
        return e && e->handler.integer ? e->handler.integer(0, nullptr) : -99;
    }
    // Positions and field widths are worked out from the measured text, so the tests hold no pixel
    // numbers that depend on the font.
    int width(const std::string& s) {
        pf::HDC dc = pf::GetDC(0);
        const int w = txt_style_text_width(dc, 2, 1, s.data(), static_cast<int>(s.size()));
        pf::ReleaseDC(0, dc);
        return w;
    }
};

TEST_F(EntryField, TheMaximumLengthWithAndWithoutASelection) {
    Options o;
    o.maximum = "3";
    build(o);
    EXPECT_EQ(type_all("abcd"), "1110");
    EXPECT_EQ(text(), "abc");
    EXPECT_EQ(entry(), "abc") << "each character commits the entry";
    // The selection covers just the "b". Replacing it keeps the length at 3, which is why a full
    // field can still take the "x".
    ed_set_selection(edit(), 0, 1, 2);
    EXPECT_EQ(type('x'), 1) << "a selection makes room";
    EXPECT_EQ(text(), "axc");
    EXPECT_FALSE(g_judged);
}

TEST_F(EntryField, AFullFieldIsJudgedWithTheOption) {
    Options o;
    o.maximum = "3";
    o.judge_full = true;
    build(o);
    EXPECT_EQ(type_all("ab"), "11");
    EXPECT_FALSE(g_judged);
    EXPECT_EQ(type('c'), 1);
    EXPECT_TRUE(g_judged);
    EXPECT_EQ(entry(), "ab") << "judged instead of committed";
}

TEST_F(EntryField, ACharacterThatMakesTheTextTooTallIsUndoneWithItsSelection) {
    build();
    // The field is made just wide enough for the text on one line. The check below it guards the
    // test's own premise: if "W" were no wider than "a", nothing would wrap and the undo would not
    // be reached.
    const int w = width("aa bb cc") + 2;
    ASSERT_GT(width("Wa bb cc"), w) << "the wider letter must wrap the text";
    DisplayMessage m;
    m.rect = Rect{150, 150, 150 + w, 168};
    send(11, m);
    uint8_t* r = exobj_find(id(kAsk), EXOBJ_SUB_ENTRY);
    extextq_set_field_text(r, "aa bb cc");
    dml_unlock(list());
    // Selects the first "a", so typing replaces a letter and the undo has to bring back both the
    // letter and the selection.
    ed_set_selection(edit(), 0, 0, 1);
    EXPECT_EQ(type('W'), 0);
    EXPECT_EQ(text(), "aa bb cc") << "the replaced letter is back";
    EXPECT_EQ(sel(), std::make_pair(0, 1)) << "and so is the selection";
    EXPECT_EQ(ed_record(edit())->line_count(), 1);
    EXPECT_EQ(type('i'), 1) << "a narrower letter in its place fits";
    EXPECT_EQ(text(), "ia bb cc");
}

TEST_F(EntryField, TerminatingKeys) {
    struct Case {
        const char* name;
        std::vector<uint32_t> keys;   // the response's
        uint32_t key;
        bool judged;
    };
    // An empty list leaves Enter as the terminating key. As soon as the response names a key,
    // Enter no longer counts unless it is listed too.
    const Case cases[] = {
        {"Enter by default", {}, 13, true},
        {"another key by default", {}, 'x', false},
        {"a key of the response", {V | 0x70}, V | 0x70, true},
        {"Enter when the response names others", {V | 0x70}, 13, false},
        {"any key", {0x400000}, 'q', true},
    };
    build();
    for (const Case& c : cases) {
        g_keys = c.keys;
        g_judged = false;
        // The old field is erased first because creating a field that exists only reactivates it,
        // and each case needs one made with its own keys.
        exobj_erase(id(kAsk), EXOBJ_SUB_ENTRY);
        ASSERT_EQ(extextq_create_field(id(kAsk)), 1) << c.name;
        // The field answers 1 whether or not the key ends the entry, so only the flag tells the
        // cases apart.
        EXPECT_EQ(key(c.key), 1) << c.name;
        EXPECT_EQ(g_judged, c.judged) << c.name;
    }
}

TEST_F(EntryField, TabAndTheTerminatingCharacterAreNotTaken) {
    build();
    EXPECT_EQ(type('\t'), 0);
    // No keys are listed here, so Enter is the terminating key and its character is refused.
    EXPECT_EQ(type('\r'), 0);
    EXPECT_EQ(type('a'), 1);
    EXPECT_EQ(text(), "a");
}

TEST_F(EntryField, ForceCapsReachesTheEntryText) {
    build();
    exbr_set_force_caps(id(kAsk), 1);
    EXPECT_EQ(type_all("ab1z"), "1111");
    EXPECT_EQ(entry(), "AB1Z");
}

TEST_F(EntryField, ReactivationSelectsAllSoTheNextCharacterReplacesIt) {
    build();
    type_all("abc");
    // The field already exists, so this call makes no new one: it reactivates the field and
    // selects its three characters.
    EXPECT_EQ(extextq_create_field(id(kAsk)), 1);
    EXPECT_EQ(sel(), std::make_pair(0, 3));
    type('z');
    EXPECT_EQ(text(), "z");
    EXPECT_EQ(entry(), "z");
}

TEST_F(EntryField, TheRectangleAndTheDisplayMode) {
    Options o;
    o.rect = {20, 30, 23, 60};   // 3 wide
    build(o);
    pf::RECT view{};
    ed_get_view_rect(edit(), &view);
    EXPECT_EQ(view.left, 20);
    EXPECT_EQ(view.right - view.left, 5) << "a width below 5 becomes 5";
    EXPECT_EQ(view.top, 30);
    EXPECT_EQ(mode_of(kAsk, EXOBJ_SUB_ENTRY), 10) << "layer 0: mode 10";
    DisplayMessage m;
    m.word = 4;
    send(77, m);
    EXPECT_EQ(mode_of(kAsk, EXOBJ_SUB_ENTRY), 12) << "mode 4 is taken as 12";
    // The message is cleared between uses, so that the rectangle read below can only come from
    // this answer.
    m = DisplayMessage{};
    send(25, m);
    EXPECT_EQ(m.rect.left, 19) << "the bounds hold the frame's pixel";
}

TEST_F(EntryField, PasteAndCutKeepTheMaximumAndForceCaps) {
    Options o;
    o.maximum = "3";
    build(o);
    // The functions are called without arguments and so are not told of a field; the Interaction
    // is noted as the current container before they run.
    exk_note_container(id(kAsk), ICON_INTERACTION);
    put_clipboard("hello");
    EXPECT_EQ(call(31103), 0);
    EXPECT_EQ(text(), "hel") << "only what fits goes in";
    EXPECT_EQ(entry(), "hel");
    ed_set_selection(edit(), 0, 0, 2);
    EXPECT_EQ(call(31102), 0);
    EXPECT_EQ(clipboard(), "he");
    EXPECT_EQ(text(), "l");
    EXPECT_EQ(entry(), "l");
    exbr_set_force_caps(id(kAsk), 1);
    // The field holds "l", so two characters fit. The cut left the caret at 0, and the paste puts
    // "AB" in front of the "l".
    put_clipboard("abc\r\nd");
    EXPECT_EQ(call(31103), 0);
    EXPECT_EQ(text(), "ABl") << "upper case, cut at the maximum, at the caret";
    ed_set_selection(edit(), 0, 0, 2);
    EXPECT_EQ(call(31101), 1);
    EXPECT_EQ(clipboard(), "AB");
    EXPECT_EQ(text(), "ABl") << "a copy leaves the text";
}

TEST_F(EntryField, AFieldThatDoesNotAcceptTakesNothingButIsHit) {
    build();
    // With the flag set, the create call still answers 1 but the field takes no input. The flag
    // has to be cleared again before the activation near the end can succeed.
    exk_set_suspended_flag(1);
    EXPECT_EQ(extextq_create_field(id(kAsk)), 1) << "exists: reactivated";
    extextq_deactivate_field(id(kAsk));
    EXPECT_EQ(type('a'), 0);
    EXPECT_EQ(key(13), 0);
    EXPECT_FALSE(g_judged);
    DisplayMessage m;
    m.x = 160;
    m.y = 155;
    // The point lies inside the default rectangle: the field is still hit although it takes
    // neither characters nor keys.
    EXPECT_EQ(send(1, m), -1);
    exk_set_suspended_flag(0);
    EXPECT_EQ(extextq_activate_field(id(kAsk), 1, 1), 1);
    EXPECT_EQ(type('a'), 1);
}


TEST_F(EntryField, ClicksAndDragsSelectOnlyWhileTheFieldAccepts) {
    build();
    type_all("one two");
    DisplayMessage m;
    // The point falls after the "t" of "two", inside the second word, which covers positions 4 to
    // 7.
    m.x = 150 + width("one t");
    m.y = 155;
    m.word = 1;   // a double click selects by words
    EXPECT_EQ(send(6, m), 1);
    EXPECT_EQ(sel(), std::make_pair(4, 7));
    m = DisplayMessage{};
    m.x = 150 + width("o") + 1;
    m.y = 155;
    EXPECT_EQ(send(6, m), 1);
    EXPECT_EQ(sel(), std::make_pair(1, 1));
    // The message is reused from the press, so only x changes. The drag keeps position 1 as its
    // start and moves the end to 6, just after "one tw".
    m.x = 150 + width("one tw") + 1;
    send(3, m);
    EXPECT_EQ(sel(), std::make_pair(1, 6)) << "dragged";
    EXPECT_EQ(send(4, m), 1);
    extextq_deactivate_field(id(kAsk));
    m = DisplayMessage{};
    m.x = 155;
    m.y = 155;
    EXPECT_EQ(send(6, m), 0) << "no press while not accepting";
    EXPECT_EQ(sel(), std::make_pair(1, 6));
    m.word = 1;
    EXPECT_EQ(send(62, m), 0) << "the focus is refused";
}

// Kept outside the test because the queue hooks are lambdas that capture nothing.
std::deque<InputEvent> g_queue;

TEST_F(EntryField, ATerminatingKeyDropsOnlyItsOwnCharacterFromTheQueue) {
    // Only the two queue hooks are given. The test still expects the judged flag, so it counts on
    // the judging hook from SetUp staying in force beside them.
    ExtextqHooks hooks;
    hooks.peek_event = [](InputEvent* out) {
        if (g_queue.empty()) return 0;
        *out = g_queue.front();
        return 1;
    };
    hooks.pop_event = [](InputEvent* out) {
        if (g_queue.empty()) return 0;
        *out = g_queue.front();
        g_queue.pop_front();
        return 1;
    };
    extextq_set_hooks(&hooks);
    build();
    struct Case {
        InputEvent next;
        size_t left;
    };
    // Each queue holds one event, so 1 means it was left alone and 0 that it was taken. Only a
    // character event that carries the key's own character is dropped.
    const Case cases[] = {
        {{1, 13, 0, 0}, 1},     // a key-down waits for the chain
        {{0, 13, 0, 0}, 1},     // so does a key-up
        {{2, 13, 0, 13}, 0},    // Enter's own CR goes
        {{2, 'a', 0, 'a'}, 1},  // another key's character stays
    };
    for (const Case& c : cases) {
        g_queue = {c.next};
        g_judged = false;
        key(13);
        EXPECT_TRUE(g_judged);
        EXPECT_EQ(g_queue.size(), c.left) << "kind " << c.next.kind << " char " << c.next.character;
    }
    g_queue.clear();
}

TEST_F(EntryField, ADoubleByteCharacterCountsOnceTowardsTheMaximum) {
    // The code page is set before the strings are initialised and before the field is made. Both
    // are put back at the end, since they would otherwise carry over to later tests.
    str_set_code_page(932);
    str_init(7, 0);
    Options o;
    o.maximum = "2";
    build(o);
    // The lead byte is the low byte of the code and the trail byte the high one, yet the text
    // stores the lead first. The pair counts as one character, so "a" is the second and "b" is
    // over the limit.
    EXPECT_EQ(type(0xA082), 1) << "lead 0x82, trail 0xA0";
    EXPECT_EQ(type('a'), 1);
    EXPECT_EQ(type('b'), 0);
    // The literal is split because "a" is a hexadecimal digit and would otherwise be read as part
    // of the escape before it.
    EXPECT_EQ(text(), "\x82\xa0" "a");
    str_set_code_page(1252);
    str_init(7, 0);
}

TEST_F(EntryField, AFieldWithItsMarkerFrameAndCaret) {
    Options o;
    o.marker = true;
    o.rect = {40, 20, 200, 40};
    build(o);
    pf::ShowWindow(window, pf::SW_SHOW);
    pf::HDC dc = pf::GetDC(window);
    // The area is painted grey first, so that the white and dark edges of the frame and the
    // transparent parts of the marker can be told from the background.
    const pf::RECT all{0, 0, 240, 60};
    pf::HBRUSH grey = pf::CreateSolidBrush(pf::RGB(192, 192, 192));
    pf::FillRect(dc, &all, grey);
    pf::DeleteObject(grey);
    extextq_set_field_active(id(kAsk), 1);   // the frame
    EXPECT_EQ(type_all("Hello"), "11111");
    DisplayMessage m;
    m.word = 1;
    m.dc = dc;
    ASSERT_EQ(send(62, m), 1) << "the focus shows the caret";
    m = DisplayMessage{};
    send(7, m);
    m = DisplayMessage{};
    m.dc = dc;
    m.word = DOBJ_LEVEL4;
    send(0, m);
    pf::ReleaseDC(window, dc);
    // The drawing has to reach the headless screen before its pixels are read. The window is a
    // popup at (0, 0), so window and screen coordinates agree.
    pf::win_flush_screen();
    const pf::Surface& screen = pf::backend_headless()->screen();
    pf::Surface shot(240, 60);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 240; ++x) shot.set(x, y, screen.at(x, y));
    golden::check(shot, std::string(L6_TEST_DATA) + "/entry_field.png", L6_BIN_DIR);
    auto at = [&](int x, int y) { return pf::colorref_from_pixel(shot.at(x, y)); };
    const pf::COLORREF shadow = pf::RGB(128, 128, 128), white = pf::RGB(255, 255, 255), black = 0;
    // The field runs from (40, 20) to (200, 40). The dark edges lie one pixel outside its left and
    // top, and the light ones on x = 200 and y = 40, the first pixels past its right and bottom.
    EXPECT_EQ(at(39, 19), shadow) << "the frame's corner, 1 pixel outside";
    EXPECT_EQ(at(39, 39), shadow);
    EXPECT_EQ(at(200, 40), white) << "the light edges below and right";
    EXPECT_EQ(at(120, 40), white);
    EXPECT_EQ(at(201, 41), pf::RGB(192, 192, 192)) << "nothing beyond";
    EXPECT_EQ(at(120, 30), white) << "the field's background";
    uint8_t* r = exobj_find(id(kAsk), EXOBJ_SUB_ENTRY);
    ASSERT_NE(r, nullptr);
    // The line height comes from the field's record, so the marker's row follows the font: a
    // height of 16 would give row 28.
    const int mid = 20 + static_cast<int>(mem_get_u32(r + EXTEXTQ_OFF_LINE_HEIGHT)) / 2;
    dml_unlock(list());
    const pf::COLORREF navy = pf::RGB(0, 0, 128);   // the marker on a screen of many colours
    EXPECT_EQ(at(38, mid), navy) << "the marker's tip, half a line below the top";
    EXPECT_EQ(at(30, mid - 4), navy) << "its top corner";
    EXPECT_EQ(at(31, mid - 4), pf::RGB(192, 192, 192)) << "transparent around it";
    EXPECT_EQ(at(39, mid), shadow) << "the frame right of the tip";
    pf::POINT caret{};
    ASSERT_TRUE(pf::GetCaretPos(&caret));
    // The caret stands after the last letter: the field's left edge plus the measured width of the
    // text.
    EXPECT_EQ(caret.x, 40 + width("Hello"));
    EXPECT_EQ(at(caret.x, caret.y + 2), black) << "the caret, inverted over white";
    EXPECT_EQ(at(caret.x + 1, caret.y + 2), white) << "one pixel wide";
}

}  // namespace
}  // namespace kerntest
