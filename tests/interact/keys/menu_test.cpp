// The menu bar model (extents, separators, shortcut texts and matching,
// deletes and drop-down copies) and the pull-down menu responses (the
// File menu replaced, disabled items, shortcuts, refused commands, the
// bar's order through save and restore, the window's size as the bar
// comes and goes).
#include "keyfix.h"

#include "flow/exk.h"
#include "platform/ui/menuint.h"
#include "present/font.h"
#include "present/scr.h"
#include "script/exstate.h"
#include "shell/wndpt.h"
#include "store/exrec.h"
#include "testkit/calc.h"

namespace keytest {
namespace menu_t {

// Icon numbers of the two Interactions. An Interaction's menu stands on the bar under its icon
// number, so the same values serve as bar item ids in the expected lists.
constexpr uint16_t kAsk = 8, kOther = 9;

// The width a bar item should have: its text measured in the menu font plus the padding once on
// either side. The model's edges are checked against this sum.
int label_width(const std::string& s) {
    return font_slot_text_width(0, SMENU_FONT_SLOT, s.c_str(), static_cast<int>(s.size())) + 2 * smenu_padding();
}

class Smenu : public KeyWorld {
protected:
    // The bar goes before KeyWorld::TearDown, which resets the menu module and releases the menu
    // font. A skipped run leaves both steps out.
    void TearDown() override {
        if (!IsSkipped()) smenu_destroy(&bar);
        KeyWorld::TearDown();
    }
    SmenuModel bar;
    struct Edges {
        // Starting at -1 keeps a lookup that writes nothing from passing for an item whose left
        // edge is 0.
        int32_t left = -1, right = -1;
        std::string text;
    };
    // Drops the result of smenu_get_item, so a wrong id shows up in the compared values and not as
    // a failed call. The zeroed buffer keeps the text a valid string either way.
    Edges edges(uint16_t id) {
        Edges e;
        char text[SMENU_TEXT_SIZE] = {};
        smenu_get_item(&bar, id, text, sizeof text, &e.left, &e.right);
        e.text = text;
        return e;
    }
    // A drop-down with the items (id, text, shortcut).
    static SmenuModel dropdown(std::initializer_list<std::tuple<uint16_t, const char*, uint32_t>> items) {
        // The caller owns the returned model: it is either handed to smenu_append_item as a
        // drop-down or destroyed by the test.
        SmenuModel d;
        smenu_create_popup(&d);
        for (const auto& [id, text, key] : items) smenu_append_item(&d, id, 0, text, key, nullptr);
        return d;
    }
};

TEST_F(Smenu, ExtentsInTheMenuFontAgreeWithTheDrawnBar) {
    ASSERT_EQ(smenu_create(&bar, nullptr), 1);
    // Half the widest character, rounded up, plus one: a width of 15 gives 16 / 2 + 1 = 9, a width
    // of 14 gives 15 / 2 + 1 = 8.
    EXPECT_EQ(smenu_padding(), (font_slot_max_width(SMENU_FONT_SLOT) + 1) / 2 + 1);
    ASSERT_EQ(smenu_append_item(&bar, 1, 0, "File", 0, nullptr), 1);
    ASSERT_EQ(smenu_append_item(&bar, 2, 0, "Options", 0, nullptr), 1);
    ASSERT_EQ(smenu_append_item(&bar, 3, 0, "Help", 0, nullptr), 1);
    // Items lie edge to edge from 0, so each left edge is the previous right edge and the last
    // right edge is the bar's width.
    EXPECT_EQ(edges(1).left, 0);
    EXPECT_EQ(edges(1).right, label_width("File"));
    EXPECT_EQ(edges(2).left, edges(1).right);
    EXPECT_EQ(edges(3).right, bar.width);
    // The platform lays the same bar out in a window's menu strip.
    pf::HWND w = pf::CreateWindowEx(0, "TextOwner", "bar", pf::WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, 0, 0, 0, nullptr);
    ASSERT_TRUE(w);
    ASSERT_TRUE(pf::SetMenu(w, bar.menu));
    const std::vector<pf::RECT> drawn = pf::menu_bar_layout(w, bar.menu);
    ASSERT_EQ(drawn.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const Edges e = edges(static_cast<uint16_t>(i + 1));
        // Widths are compared directly, but positions relative to the first drawn item, since the
        // window's strip need not start at 0.
        EXPECT_EQ(drawn[i].right - drawn[i].left, e.right - e.left) << i;
        EXPECT_EQ(drawn[i].left - drawn[0].left, e.left) << i;
    }
    // Detached first, because by the Win32 rule DestroyWindow also destroys a menu the window
    // still holds, and bar.menu is used again below.
    pf::SetMenu(w, 0);
    pf::DestroyWindow(w);
    // A delete lays the rest out again.
    ASSERT_EQ(smenu_delete_item(&bar, 1), 1);
    // With "File" gone, "Options" moves to 0 and "Help" starts where "Options" ends. Positions
    // count from 0, so "Help" drops from 2 to 1.
    EXPECT_EQ(edges(2).left, 0);
    EXPECT_EQ(edges(3).left, label_width("Options"));
    EXPECT_EQ(smenu_find_position(&bar, 3), 1);
    EXPECT_EQ(pf::GetMenuItemCount(bar.menu), 2);
}

TEST_F(Smenu, SeparatorsAndShortcutTextsCutToTheField) {
    ASSERT_EQ(smenu_create(&bar, nullptr), 1);
    // Ids 1 to 3 sit at positions 0 to 2. A dash makes a separator with or without the opening
    // parenthesis; a parenthesis before other text does not.
    SmenuModel d = dropdown({{1, "-", 0}, {2, "(-", 0}, {3, "(Open", 0}});
    EXPECT_NE(pf::GetMenuState(d.menu, 0, pf::MF_BYPOSITION) & pf::MF_SEPARATOR, 0u);
    EXPECT_NE(pf::GetMenuState(d.menu, 1, pf::MF_BYPOSITION) & pf::MF_SEPARATOR, 0u);
    EXPECT_EQ(pf::GetMenuState(d.menu, 2, pf::MF_BYPOSITION) & pf::MF_SEPARATOR, 0u);
    // This drop-down was never given to the bar, so the test frees it itself.
    smenu_destroy(&d);
    const uint32_t key = kKeyCtrl | 'S';
    struct Case {
        size_t length;
        std::string tail;
    };
    // The field holds 59 characters. 10 + 7 fits whole; 54 leaves 5, just enough for the tab and
    // "Ctrl", so "+S" is cut; 55 leaves 4 and the shortcut is dropped altogether; 70 is itself cut
    // to 59.
    for (const Case& c : {Case{10, "\tCtrl+S"}, Case{54, "\tCtrl"}, Case{55, ""}, Case{70, ""}}) {
        const std::string text(c.length, 'x');
        ASSERT_EQ(smenu_append_item(&bar, 5, 0, text.c_str(), key, nullptr), 1);
        const std::string t = edges(5).text;
        EXPECT_LE(t.size(), 59u) << c.length;
        EXPECT_EQ(t, text.substr(0, 59 - c.tail.size()) + c.tail) << c.length;
        // Deleted in every round so that id 5 can be appended afresh with the next length.
        smenu_delete_item(&bar, 5);
    }
}

TEST_F(Smenu, ShortcutsMatchEnabledItemsLettersInEitherCase) {
    ASSERT_EQ(smenu_create(&bar, nullptr), 1);
    SmenuModel d = dropdown({{11, "Save", kKeyCtrl | 'S'}, {12, "Next", kKeyVirtual | 0x22}});
    ASSERT_EQ(smenu_append_item(&bar, 10, 0, "Page", 0, &d), 1);
    EXPECT_EQ(d.menu, 0u) << "the drop-down was given up";
    // The letter matches in either case, but modifiers must agree exactly: an added Shift finds
    // nothing, and 0 means no match.
    EXPECT_EQ(smenu_find_shortcut(&bar, kKeyCtrl | 's'), 11);
    EXPECT_EQ(smenu_find_shortcut(&bar, kKeyCtrl | kKeyShift | 'S'), 0);
    EXPECT_EQ(smenu_find_shortcut(&bar, kKeyVirtual | 0x22), 12);
    // Disabled through a copy of the drop-down put back: not found.
    SmenuModel copy;
    ASSERT_EQ(smenu_copy_submenu(&bar, 10, &copy), 1);
    EXPECT_EQ(pf::GetMenuItemCount(copy.menu), 2);
    // The copy is separate from the bar, so the new state counts for shortcuts once
    // smenu_replace_submenu has put the copy back.
    smenu_set_state(&copy, 11, SMENU_DISABLED);
    ASSERT_EQ(smenu_replace_submenu(&bar, 10, &copy), 1);
    EXPECT_EQ(smenu_find_shortcut(&bar, kKeyCtrl | 'S'), 0);
    // Checks the platform's own menu too: "Page" is the bar's item 0 and "Save" is entry 0 of its
    // drop-down, which must now be grayed.
    const pf::HMENU native = pf::GetSubMenu(bar.menu, 0);
    EXPECT_NE(pf::GetMenuState(native, 0, pf::MF_BYPOSITION) & pf::MF_GRAYED, 0u);
    ASSERT_EQ(smenu_copy_submenu(&bar, 10, &copy), 1);
    smenu_set_state(&copy, 11, 0);
    ASSERT_EQ(smenu_replace_submenu(&bar, 10, &copy), 1);
    EXPECT_EQ(smenu_find_shortcut(&bar, kKeyCtrl | 'S'), 11) << "enabled again";
}

// ---- pull-down menu responses ----

class Exmenu : public KeyWorld {
protected:
    // Interaction `n` titled `title` with pull-down responses.
    tk::TreeIcon& interaction(tk::IconTree& t, uint16_t n, const std::string& title) {
        return t.add(n, kInteraction, 1, 2, title);
    }
    // Adds a map icon under the Interaction with a menu response; its number becomes the item's id
    // and its title the item's text. An empty `active_if` adds no condition at all, which leaves
    // the item enabled. Call it before open(t), as the tree is built first.
    tk::TreeIcon& item(tk::IconTree& t, uint16_t n, uint16_t parent, const std::string& title,
                       const std::string& active_if = "") {
        tk::TreeIcon& r = t.add(n, kMap, parent, 2, title);
        r.response = EXMENU_RESP_MENU;
        r.response_part.assign(32, 0);
        if (!active_if.empty()) r.attrs.push_back(tk::tk_attr_bytes(EXMENU_EXPR_ACTIVE, tk::tk_compile(active_if, vars, 0)));
        return r;
    }
    static std::vector<uint16_t> top_items() {
        std::vector<uint16_t> ids;
        // The lambda captures nothing, so it can be passed as a plain callback; the vector travels
        // through the void pointer. The ids come out in bar order, which the save and restore test
        // relies on.
        smenu_enumerate(exmenu_bar(), [](uint16_t id, void* d) { static_cast<std::vector<uint16_t>*>(d)->push_back(id); },
                        &ids);
        return ids;
    }
};

TEST_F(Exmenu, AnInteractionTitledFileReplacesTheDefaultFileMenu) {
    tk::IconTree t = tree();
    // Lower case and a comment after the dashes must not keep the title from counting as "File".
    interaction(t, kAsk, "file--the piece's own");
    item(t, 20, kAsk, "Open");
    item(t, 21, kAsk, "(Print");
    item(t, 22, kAsk, "Save", "n = 5");
    // Nothing here sets n to 5, so the condition is false and the item starts disabled.
    open(t);
    ASSERT_NE(exmenu_bar(), nullptr);
    EXPECT_EQ(top_items(), std::vector<uint16_t>{EXMENU_FILE});
    ASSERT_EQ(exmenu_add_interaction_menu(id(kAsk)), 1);
    EXPECT_EQ(top_items(), std::vector<uint16_t>{kAsk});
    EXPECT_EQ(exmenu_add_interaction_menu(id(kAsk)), 1) << "already there";
    SmenuModel d;
    ASSERT_EQ(smenu_copy_submenu(exmenu_bar(), kAsk, &d), 1);
    EXPECT_EQ(smenu_get_state(&d, 20), 0);
    EXPECT_EQ(smenu_get_state(&d, 21), SMENU_DISABLED) << "an opening parenthesis";
    EXPECT_EQ(smenu_get_state(&d, 22), SMENU_DISABLED) << "a false active-if";
    char text[SMENU_TEXT_SIZE];
    smenu_get_item(&d, 21, text, sizeof text, nullptr, nullptr);
    EXPECT_STREQ(text, "(Print");
    smenu_destroy(&d);
    // Enabling by hand wins over the active-if, which is still false. A fresh copy is needed to
    // see it, as the earlier one showed the state before the call.
    EXPECT_EQ(exmenu_enable_item(id(22), 1), 1);
    ASSERT_EQ(smenu_copy_submenu(exmenu_bar(), kAsk, &d), 1);
    EXPECT_EQ(smenu_get_state(&d, 22), 0);
    smenu_destroy(&d);
    exmenu_remove_interaction_menu(id(kAsk));
    EXPECT_TRUE(top_items().empty()) << "the default File menu stays away";
}

TEST_F(Exmenu, ShortcutsGetCtrlExceptTabAndEnter) {
    struct Case {
        const char* text;
        uint32_t key;
    };
    // A bare letter gets Ctrl and keeps its case. Text that names its own modifier, such as
    // "AltX", gets no Ctrl, nor does a function key, which is marked virtual instead. Empty text
    // means no shortcut, 0.
    const Case cases[] = {
        {"s", kKeyCtrl | 's'}, {"Tab", 9}, {"Enter", 13}, {"F5", kKeyVirtual | 0x74}, {"ShiftF5", kKeyShift | kKeyVirtual | 0x74},
        {"AltX", kKeyAlt | 'X'}, {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(exmenu_item_shortcut(c.text), c.key) << c.text;
}

TEST_F(Exmenu, CommandsAreRefusedWhileSuspendedOrWithBit15) {
    tk::IconTree t = tree();
    open(t);
    exk_set_suspended_flag(1);
    EXPECT_EQ(exmenu_command(EXMENU_QUIT), 0);
    // The refused Quit must leave no request behind; the same request is expected at the end, once
    // the flag is cleared.
    EXPECT_EQ(exk_request_pending(), 0);
    exk_set_suspended_flag(0);
    // The suspended flag is off again, so bit 15 alone causes this refusal.
    EXPECT_EQ(exmenu_command(0x8001), 0);
    EXPECT_EQ(exmenu_command(kAsk), 1) << "a number naming no icon is ignored";
    EXPECT_EQ(exmenu_handle_shortcut(EXMENU_QUIT_KEY), 1);
    EXPECT_EQ(exk_request_pending(), 1);
}

// Showing and hiding the bar without the keep-size option keeps the
// presentation's client area as it was, also when the bar was shown as the
// run's state was set up, before the run had its window; with the option
// the bar takes its room from the client area and moves the origin.
TEST_F(Exmenu, ShowingTheBarKeepsTheClientAreaUnlessTheWindowKeepsItsSize) {
    tk::IconTree t = tree();
    open(t);
    ASSERT_NE(exmenu_bar(), nullptr);
    // The test needs a main window of its own; the fixture's is handed back to the presentation at
    // the end.
    main_clear_window();
    ASSERT_EQ(main_create_main_window(pf::SW_SHOWNORMAL), 1);
    const pf::HWND main = main_get_window();
    pf::SetWindowPos(main, 0, 20, 30, 500, 400, pf::SWP_NOZORDER);
    // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
    auto client = [&] {
        pf::RECT c{};
        pf::GetClientRect(main, &c);
        return std::pair<int, int>{c.right, c.bottom};
    };
    const std::pair<int, int> size = client();
    pf::RECT placed;
    pf::GetWindowRect(main, &placed);
    ASSERT_GT(size.second, 100);

    // Shown before the window is the presentation's: the window grows as
    // the bar comes, its corner staying.
    scr_clear_window();
    smenu_show_bar(1, 0);
    EXPECT_EQ(smenu_bar_shown(), 1);
    scr_set_window(main);
    exmenu_attach(1);
    ASSERT_EQ(pf::GetMenu(main), exmenu_bar()->menu);
    EXPECT_EQ(client(), size) << "the bar grew the window";
    pf::RECT grown;
    pf::GetWindowRect(main, &grown);
    EXPECT_EQ(grown.left, placed.left);
    EXPECT_EQ(grown.top, placed.top);
    EXPECT_GT(grown.bottom, placed.bottom);
    // Detaching and attaching again must not add the bar's height a second time, so the bottom
    // edge has to match the first growth.
    exmenu_attach(0);
    exmenu_attach(1);
    EXPECT_EQ(pf::GetWindowRect(main, &placed), 1);
    EXPECT_EQ(placed.bottom, grown.bottom) << "attached again, the window grows no more";

    // With the window there: hidden and shown again, the client area stays.
    const std::pair<int, int> with_bar = client();
    smenu_show_bar(0, 0);
    EXPECT_EQ(pf::GetMenu(main), pf::HMENU{0});
    EXPECT_EQ(client(), with_bar);
    smenu_show_bar(1, 0);
    EXPECT_EQ(client(), with_bar);
    // The room for the bar came from the window, so the presentation's origin has not moved.
    EXPECT_EQ(scr_get_origin().y, 0);

    // Keeping the window's size, the bar covers the top of the client area.
    smenu_show_bar(0, 1);
    // Measured without the bar, as the reference for the client height lost when it returns with
    // the size kept.
    const std::pair<int, int> bare = client();
    smenu_show_bar(1, 1);
    EXPECT_LT(client().second, bare.second);
    EXPECT_EQ(scr_get_origin().y, wndpt_get_menu_height());
    // The bar comes off and the presentation gets its former window back before this one is
    // destroyed, so that neither still refers to it during teardown.
    exmenu_attach(0);
    scr_set_window(window);
    pf::DestroyWindow(main);
    main_clear_window();
}

TEST_F(Exmenu, TheBarKeepsItsOrderThroughSaveAndRestore) {
    tk::IconTree t = tree();
    interaction(t, kAsk, "Tools");
    item(t, 20, kAsk, "Ruler");
    interaction(t, kOther, "View");
    item(t, 21, kOther, "Zoom");
    calc(t, 30, 1, "n := 1");
    open(t);
    // Added against both number and tree order, 9 before 8, so a restore that merely sorted the
    // ids or walked the tree would fail.
    ASSERT_EQ(exmenu_add_interaction_menu(id(kOther)), 1);
    ASSERT_EQ(exmenu_add_interaction_menu(id(kAsk)), 1);
    const std::vector<uint16_t> before = top_items();
    EXPECT_EQ(before, (std::vector<uint16_t>{EXMENU_FILE, kOther, kAsk}));
    uint8_t block[EXMENU_STATE_SIZE] = {};
    ModuleStateMessage m;
    m.operation = EXOP_SAVE;
    m.state_size = EXMENU_STATE_SIZE;
    m.state = block;
    ASSERT_EQ(exmenu_module_state(&m), 0);
    // The block's first 16 bits name the stored record that holds the bar's ids; the test rewrites
    // that record below.
    const uint16_t record = mem_get_u16(block);
    // Closing drops the bar, so what the restore shows can come from the saved state alone.
    m.operation = EXOP_CLOSE;
    exmenu_module_state(&m);
    EXPECT_EQ(exmenu_bar(), nullptr);
    m.operation = EXOP_RESTORE;
    ASSERT_EQ(exmenu_module_state(&m), 0);
    EXPECT_EQ(top_items(), before);
    // A saved id that names no Interaction of the piece is not re-added.
    KeySet ids = set_create();
    // 30 is a calculation icon and 99 no icon at all, so both must be passed over. The default
    // File menu is kept although it is no Interaction of the piece.
    for (uint16_t id : {EXMENU_FILE, uint16_t{30}, uint16_t{99}, kAsk}) set_add(ids, id);
    ASSERT_EQ(exrec_store_record(record, ids, set_get_size(ids)), 0);
    exrec_release_record(record);
    // The operation is still EXOP_RESTORE and the block still names the same record, now with the
    // new ids. The bar from the first restore is there too and must be replaced, or kOther would
    // remain.
    ASSERT_EQ(exmenu_module_state(&m), 0);
    EXPECT_EQ(top_items(), (std::vector<uint16_t>{EXMENU_FILE, kAsk}));
    // A block size other than the module's own must be refused with an error.
    m.state_size = 12;
    EXPECT_EQ(exmenu_module_state(&m), EX_ERR_STATE_SIZE);
}

}  // namespace menu_t
}  // namespace keytest
