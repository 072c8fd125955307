// Alerts: template reading, "%m" expansion and its cut, the button row
// layout with given label widths, and whole alerts shown and answered
// through the headless hook.
#include <cstring>
#include <string>
#include <vector>

#include "platform/backend/vkeys.h"
#include "platform/gdi/text.h"
#include "platform/sys/path.h"
#include "platform/ui/msgbox.h"
#include "shell/msg.h"
#include "shell/str.h"
#include "shell/syserr.h"
#include "uifix.h"

namespace ut {
namespace {

// Builds alert templates as raw bytes and checks how msg_parse_template, msg_expand_text and
// msg_layout_buttons treat them, then runs whole alerts through msg_alert. A template is a
// two-byte icon kind, low byte first, followed by NUL-ended strings: three button labels, the
// text, then the variants that "%m" can pick. The whole-alert tests install a modal hook before
// calling msg_alert; the hook queues the key presses that end the dialog, and the test then reads
// the recorded dialog from pf::ui_shown(). Code page, hook and shown list are shared state, so the
// order of setting and clearing them matters.
std::vector<uint8_t> tmpl_bytes(int icon, const std::vector<std::string>& strings) {
    std::vector<uint8_t> b = {static_cast<uint8_t>(icon), 0};
    for (const std::string& s : strings) {
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
    }
    return b;
}

TEST(AlertTemplate, DamagedTemplatesAreRefused) {
    MsgTemplate t;
    std::vector<uint8_t> good = tmpl_bytes(1, {"OK", "", "", "text", "v1"});
    // The undamaged bytes must parse first, so that each refusal below can be put down to the one
    // change made to them.
    ASSERT_EQ(msg_parse_template(good.data(), static_cast<uint32_t>(good.size()), &t), 0);
    EXPECT_EQ(t.icon, 1);
    EXPECT_STREQ(t.text, "text");
    EXPECT_EQ(t.variant_count, 1);
    std::vector<uint8_t> no_nul = good;
    no_nul.pop_back();
    std::vector<uint8_t> bad_icon = tmpl_bytes(4, {"OK", "", "", "text"});
    std::vector<uint8_t> three = tmpl_bytes(0, {"OK", "", ""});
    struct Case {
        const char* name;
        const std::vector<uint8_t>* bytes;
        uint32_t size;
    };
    // Each case breaks one rule: the last string must end inside the given size, the icon kind
    // must be below 4, the text must follow the three labels, and the two-byte icon field must be
    // complete. The last case passes good bytes with size 1, so the size decides and not the data
    // behind it.
    const Case cases[] = {
        {"last string without its NUL", &no_nul, static_cast<uint32_t>(no_nul.size())},
        {"icon kind 4", &bad_icon, static_cast<uint32_t>(bad_icon.size())},
        {"no text", &three, static_cast<uint32_t>(three.size())},
        {"one byte", &good, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(msg_parse_template(c.bytes->data(), c.size, &t), 5000);
    }
}

TEST(AlertTemplate, ExpansionPicksVariantsInOrderAndCuts) {
    // 400 bytes is more than the 298 an expanded text may hold, so picking this variant forces the
    // cut.
    std::string long_variant(400, 'x');
    std::vector<uint8_t> b = tmpl_bytes(0, {"", "", "", "A %m B %m C", "one", "two(%m)", long_variant, "%m", "%m!"});
    MsgTemplate t;
    ASSERT_EQ(msg_parse_template(b.data(), static_cast<uint32_t>(b.size()), &t), 0);
    struct Case {
        const char* name;
        std::vector<int32_t> args;
        std::string text;
        int used;
    };
    // Variants count from 1. With {2, 1, 1} the first "%m" picks "two(%m)", whose inner "%m" takes
    // the next argument before the outer text goes on, so three are used. With {3} the text
    // reaches 298 bytes inside the first variant, so the second "%m" takes nothing and the count
    // stays 1. With ten 4s the variant "%m" keeps picking itself; all ten are taken before the
    // limit ends it with no text, and the eleventh argument, 1, goes to the second "%m".
    const Case cases[] = {
        {"0 and 1 both pick variant 1", {0, 1}, "A one B one C", 2},
        {"a nested %m takes the next argument", {2, 1, 1}, "A two(one) B one C", 3},
        {"missing arguments count as 0", {}, "A one B one C", 2},
        {"a variant past the end expands to nothing", {9, 1}, "A  B one C", 2},
        {"the cut keeps 298 bytes", {3}, "A " + std::string(296, 'x'), 1},
        {"a variant naming itself stops at the depth limit", {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 1, 1},
         "A  B one C", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char out[MSG_TEXT_SIZE];
        // The return value counts the arguments taken, including those read past the end of the
        // list: the empty list still gives 2.
        int used = msg_expand_text(&t, c.args.data(), static_cast<int>(c.args.size()), out);
        EXPECT_EQ(std::string(out), c.text);
        EXPECT_EQ(used, c.used);
        EXPECT_LE(std::strlen(out), 298u);
    }
}

// On a double-byte code page the cut never splits a character: a lead byte
// that would be the 298th byte is left out with its trail byte.
TEST(AlertTemplate, CutKeepsDoubleByteCharactersWhole) {
    // The code page is shared by the whole process. str_init follows each change of it, here and
    // when 1252 is put back for later tests.
    str_set_code_page(932);
    str_init(7, 0);
    // The single "A" shifts the pairs by one byte, so the 149th character takes bytes 298 and 299
    // and straddles the limit. Without it the cut would fall between two characters and show
    // nothing.
    std::string text = "A";
    for (int k = 0; k < 149; ++k) text += "\x82\xA0";   // 1 + 2 * 149 bytes
    std::vector<uint8_t> b = tmpl_bytes(0, {"", "", "", text});
    MsgTemplate t;
    ASSERT_EQ(msg_parse_template(b.data(), static_cast<uint32_t>(b.size()), &t), 0);
    char out[MSG_TEXT_SIZE];
    msg_expand_text(&t, nullptr, 0, out);
    EXPECT_EQ(std::strlen(out), 297u);   // 298 would split the 149th character
    str_set_code_page(1252);
    str_init(7, 0);
}

TEST(AlertLayout, ButtonRowWithGivenLabelWidths) {
    // Template slots at 8 pixels a unit: (29, 63), (86, 63), (143, 63), 42 x 14
    // units at 6 x 13 pixels per 4 x 8 units.
    const pf::RECT slots[3] = {{43, 102, 106, 124}, {129, 102, 192, 124}, {214, 102, 277, 124}};
    struct Case {
        const char* name;
        int shown[3];
        int widths[3];
        int slot_of[3];
        pf::RECT expect[3];
        int widen;
    };
    // A lone button is centred on 160, half of the 320 pixel width; two are centred near 106 and
    // 213, the thirds. A label too long for its slot gets 24 pixels added, so 150 becomes 174 (19
    // to 193), with 12 pixels to the next button. Three labels of 200 give three buttons of 224;
    // with four spaces of 12 the row needs 720 pixels, so the dialog grows by 400.
    const Case cases[] = {
        {"one button is centred", {1, 0, 0}, {30, 0, 0}, {0, 1, 2},
         {{128, 102, 192, 124}, {}, {}}, 0},
        {"two buttons on the thirds", {1, 1, 0}, {30, 30, 0}, {0, 1, 2},
         {{75, 102, 138, 124}, {181, 102, 244, 124}, {}}, 0},
        {"digits swap the slots", {1, 1, 0}, {30, 30, 0}, {1, 0, 2},
         {{181, 102, 244, 124}, {75, 102, 138, 124}, {}}, 0},
        {"three buttons keep the template", {1, 1, 1}, {20, 20, 20}, {0, 1, 2},
         {slots[0], slots[1], slots[2]}, 0},
        {"a long label spreads the row", {1, 1, 0}, {150, 30, 0}, {0, 1, 2},
         {{19, 102, 193, 124}, {205, 102, 277, 124}, {}}, 0},
        {"a row wider than the dialog widens it", {1, 1, 1}, {200, 200, 200}, {0, 1, 2},
         {{12, 102, 236, 124}, {248, 102, 472, 124}, {484, 102, 708, 124}}, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MsgLayoutIn in{};
        in.unit = 8;
        in.client_width = 320;
        for (int i = 0; i < 3; ++i) {
            in.slot[i] = slots[i];
            in.shown[i] = c.shown[i];
            in.label_width[i] = c.widths[i];
            // slot_of maps a button to its place in the row: with {1, 0, 2} button 1 gets the
            // right-hand place, 181 to 244, and button 2 the left-hand one.
            in.slot_of[i] = c.slot_of[i];
        }
        MsgLayoutOut out{};
        msg_layout_buttons(&in, &out);
        EXPECT_EQ(out.widen, c.widen);
        // Hidden buttons are compared too; their expected rectangle is all zeros, which is also
        // what out starts with.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(out.rect[i].left, c.expect[i].left) << i;
            EXPECT_EQ(out.rect[i].right, c.expect[i].right) << i;
            EXPECT_EQ(out.rect[i].top, c.expect[i].top) << i;
            EXPECT_EQ(out.rect[i].bottom, c.expect[i].bottom) << i;
        }
    }
}

// ---- whole alerts ---------------------------------------------------------

// One list of key presses for each modal run, in order.
struct Answers {
    std::vector<std::vector<int>> runs;
    // Index of the next list to play; it moves on by one for each modal run answered.
    size_t next = 0;
};

// Modal hook that types the next list of keys into the headless backend, where the dialog's own
// loop picks them up. Once the lists are used up it presses nothing, so a test needs one list for
// each dialog it expects. The Answers object must outlive the alert, because the hook holds only a
// pointer to it.
void answer(pf::HWND, const pf::UiShown&, void* data) {
    auto* a = static_cast<Answers*>(data);
    if (a->next < a->runs.size()) press_keys(a->runs[a->next++]);
}

using Alerts = ShellUiTest;

TEST_F(Alerts, ShownWordsButtonsAndAnswers) {
    struct Case {
        const char* name;
        int number;
        std::vector<int> keys;
        int result;
        std::string text;
        std::string labels[3];   // "" = hidden
        pf::UINT beep;
    };
    // An empty text means the words are not compared, which saves repeating them for the same
    // alert. In the third case Enter has to follow Esc: Esc is ignored there, and without another
    // key nothing would end the alert.
    const Case cases[] = {
        {"Enter picks button 1", 45, {pf::VK_RETURN}, 1,
         "Unable to display icon \"Intro\" because the following error has occurred: disk is full.  Other "
         "objects may also fail to appear.  Records of this session will not be saved.",
         {"&Quit", "Continue", ""}, pf::MB_ICONHAND},
        {"Esc picks button 2 when it is shown", 45, {pf::VK_ESCAPE}, 2, "", {"&Quit", "Continue", ""}, pf::MB_ICONHAND},
        {"Esc does nothing without button 2", 24, {pf::VK_ESCAPE, pf::VK_RETURN}, 1,
         "The transition Plux (\"Intro\") specified by this icon is not available.", {"Continue", "", ""},
         pf::MB_ICONASTERISK},
        {"Tab reaches button 2", 18, {pf::VK_TAB, pf::VK_SPACE}, 2,
         "Unable to communicate with the current overlay device.", {"&Setup Video", "&Continue Without Video", ""},
         pf::MB_ICONEXCLAMATION},
        {"a mnemonic picks its button", 18, {'C'}, 2, "", {"&Setup Video", "&Continue Without Video", ""},
         pf::MB_ICONEXCLAMATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that the count of one below covers this alert alone.
        pf::ui_clear_shown();
        Answers a{{c.keys}};
        pf::ui_set_modal_hook(answer, &a);
        // The arguments must match the alert's own template: 45 takes two strings, 18 a variant
        // number, and 24 one string.
        int r = c.number == 45 ? msg_alert(45, "Intro", "disk is full")
                : c.number == 18 ? msg_alert(18, 2)
                                 : msg_alert(c.number, "Intro");
        EXPECT_EQ(r, c.result);
        // This must stop the test on failure, since the next line takes a reference to the first
        // entry.
        ASSERT_EQ(pf::ui_shown().size(), 1u);
        const pf::UiShown& shown = pf::ui_shown()[0];
        EXPECT_EQ(shown.template_id, MSG_ALERT_DIALOG);
        EXPECT_EQ(shown.caption, "Lumora");
        if (!c.text.empty()) {
            EXPECT_EQ(shown.item_text(MSG_ITEM_TEXT), c.text);
        }
        for (const pf::UiShownItem& it : shown.items) {
            // Item ids 1 to 3 are the buttons and index labels as id - 1; other items, such as the
            // text, are passed over.
            if (it.id < 1 || it.id > 3) continue;
            EXPECT_EQ(it.visible, !c.labels[it.id - 1].empty()) << it.id;
            if (it.visible) {
                EXPECT_EQ(it.text, c.labels[it.id - 1]) << it.id;
            }
        }
        EXPECT_EQ(pf::ui_last_beep(), c.beep);
    }
}

// The character set of the alert's text item, and Enter to end the alert.
void note_text_charset(pf::HWND dlg, const pf::UiShown&, void* data) {
    pf::LOGFONTA lf{};
    // The font is read while the dialog is still open. If the item has no font, or its data cannot
    // be read, -1 is stored.
    auto font = static_cast<pf::HFONT>(pf::SendDlgItemMessage(dlg, MSG_ITEM_TEXT, pf::WM_GETFONT, 0, 0));
    *static_cast<int*>(data) = font && pf::GetObject(font, sizeof lf, &lf) ? lf.lfCharSet : -1;
    press_keys({pf::VK_RETURN});
}

// A file whose host name the code page cannot hold goes by an alias in the
// engine; the alert names it by its real name.
TEST_F(Alerts, AFileTheCodePageCannotNameIsShownByItsRealName) {
    // The bytes are a UTF-8 name of three Cyrillic letters, which the Western code page has no
    // codes for.
    const std::string alias = pf::path_host_alias("\xD0\x94\xD0\xBE\xD0\xBC.l6r");
    int charset = -1;
    pf::ui_set_modal_hook(note_text_charset, &charset);
    // The alias is only the last part of the path passed in, so the alert has to find and replace
    // it inside a longer argument.
    EXPECT_EQ(msg_alert(45, ("C:\\" + alias).c_str(), "disk is full"), 1);
    ASSERT_EQ(pf::ui_shown().size(), 1u);
    EXPECT_EQ(pf::ui_shown()[0].item_text(MSG_ITEM_TEXT),
              "Unable to display icon \"C:\\\xD0\x94\xD0\xBE\xD0\xBC.l6r\" because the following error has "
              "occurred: disk is full.  Other objects may also fail to appear.  Records of this session will not be "
              "saved.");
    EXPECT_EQ(charset, pf::UTF8_CHARSET);
    // Text naming no such file keeps the dialog's own font.
    EXPECT_EQ(msg_alert(45, "Intro", "disk is full"), 1);
    // The hook stayed installed for the second alert and has overwritten the value noted from the
    // first.
    EXPECT_NE(charset, pf::UTF8_CHARSET);
}

TEST_F(Alerts, PrintfArgumentsFollowTheVariantNumbers) {
    Answers a{{{pf::VK_RETURN}}};
    pf::ui_set_modal_hook(answer, &a);
    // The numbers 1 and 3 come first and pick the variants; the strings after them then fill the
    // combined text in order: icon, driver, driver's message.
    EXPECT_EQ(msg_alert(90, 1, 3, "Boing", "drv.dll", "no device"), 1);
    ASSERT_EQ(pf::ui_shown().size(), 1u);
    EXPECT_EQ(pf::ui_shown()[0].item_text(MSG_ITEM_TEXT),
              "A problem was encountered while trying to play the sound in icon \"Boing\".  The sound driver "
              "\"drv.dll\" reports the following error:  \"no device\".");
}

TEST_F(Alerts, MissingTemplateFallsBackToAlert207ThenToTheRecoveryPoint) {
    Answers a{{{pf::VK_RETURN}}};
    pf::ui_set_modal_hook(answer, &a);
    // The number asked for, 9, ends up in the text of the alert shown in its place.
    EXPECT_EQ(msg_alert(9, 1), 1);
    ASSERT_EQ(pf::ui_shown().size(), 1u);
    EXPECT_EQ(pf::ui_shown()[0].item_text(MSG_ITEM_TEXT),
              "A serious error has occurred: Could not load message resource #9.  ");

    // Quit there reports an internal error, which leaves the caller for the
    // recovery point after its box.
    pf::ui_clear_shown();
    // Two modal runs are expected, so two lists: Q chooses Quit in the alert, and Enter closes the
    // error box that follows.
    Answers quit{{{'Q'}, {pf::VK_RETURN}}};
    pf::ui_set_modal_hook(answer, &quit);
    bool returned = false;
    EXPECT_EQ(syserr_recover([&] {
                  msg_alert(117);
                  returned = true;
              }),
              1);
    // The flag proves that msg_alert did not return to its caller: control went straight to
    // syserr_recover, which gives 1.
    EXPECT_FALSE(returned);
    ASSERT_EQ(pf::ui_shown().size(), 2u);
    EXPECT_TRUE(pf::ui_shown()[1].message_box);
    EXPECT_EQ(pf::ui_shown()[1].caption, "Internal Error");
    EXPECT_EQ(pf::ui_shown()[1].item_text(0xFFFF), "message, 284");
}

}  // namespace
}  // namespace ut
