// The input event queue: the filter, PressKey's events, a full queue and
// its put-back, a key nobody takes, the focus object's turn, Tab cycling,
// double-byte pairs, Ctrl+Q, the Wait icon's key, entry fields and the
// pre-filter, the Key variables and the reset to the root.
#include "keyfix.h"

#include "flow/exk.h"
#include "flow/extextqi.h"
#include "flow/exwind.h"
#include "present/txtstyle.h"
#include "script/evp.h"
#include "script/evsf.h"
#include "script/extrig.h"
#include "script/svid.h"
#include "shell/str.h"
#include "testkit/styletab.h"
#include "testkit/tkbytes.h"
#include "testkit/waitpiece.h"

namespace keytest {
namespace exkey_t {

constexpr uint32_t V = kKeyVirtual;

class Exkey : public KeyWorld {};

// Runs a system function by number through its integer handler and returns what that gives. A
// number with no entry, or an entry with no integer handler, yields -99, so a check for 0 fails
// plainly without calling a null pointer.
int32_t sf(int function, int argc, ScriptValue* argv) {
    const SystemFunctionEntry* e = evsf_entry(function);
    return e && e->handler.integer ? e->handler.integer(argc, argv) : -99;
}

TEST_F(Exkey, TheFilterKeepsDropsAndRewritesEvents) {
    struct Case {
        int32_t kind;
        uint32_t key;
        int keep;
        uint32_t out;
    };
    // Each row gives an event's kind and key word, whether it is kept, and the word it is kept
    // with. Caps survives in the character row but is stripped from the key-down in the last row,
    // where Caps, cleared, Ctrl and 'A' come out as Ctrl and 'A' alone.
    const Case cases[] = {
        {0, kKeyShift | '!', 1, kKeyShift | '!'},            // key-ups pass unchanged
        {2, kKeyCaps | 'a', 1, kKeyCaps | 'a'},              // so do characters
        {3, 'a', 0, 0},                                      // an unknown kind goes
        {1, kKeyShift, 0, 0},                                // a key-down of no key goes
        {1, kKeyShift | '!', 1, '!'},                        // shifted punctuation is the bare character
        {1, kKeyShift | V | 0x70, 1, kKeyShift | V | 0x70},  // Shift+F1 keeps its Shift
        {1, kKeyShift | ' ', 1, kKeyShift | ' '},            // the space keeps it too
        {1, kKeyCaps | EXKEY_CLEARED | kKeyCtrl | 'A', 1, kKeyCtrl | 'A'},
    };
    for (const Case& c : cases) {
        // Built afresh for each row because the filter rewrites the code in place.
        InputEvent e{c.kind, static_cast<int32_t>(c.key), 0, 0};
        EXPECT_EQ(exkey_filter_event(&e), c.keep) << c.kind << " " << std::hex << c.key;
        // The code is compared only for kept events; the 0 in the dropped rows is a filler and is
        // not checked.
        if (c.keep) {
            EXPECT_EQ(static_cast<uint32_t>(e.code), c.out) << std::hex << c.key;
        }
    }
    // Posting goes through the same rules: the key-down of no key is dropped and Shift+'?' is
    // stored as a bare '?', which leaves one event from two posts.
    post(1, 0);
    post(1, kKeyShift | '?');
    ASSERT_EQ(queued().size(), 1u);
    EXPECT_EQ(queued()[0].code, '?');
}

TEST_F(Exkey, PressKeyPostsDownCharacterAndUpOrTwoWithAModifier) {
    exkey_press_key('a');
    std::vector<InputEvent> q = queued();
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].kind, EXKEY_DOWN);
    EXPECT_EQ(q[1].kind, EXKEY_CHAR);
    EXPECT_EQ(q[1].character, 'a');
    EXPECT_EQ(q[2].kind, EXKEY_UP);
    exkey_flush_queue();
    // With Ctrl held there is no character event, so the press gives a key-down and a key-up only,
    // and both carry the modifier.
    exkey_press_key(kKeyCtrl | 'A');
    q = queued();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].kind, EXKEY_DOWN);
    EXPECT_EQ(q[1].kind, EXKEY_UP);
    EXPECT_EQ(q[1].code, static_cast<int32_t>(kKeyCtrl | 'A'));
    exkey_flush_queue();
    // Through the system function: the key text parsed, at most 15 characters.
    ScriptValue arg;
    // The text names the same key as the word pressed above, so the same two events are expected.
    ev_value_set_text(&arg, "CtrlA");
    EXPECT_EQ(sf(31055, 1, &arg), 0);
    ev_value_free(&arg);
    EXPECT_EQ(exkey_pending_count(), 2);
    sf(31112, 0, nullptr);
    EXPECT_EQ(exkey_pending_count(), 0) << "FlushKeys";
}

