// The Find Word palette under the host, on the virtual clock: a page's
// Navigate icon (Find, preset "cat", every occurrence, search at once)
// opens dialog 101 with its hits listed, each line the page's title and
// the text around the word, the word in bold.  The learner moves the
// palette and closes it; a resumed run that opens it again puts it where
// it was left.
#include <filesystem>

#include "e2efix.h"
#include "shapes.h"
#include "store/nd.h"
#include "testkit/flowpiece.h"
#include "testkit/pig.h"
#include "testkit/textpiece.h"
#include "testkit/waitpiece.h"
#include "tests/common/golden.h"
#include "tests/common/pinned.h"

namespace e2e {
namespace find_t {

constexpr uint32_t kBackground = 0x00A06020;
constexpr uint32_t kStyles = 45, kGraphicA = 500, kGraphicB = 501;

class FindDialogRun : public SnapshotRun {
public:
    FindDialogRun() { fake_clock = "100000"; }
    void SetUp() override {
        const std::string problem = l6test::pinned_problem();
        if (!problem.empty()) GTEST_SKIP() << problem;
        SnapshotRun::SetUp();
    }
    void TearDown() override {
        if (!IsSkipped()) SnapshotRun::TearDown();
    }

    static void text_graphic(tk::IconTree& t, uint32_t number, const std::string& text) {
        tk::PigBuilder g({40, 40, 400, 120});
        g.fill_on().fill_color(0xFFFFFF).line_on().pen(1, 1).line_color(0x000000).rect({40, 40, 400, 120});
        g.text({50, 60, 390, 100}, tk::tk_styled_text({50, 60, 390, 100}, {{text, tk::TK_STYLE_BODY}}));
        tk::StoreObject obj;
        obj.number = number;
        obj.data = g.bytes();
        t.extra.push_back(obj);
    }

    // Framework 3 "Book": page Map 10 "Cats" (Display 11, Navigate 12 to
    // Find, a Wait 13 for a key, Navigate 14 to Find again, Wait 15) and
    // page Map 16 "Dogs" (Display 17).
    static std::vector<uint8_t> piece() {
        tk::PieceOptions o;
        o.title = "Find";
        o.background = kBackground;
        const std::vector<tk::PieceVariable> vars = {{"n", 0}};
        tk::IconTree t = tk::tk_flow_piece_tree(o, {vars, {}});
        tk::tk_add_style_table(t, kStyles, tk::tk_demo_styles());
        text_graphic(t, kGraphicA, "The cat sat on the mat.");
        text_graphic(t, kGraphicB, "A dog met a cat at the gate.");
        tk::tk_add_framework(t, 3, 1, "Book");
        t.add(10, ICON_MAP, 3, 2, "Cats");
        tk::tk_add_display(t, 11, 10, kGraphicA, "Cat text");
        const tk::NavigateSettings find{.kind = 8, .search_at_once = true, .in_context = true};
        const std::vector<uint8_t> preset = tk::tk_compile("\"cat\"", vars, 0);
        tk::tk_add_navigate(t, 12, 10, find, "Find").attrs.push_back(tk::tk_attr_bytes(1046, preset));
        tk::WaitSettings w;
        w.key = true;
        tk::tk_add_wait(t, 13, 10, w, "Key");
        tk::tk_add_navigate(t, 14, 10, find, "Find again").attrs.push_back(tk::tk_attr_bytes(1046, preset));
        tk::tk_add_wait(t, 15, 10, w, "Stay");
        t.add(16, ICON_MAP, 3, 2, "Dogs");
        tk::tk_add_display(t, 17, 16, kGraphicB, "Dog text");
        return tk::tk_store_build(tk::tk_tree_image(t, false));
    }

    Surface load(const std::string& name) {
        Surface s;
        EXPECT_TRUE(surface_load_png(s, shots + "/" + name)) << "no " << name;
        return s;
    }
    std::string trace_text() const {
        std::ifstream f(root + "/steps.trace");
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    HostedRun run_until_snap(const std::string& snap) {
        const std::string trace = root + "/steps.trace";
        ::setenv("L6_STEP_TRACE", trace.c_str(), 1);
        HostedRun run = run_hosted_until(served + "/find.l6r", "Find",
                                         [&] { return trace_text().find("snap " + snap) != std::string::npos; });
        ::unsetenv("L6_STEP_TRACE");
        return run;
    }
};

// The part of a shot inside [l, r) x [t, b).
Surface crop(const Surface& s, int l, int t, int r, int b) {
    Surface out(r - l, b - t);
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x) out.set(x - l, y - t, s.at(x, y));
    return out;
}

TEST_F(FindDialogRun, ALinkOpensTheFindPaletteWithItsHitsAndAResumedRunPutsItBack) {
    const std::vector<uint8_t> bytes = piece();
    write_bytes(served + "/find.l6r", bytes);
    // The palette opens at the top right; dragged by its caption 200 pixels
    // left and down, then closed with Cancel.
    use_input_script("wait 500\nsnap found\ndrag 480 17 280 217\nwait 200\nsnap moved\nclick 401 352\nwait 200\n"
                     "snap closed\n");
    HostedRun first = run_until_snap("closed");
    EXPECT_EQ(first.exit_code, 0);
    const Surface found = load("found.png"), moved = load("moved.png"), closed = load("closed.png");
    ASSERT_FALSE(found.empty() || moved.empty() || closed.empty());
    const uint32_t caption = rgb(0x000080), background = pixel_from_colorref(kBackground);
    EXPECT_EQ(found.at(500, 16), caption) << "opened at the top right";
    EXPECT_EQ(found.at(300, 216), background);
    // The palette was widened by its labels before it showed: nothing of
    // the frame it had at its template's width (right edge at x = 609) stays
    // in its client area, above and below the controls.
    for (int y : {28, 170})
        for (int x : {608, 609, 610}) EXPECT_EQ(found.at(x, y), rgb(0xC0C0C0)) << x << "," << y;
    EXPECT_EQ(moved.at(300, 216), caption) << "dragged by its caption";
    EXPECT_EQ(moved.at(500, 16), background);
    EXPECT_EQ(closed.at(300, 216), background) << "Cancel closed it";

    // The resumed run waits for a key at the page's Wait icon; the second
    // Find link then opens the palette where it was left, searching at once.
    use_input_script("wait 500\nkey G\nwait 500\nsnap again\n");
    HostedRun second = run_until_snap("again");
    EXPECT_EQ(second.exit_code, 0);
    const Surface again = load("again.png");
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.at(300, 216), caption) << "at its remembered place";
    EXPECT_EQ(again.at(500, 16), background);
    // The hit list: "Cats" then "Dogs", the first selected, the found word
    // in the bold slot.
    const Surface list = crop(again, 191, 288, 406, 340);
    EXPECT_EQ(list.at(2, 2), caption) << "the first line is selected";
    EXPECT_EQ(list.at(2, 20), rgb(0xFFFFFF));
    EXPECT_EQ(crop(moved, 191, 288, 406, 340).pixels, list.pixels) << "the same lines as before";
    golden::check(list, std::string(L6_E2E_GOLDEN) + "/find_hits.png", L6_BIN_DIR);
}

}  // namespace find_t
}  // namespace e2e
