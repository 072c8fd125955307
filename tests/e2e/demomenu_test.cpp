// The bundled demo's menu bar and keys under the host, from scripted
// input on the virtual clock: the Demo drop-down opened on the first
// page, its item putting the note on screen, a key ending the page's wait
// early, Ctrl+N taking the item again on the next page, and Ctrl+Q
// ending the run before the last page.
#include <string>

#include "e2efix.h"
#include "shapes.h"
#include "testkit/demo.h"
#include "testkit/demomenu.h"
#include "tests/common/golden.h"

namespace e2e {
namespace {

constexpr uint32_t kBackground = 0x00A06020;   // COLORREF: red 0x20, green 0x60, blue 0xA0
// The Demo interaction (icon 230) takes its item (231).
const std::string kItemTaken = "msg 3 icon 000100E6 arg 000100E7";

class DemoMenuRun : public SnapshotRun {
public:
    DemoMenuRun() { fake_clock = "100000"; }
};

// The first page comes at about 5 s and waits 4 s for its button, a key
// or its countdown; the second page's panel is light blue.
TEST_F(DemoMenuRun, TheDemoMenuShowsANoteAndKeysMoveOnAndQuit) {
    use_input_script(
        "wait 6000\nclick 52 -8\nwait 100\nsnap demoopen\nclick 60 10\nwait 300\nsnap note\n"
        "key Space\nwait 1500\nsnap nextpage\nkey Ctrl+N\nwait 300\nsnap shortcut\nkey Ctrl+Q\n");
    const std::string trace = run_piece_to_end("demo.l6r", "Lumora demo", tk::tk_demo_piece());
    EXPECT_EQ(trace.find("icon 00010093"), std::string::npos) << "Ctrl+Q ended the run before the last page\n" << trace;
    const uint32_t bg = pixel_from_colorref(kBackground);
    const uint32_t note = rgb(tk::kDemoNoteFill);

    // The open drop-down lies over the page, below the Demo item.
    const Surface open = load("demoopen");
    ASSERT_FALSE(open.empty());
    // The bar grew the window: the presentation keeps its 640 x 480 and
    // more below it, the page's button and clock whole.
    EXPECT_EQ(open.width, 640);
    EXPECT_GE(open.height, 480);
    EXPECT_EQ(open.at(544, 444), rgb(0xC0C0C0)) << "the page's button";
    EXPECT_EQ(open.at(100, 12), rgb(0xC0C0C0)) << "the drop-down's face";
    EXPECT_EQ(open.at(200, 380), rgb(0xF0C060)) << "the first page";
    EXPECT_EQ(open.at(20, 444), bg) << "no note yet";
    golden::check(open, std::string(L6_E2E_GOLDEN) + "/demo_menu_open.png", L6_BIN_DIR);

    // The item puts the note at the bottom left; the page stays.
    const Surface shown = load("note");
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.at(20, 464), note) << "the note's face";
    EXPECT_EQ(shown.at(16, 420), rgb(0x202020)) << "its frame";
    EXPECT_EQ(shown.at(200, 380), rgb(0xF0C060)) << "the first page";
    EXPECT_EQ(shown.at(60, 10), bg) << "the drop-down closed";
    // The note's text keeps clear of its frame: the rows just above its
    // bottom edge are the note's face all along.
    int ink = 0;
    for (int y = tk::kDemoNoteBottom - 5; y < tk::kDemoNoteBottom - 1; ++y)
        for (int x = tk::kDemoNoteLeft + 1; x < tk::kDemoNoteRight - 1; ++x) ink += shown.at(x, y) != note;
    EXPECT_EQ(ink, 0) << "the second line runs into the bottom frame";
    EXPECT_EQ(shown.at(100, tk::kDemoNoteBottom - 1), rgb(0x202020)) << "the bottom frame";
    golden::check(shown, std::string(L6_E2E_GOLDEN) + "/demo_menu_note.png", L6_BIN_DIR);

    // A key ended the first page's wait well before its 4 s.
    const Surface next = load("nextpage");
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next.at(250, 380), rgb(0x60C0F0)) << "the second page";
    EXPECT_NE(next.at(200, 390), rgb(0xF0C060)) << "the first page gone";
    EXPECT_LT(trace_at(trace, "snap note"), trace_at(trace, "snap nextpage"));
    // Ctrl+N took the item again on the second page (the note stays where
    // it was put, its response erasing nothing by itself).
    const size_t first = trace_at(trace, kItemTaken);
    const size_t second = trace.find(kItemTaken, first + 1);
    ASSERT_NE(second, std::string::npos) << "Ctrl+N took the item\n" << trace;
    EXPECT_LT(first, trace_at(trace, "snap note"));
    EXPECT_LT(trace_at(trace, "snap nextpage"), second);
    EXPECT_LT(second, trace_at(trace, "snap shortcut"));
    const Surface again = load("shortcut");
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.at(20, 464), note) << "the note";
    EXPECT_EQ(again.at(250, 380), rgb(0x60C0F0)) << "the second page";
}

}  // namespace
}  // namespace e2e