TEST_F(Exkey, AFullQueueDropsTheNewestAndAPutBackStillFits) {
    // Characters are used because the filter passes them unchanged. Codes run through the
    // alphabet: event 0 is 'a', the last one that fits is number 399, which is 'j' (399 % 26 = 9),
    // and the dropped one would have been 'k'.
    for (int i = 0; i < EXKEY_CAPACITY + 1; ++i) post(2, 'a' + i % 26, 'a' + i % 26);
    EXPECT_EQ(exkey_pending_count(), EXKEY_CAPACITY) << "the 401st dropped";
    InputEvent head;
    ASSERT_EQ(exkey_take_event(&head), 1);
    // A handler posts while the head is out; the queue is full again.
    post(2, 'Z', 'Z');
    ASSERT_EQ(exkey_pending_count(), EXKEY_CAPACITY);
    // The queue already holds its full count, so making room at the front costs the event at the
    // back. That is the upper-case 'Z', which differs from the lower-case filling, so the 'j' seen
    // at the back below proves which one went.
    exkey_put_back_event(&head);
    EXPECT_EQ(exkey_pending_count(), EXKEY_CAPACITY);
    const std::vector<InputEvent> q = queued();
    EXPECT_EQ(q.front().character, 'a') << "the head is back first";
    EXPECT_EQ(q.back().character, 'a' + (EXKEY_CAPACITY - 1) % 26) << "the newest gave way";
}

TEST_F(Exkey, AKeyNobodyTakesStaysAtTheHeadAndLaterKeysWait) {
    post(1, 'x');
    post(1, 'y');
    // The event is taken out, offered and put back, so the result is 0 and 'x' still stands before
    // 'y'. Order is kept at the price of 'y' waiting until 'x' finds a taker.
    EXPECT_EQ(exkey_handle_next(), 0);
    const std::vector<InputEvent> q = queued();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].code, 'x');
    EXPECT_EQ(exkey_last_key(), 0u) << "a put-back undoes the last key";
    // The idle pump may rest until something new comes.
    EXPECT_EQ(exkey_input_blocked(), 1);
    post(1, 'z');
    EXPECT_EQ(exkey_input_blocked(), 0);
}

TEST_F(Exkey, TheFocusObjectSeesEachEventFirst) {
    tk::IconTree t = tree();
    t.add(5, kDisplay, 1, 2, "Shown");
    open(t);
    object(5, 0);
    ASSERT_EQ(exwind_set_focus(id(5), 0), 1);
    consumes() = 1;   // it consumes, so the chain takes the key-down
    post(1, kKeyCtrl | 'B');
    post(2, 'b', 'b');
    post(0, kKeyCtrl | 'B');
    EXPECT_EQ(drain(), 3);
    ASSERT_EQ(sent().size(), 3u);
    // The messages come in queue order: 61 for the key-down, 64 for the character, 63 for the
    // key-up.
    EXPECT_EQ(sent()[0].code, 61);
    EXPECT_EQ(sent()[0].key, kKeyCtrl | 'B');
    EXPECT_EQ(sent()[1].code, 64);
    EXPECT_EQ(sent()[2].code, 63);
    EXPECT_EQ(sent()[2].key, 'B') << "a key-up goes without its modifiers";
    // The last key is still the word of the key-down, Ctrl included, although the key-up was
    // delivered without it. KeyNum gives that word as a number and Key gives it as text.
    EXPECT_EQ(exkey_last_key(), kKeyCtrl | 'B');
    ScriptValue v;
    exvar_get_value(nd_get_root(OPEN_PIECE_SLOT), SVID_KeyNum, 0, &v);
    EXPECT_EQ(ev_get_int(&v), static_cast<int32_t>(kKeyCtrl | 'B'));
    ev_value_free(&v);
    EXPECT_EQ(text_var(SVID_Key), "CtrlB");
}

TEST_F(Exkey, TabAndShiftTabWrapAroundTheObjectsThatTakeTheFocus) {
    tk::IconTree t = tree();
    for (uint16_t n = 2; n <= 5; ++n) t.add(n, kDisplay, 1, 2, "D" + std::to_string(n));
    open(t);
    object(2, 0x10, 1);
    object(3, 0x10, 2);
    object(4, 0x10, 3);
    object(5, 0x10, 4);
    // One of the four objects declines the focus, so the cycle has three stops and Tab must step
    // over the fourth.
    refuses() = id(4);
    // The walk's own order, front first, less the object that refuses.
    std::vector<NodeId> order;
    ExobjKey stop;
    // Returning 1 keeps the walk going. The callback captures nothing, so the list it fills comes
    // in through the data pointer. Expected stops are taken from this walk and not from the icon
    // numbers.
    exobj_for_each(
        [](uint8_t* r, void* data, void*) {
            if (exobj_icon_of(r) != refuses()) static_cast<std::vector<NodeId>*>(data)->push_back(exobj_icon_of(r));
            return 1;
        },
        &order, nullptr, &stop);
    ASSERT_EQ(order.size(), 3u);
    auto focus = [] {
        NodeId icon = 0;
        uint16_t sub = 0;
        exwind_get_focus(&icon, &sub);
        return icon;
    };
    EXPECT_EQ(exkey_cycle_focus(9), 0) << "without a focus Tab is not taken";
    ASSERT_EQ(exwind_set_focus(order[0], 0), 1);
    EXPECT_EQ(exkey_cycle_focus(9), 1);
    EXPECT_EQ(focus(), order[1]);
    EXPECT_EQ(exkey_cycle_focus(9), 1);
    EXPECT_EQ(focus(), order[2]);
    EXPECT_EQ(exkey_cycle_focus(9), 1);
    EXPECT_EQ(focus(), order[0]) << "the last wraps to the first";
    // The focus is on order[0] again after three Tabs, so one step back must land on order[2]. The
    // queued Tab further down then wraps forward from there to order[0].
    EXPECT_EQ(exkey_cycle_focus(kKeyShift | 9), 1);
    EXPECT_EQ(focus(), order[2]) << "Shift+Tab on the first goes to the last";
    // Through the queue too.
    post(1, 9);
    EXPECT_EQ(exkey_handle_next(), 1);
    EXPECT_EQ(focus(), order[0]);
}

// A trigger on the key events (8 and 9) of a Display icon whose
// expression counts its evaluations in n.
TEST_F(Exkey, RepeatedKeyDownsRaiseNoKeyEventsAndKeyUpsOnlyForSpecialKeys) {
    tk::IconTree t = tree();
    t.add(5, kDisplay, 1, 2, "Shown");
    open(t);
    constexpr int kProperty = 1500;
    MemHandle block = 0;
    int32_t size = 0;
    int pos = 0, len = 0;
    // The compiled expression is stored as the property itself, and the trigger record goes at a
    // fixed offset from it. Each evaluation adds 1 to n, which makes evaluations countable from
    // outside.
    ASSERT_EQ(evp_compile(id(5), "n := n + 1", &block, &size, 0, '.', ',', &pos, &len), 0);
    ASSERT_EQ(nd_set_attr(id(5), kProperty, mem_lock(block), static_cast<uint32_t>(size)), 0);
    mem_unlock(block);
    mem_free(block);
    TkBytes trig;
    // The third word is a mask with one bit for each event, here bits 8 and 9, or 0x300. One
    // ten-byte entry for each event follows: its code and two zero words. That makes 12 + 2 * 10 =
    // 32 bytes, and mask and entries must name the same events.
    trig.u32(0).u32(0).u32((1u << 8) | (1u << 9));
    for (uint16_t code : {8, 9}) trig.u16(code).u32(0).u32(0);
    const std::vector<uint8_t> a = trig.bytes();
    ASSERT_EQ(nd_set_attr(id(5), kProperty + EXTRIG_ATTR_OFFSET, a.data(), static_cast<uint32_t>(a.size())), 0);
    // The handler does nothing, since the count comes from evaluating the expression and not from
    // the handler.
    extrig_set_handler(EXTRIG_KIND_DISPLAY, [](NodeId, int, const ScriptValue*, int32_t) {});
    ASSERT_EQ(extrig_add(EXTRIG_KIND_DISPLAY, id(5), kProperty, 0, 0), 1);
    object(5, 0);
    ASSERT_EQ(exwind_set_focus(id(5), 0), 1);
    consumes() = 1;   // the focus object takes the keys, so the chain ends there
    struct Case {
        int32_t kind;
        uint32_t key;
        int32_t repeat;
        int32_t evaluations;
    };
    const Case cases[] = {
        {EXKEY_DOWN, 'k', 0, 2},        // events 8 and 9
        {EXKEY_DOWN, 'k', 1, 0},        // a repeat raises neither
        {EXKEY_UP, 'k', 0, 0},          // a character key's release raises none
        {EXKEY_UP, V | 0x70, 0, 1},     // F1's release raises event 8
        {EXKEY_DOWN, V | 0x10, 0, 2},   // a modifier key too, past the chain
    };
    for (const Case& c : cases) {
        // n keeps growing from row to row, so only the difference is compared: the rows add 2, 0,
        // 0, 1 and 2. Each event is handled before the next is posted, which ties every increase
        // to its own row.
        const int32_t before = var(1);
        post(c.kind, c.key, 0, c.repeat);
        EXPECT_EQ(exkey_handle_next(), 1);
        EXPECT_EQ(var(1) - before, c.evaluations) << c.kind << " " << std::hex << c.key << " " << c.repeat;
    }
    extrig_set_handler(EXTRIG_KIND_DISPLAY, nullptr);
}

TEST_F(Exkey, RepeatedKeyDownsStillReachTheChain) {
    tk::IconTree t = tree();
    tk::WaitSettings w;
    w.key = true;
    tk::tk_add_wait(t, 2, 1, w, "Hold");
    open(t);
    run();
    // Without this check the last expectation would also hold for a piece that never came to wait.
    ASSERT_EQ(exk_get_state(), EXK_ST_WAIT);
    // The last argument marks the key-down as a repeat. Such an event raises no trigger, yet it
    // must still be offered to the takers of keys.
    post(1, 'k', 0, 1);
    EXPECT_EQ(exkey_handle_next(), 1);
    EXPECT_NE(exk_get_state(), EXK_ST_WAIT) << "the Wait icon took the repeated key";
}

TEST_F(Exkey, ADoubleByteCharacterComesAsLeadAndTrailBetweenMadeUpKeys) {
    // In code page 932 the byte 0x82 is a lead byte, so it cannot be delivered until its trail
    // byte arrives. The setting outlives this test's objects, which is why it is put back to 1252
    // at the end.
    str_set_code_page(932);
    str_init(7, 0);
    post(1, V | 0xE5);           // the input method's key
    post(2, 0x82, 0x82);         // lead byte: held
    EXPECT_EQ(exkey_pending_count(), 1);
    post(2, 0xA0, 0xA0);         // trail byte
    const std::vector<InputEvent> q = queued();
    // One event is the input method's key and four are made from the pair: key-down, lead, trail
    // and key-up.
    ASSERT_EQ(q.size(), 5u);
    EXPECT_EQ(q[1].kind, EXKEY_DOWN);
    // The lead byte is the low byte of the word and the trail byte the high one: 0x82 | 0xA0 << 8
    // = 0xA082.
    EXPECT_EQ(q[1].code, 0xA082) << "the pair's key word";
    EXPECT_EQ(q[2].character, 0x82);
    EXPECT_EQ(q[3].character, 0xA0);
    EXPECT_EQ(q[4].kind, EXKEY_UP);
    EXPECT_EQ(q[4].code, 0xA082);
    // A flush keeps a pending lead byte.
    exkey_flush_queue();
    post(2, 0x82, 0x82);
    // The lead byte is held outside the queue, as the count of 1 above showed, so emptying the
    // queue leaves it waiting for its trail byte.
    exkey_flush_queue();
    post(2, 0xA0, 0xA0);
    EXPECT_EQ(exkey_pending_count(), 4) << "down, lead, trail, up";
    str_set_code_page(1252);
    str_init(7, 0);
}

TEST_F(Exkey, CtrlQQuitsThroughTheMenuCommandUnlessSuspended) {
    tk::IconTree t = tree();
    tk::WaitSettings w;
    tk::tk_add_wait(t, 2, 1, w, "Hold");
    open(t);
    ASSERT_NE(exmenu_bar(), nullptr) << "module 14 made the bar";
    EXPECT_EQ(smenu_find_shortcut(exmenu_bar(), kKeyCtrl | 'q'), EXMENU_QUIT) << "Ctrl+q is Ctrl+Q";
    exk_set_suspended_flag(1);
    post(1, kKeyCtrl | 'q');
    EXPECT_EQ(exkey_handle_next(), 1) << "taken, the command refused";
    // No request may be pending here, for the suspended case and also so that the request found at
    // the end can only come from the second key.
    EXPECT_EQ(exk_request_pending(), 0);
    exk_set_suspended_flag(0);
    // Without the bar the chain's own Ctrl+Q step quits.
    exmenu_destroy_bar();
    post(1, kKeyCtrl | V | 'Q');
    EXPECT_EQ(exkey_handle_next(), 1);
    EXPECT_EQ(exk_request_pending(), 1) << "the quit request";
}

TEST_F(Exkey, AWaitIconWithTheKeyOptionEndsOnAQueuedKey) {
    tk::IconTree t = tree();
    tk::WaitSettings w;
    w.key = true;
    tk::tk_add_wait(t, 2, 1, w, "Hold");
    calc(t, 3, 1, "n := 1");
    open(t);
    run();
    ASSERT_EQ(exk_get_current_icon(), id(2));
    exkey_press_key('g');
    // The kernel slice itself takes the key from the queue. Of the three events of the press it
    // uses the key-down, which ends the wait and lets the flow reach the calculation; the other
    // two are what the drain below counts.
    ex_run_kernel_slice();
    run();
    EXPECT_EQ(var(1), 1);
    EXPECT_EQ(drain(), 2) << "the character and the key-up follow";
}

TEST_F(Exkey, AResetToTheRootEmptiesTheQueue) {
    tk::IconTree t = tree();
    open(t);
    exkey_press_key('r');
    ASSERT_EQ(exkey_pending_count(), 3);
    exk_reset_to_root();
    EXPECT_EQ(exkey_pending_count(), 0);
}

// ---- entry fields ----

class ExkeyField : public KeyWorld {
protected:
    static constexpr uint16_t kAsk = 8, kNext = 9;
    // Sets up two interactions with the same attribute 13, so that typing can move from one entry
    // field to another. The order matters: the tree is opened first, then style table 1 is read,
    // and the fields are created last on the opened icons.
    void build() {
        tk::IconTree t = tree();
        for (uint16_t n : {kAsk, kNext}) {
            tk::TreeIcon& q = t.add(n, kInteraction, 1, 2, "Ask");
            TkBytes b;
            for (int16_t v : {150, 150, 320, 168}) b.u16(static_cast<uint16_t>(v));
            q.attrs.push_back(tk::tk_attr_bytes(13, b.bytes()));
        }
        open(t);
        const std::vector<uint8_t> bytes =
            tk::tk_style_table(tk::tk_arial_table({{12, -16}}, {tk::tk_font_style(2, 1)}), false);
        ASSERT_EQ(txt_read_style_table(1, bytes.data(), static_cast<int32_t>(bytes.size())), 0);
        ASSERT_EQ(extextq_create_field(id(kAsk)), 1);
        ASSERT_EQ(extextq_create_field(id(kNext)), 1);
    }
    static std::string field_text(uint16_t icon) {
        uint8_t* r = exobj_find(id(icon), EXOBJ_SUB_ENTRY);
        // A missing entry object reads as "?", which keeps it apart from an empty field. This path
        // returns without an unlock; only a found record is followed by one.
        if (!r) return "?";
        // The text is copied before the display list is unlocked, because the record's pointers
        // must not be used after that.
        const std::string s = ed_record(tobj_edit(r))->text;
        dml_unlock(exobj_display_list());
        return s;
    }
};

TEST_F(ExkeyField, EnterInOneFieldLeavesNoCarriageReturnForTheNext) {
    build();
    ASSERT_EQ(extextq_activate_field(id(kAsk), 0, 1), 1);
    exkey_press_key('a');
    EXPECT_GE(drain(), 2);
    EXPECT_EQ(field_text(kAsk), "a") << "typed once";
    // Enter is posted as its three separate events and only the key-down is handled at first. The
    // character 13 and the key-up are then still queued when the other field becomes active.
    post(1, 13);
    post(2, 13, 13);
    post(0, 13);
    EXPECT_EQ(exkey_handle_next(), 1);
    // The flow moves on to the next field before the rest is handled.
    ASSERT_EQ(extextq_activate_field(id(kNext), 0, 1), 1);
    drain();
    EXPECT_EQ(exkey_pending_count(), 0);
    EXPECT_EQ(field_text(kNext), "") << "no CR typed into the next field";
}

TEST_F(ExkeyField, TheFieldEndsOnTheKeysOfItsTextEntryResponse) {
    tk::IconTree t = tree();
    tk::TreeIcon& q = t.add(kAsk, kInteraction, 1, 2, "Ask");
    (void)q;
    // The title reads Tab|Esc|\| once the C++ escapes are resolved. The first two bars separate
    // and the last is escaped, so the keys are Tab, Esc and the bar itself, three in all.
    tk::TreeIcon& r = t.add(10, kMap, kAsk, 2, "Tab|Esc|\\|");
    r.response = 2;
    r.response_part.assign(32, 0);
    open(t);
    // The caller creates the set, the hook only fills it, and the caller frees it.
    LongList keys = set_create();
    ASSERT_NE(extextq_hooks().get_entry_keys, nullptr);
    extextq_hooks().get_entry_keys(id(kAsk), keys);
    EXPECT_EQ(set_get_count(keys), 3);
    EXPECT_TRUE(exhotkey_set_has_key('|', keys));
    set_free(keys);
}

// ---- the pre-filter ----

TEST_F(Exkey, ThePreFilterPostsOnlyACharacterComposedAfterADeadKey) {
    tk::IconTree t = tree();
    open(t);
    open_running_file()->run_flag = 1;
    // Clears any dead key remembered from earlier messages, since one left over would make the
    // plain 'e' below look composed. The same call at the end leaves nothing for later tests.
    main_reset_key_state();
    pf::MSG m{};
    m.hwnd = window;
    m.message = pf::WM_CHAR;
    m.wParam = 'e';
    int translate = 1;
    EXPECT_EQ(main_filter_key_message(&m, &translate), 1);
    EXPECT_EQ(exkey_pending_count(), 0) << "a plain character is the window procedure's to post";
    m.message = pf::WM_DEADCHAR;
    m.wParam = '^';
    // The dead key posts nothing itself; it only makes the filter treat the next character as
    // composed. That character then arrives as a single key-down with code 0xEA.
    main_filter_key_message(&m, &translate);
    m.message = pf::WM_CHAR;
    m.wParam = 0xEA;
    main_filter_key_message(&m, &translate);
    const std::vector<InputEvent> q = queued();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].kind, EXKEY_DOWN);
    EXPECT_EQ(q[0].code, 0xEA);
    // Shortcuts of the run: Ctrl+Q, a menu shortcut or a hot key.
    EXPECT_EQ(exkey_is_run_shortcut(kKeyCtrl | 'Q'), 1);
    EXPECT_EQ(exkey_is_run_shortcut('Q'), 0);
    exk_set_suspended_flag(1);
    m.message = pf::WM_DEADCHAR;
    main_filter_key_message(&m, &translate);
    m.message = pf::WM_CHAR;
    m.wParam = 0xEB;
    main_filter_key_message(&m, &translate);
    // The one event counted is the 0xEA from before; the second dead key and its character added
    // none.
    EXPECT_EQ(exkey_pending_count(), 1) << "nothing posted while suspended";
    exk_set_suspended_flag(0);
    main_reset_key_state();
}

}  // namespace exkey_t
}  // namespace keytest
