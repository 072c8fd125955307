// A Sprite icon of the asset test Plux (tp_sprite) played by the built
// player on the virtual clock, from its own player folder: the actor draws
// its stripes at the asset's bounds, and the sprite functions reach the
// actor through the script functions' hooks.
#include <string>

#include "e2efix.h"
#include "testkit/flowpiece.h"
#include "testkit/textpiece.h"
#include "testkit/waitpiece.h"
#include "tests/common/golden.h"

namespace e2e {
namespace sprite_t {

constexpr uint32_t kBackground = 0x00A06020;
constexpr uint16_t kSprite = 20;
// The asset's bounds: (20, 10) to (220, 110), stripes 10 wide.
constexpr uint32_t kStripe = 0x3366CC;

class SpriteRun : public SnapshotRun {
public:
    SpriteRun() { fake_clock = "100000"; }

    std::vector<uint8_t> piece() {
        tk::PieceOptions o;
        o.title = "Sprites";
        o.background = kBackground;
        const std::vector<tk::PieceVariable> vars = tk::tk_flow_demo_variables();
        tk::IconTree t = tk::tk_flow_piece_tree(o, {vars, {}});
        tk::TreeIcon& s = t.add(kSprite, 14, 1, 2, "Sprite");
        s.type_part.assign(8, 0);
        const std::string type = "TestSprite";
        s.attrs.push_back(tk::tk_attr_bytes(74, std::vector<uint8_t>(type.begin(), type.end() + 1)));
        const std::string id = std::to_string((1 << 16) | kSprite);
        tk::tk_add_calc(t, 21, 1, "snap shown", tk::tk_compile("passes := 1", vars));
        tk::tk_add_calc(t, 22, 1, "calls",
                        tk::tk_compile("SetSpriteProperty(" + id + ", #clicks, 1)\rpasses := CallSprite(" + id +
                                           ", #add, 2)",
                                       vars));
        tk::tk_add_calc(t, 23, 1, "snap clicked", tk::tk_compile("passes := passes + 1", vars));
        return tk::tk_store_build(tk::tk_tree_image(t, false));
    }
};

TEST_F(SpriteRun, TheActorDrawsAndTheSpriteFunctionsReachIt) {
    use_player_folder({{"tp_sprite", "sprite.p32"}});
    const std::string trace = run_piece_to_end("sprite.l6r", "Sprites", piece());
    ASSERT_NE(trace.find("snap clicked"), std::string::npos) << trace;

    Surface shown;
    ASSERT_TRUE(surface_load_png(shown, shots + "/shown.png"));
    EXPECT_EQ(shown.at(25, 50), rgb(kStripe)) << "the first stripe";
    EXPECT_EQ(shown.at(35, 50), rgb(0xFFFFFF)) << "white between";
    EXPECT_EQ(shown.at(5, 5), pixel_from_colorref(kBackground));
    EXPECT_EQ(shown.at(230, 50), pixel_from_colorref(kBackground)) << "right of the sprite";
    golden::check(shown, std::string(L6_E2E_GOLDEN) + "/sprite_shown.png", L6_BIN_DIR);

    // One click set, two added: three black squares along the top edge.
    Surface clicked;
    ASSERT_TRUE(surface_load_png(clicked, shots + "/clicked.png"));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(clicked.at(24 + 8 * k, 14), rgb(0)) << "square " << k;
    EXPECT_NE(clicked.at(24 + 8 * 3, 14), rgb(0)) << "no fourth";
    golden::check(clicked, std::string(L6_E2E_GOLDEN) + "/sprite_clicked.png", L6_BIN_DIR);
}

// A sprite held on screen by a Wait, whose button the script's last click
// presses.  A ticking asset's actors keep the idle steps going.
std::vector<uint8_t> held_piece(bool ticking) {
    tk::PieceOptions o;
    o.title = "Sprites";
    o.background = kBackground;
    const std::vector<tk::PieceVariable> vars = tk::tk_flow_demo_variables();
    tk::IconTree t = tk::tk_flow_piece_tree(o, {vars, {}});
    tk::tk_set_wait_label(*t.find(1), "Continue");
    if (ticking) {
        const std::string id = std::to_string((1 << 16) | kSprite);
        tk::tk_add_calc(t, 19, 1, "ticking", tk::tk_compile("SetIconProperty(" + id + ", #ticks, 1)", vars));
    }
    tk::TreeIcon& s = t.add(kSprite, 14, 1, 2, "Sprite");
    s.type_part.assign(8, 0);
    const std::string type = "TestSprite";
    s.attrs.push_back(tk::tk_attr_bytes(74, std::vector<uint8_t>(type.begin(), type.end() + 1)));
    tk::WaitSettings w;
    w.button = true;
    tk::tk_add_wait(t, 21, 1, w, "Hold");
    return tk::tk_store_build(tk::tk_tree_image(t, false));
}

// Where the stripes start in both phases (below the wait's button).
constexpr int kStripeY = 80;

// The actor takes an idle step at every pass of the motion task, which
// runs every millisecond while it has a display-notice client (the
// ticking actor); each step swaps the stripes with the white between
// them, so on the virtual clock the frames one millisecond apart are the
// two phases, the same in every run.
TEST_F(SpriteRun, IdleStepsSwapTheStripesAtFixedTimes) {
    use_player_folder({{"tp_sprite", "sprite.p32"}});
    ::setenv("L6_SNAPSHOT_TIMES", "1000,1001", 1);
    use_input_script("wait 1200\nclick 30 34\n");
    run_piece_to_end("spriteidle.l6r", "Sprites", held_piece(true));
    const Surface a = load("t1000"), b = load("t1001");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(a.at(25, kStripeY), rgb(0xFFFFFF));
    EXPECT_EQ(a.at(35, kStripeY), rgb(kStripe));
    EXPECT_EQ(b.at(25, kStripeY), rgb(kStripe));
    EXPECT_EQ(b.at(35, kStripeY), rgb(0xFFFFFF));
    for (const Surface* f : {&a, &b}) EXPECT_EQ(f->at(230, 50), pixel_from_colorref(kBackground)) << "outside";
    golden::check(a, std::string(L6_E2E_GOLDEN) + "/sprite_step_even.png", L6_BIN_DIR);
    golden::check(b, std::string(L6_E2E_GOLDEN) + "/sprite_step_odd.png", L6_BIN_DIR);
}

// A scripted click on the sprite while the flow waits reaches the actor
// once: one black square.
TEST_F(SpriteRun, AScriptedClickCountsOnce) {
    use_player_folder({{"tp_sprite", "sprite.p32"}});
    use_input_script("wait 500\nclick 150 80\nwait 500\nsnap clicked\nclick 30 34\n");
    const std::string trace = run_piece_to_end("spriteclick.l6r", "Sprites", held_piece(false));
    ASSERT_NE(trace.find("snap clicked"), std::string::npos) << trace;
    const Surface clicked = load("clicked");
    ASSERT_FALSE(clicked.empty());
    EXPECT_EQ(clicked.at(24, 14), rgb(0)) << "one square";
    EXPECT_NE(clicked.at(32, 14), rgb(0)) << "only one";
    // Without a display-notice client the motion task stops once nothing
    // moves, so the actor takes few steps, the same in every run.
    EXPECT_EQ(clicked.at(155, 50), rgb(kStripe)) << "the stripes under the click";
    EXPECT_EQ(clicked.at(145, 50), rgb(0xFFFFFF));
}

// A second start resumes the finished run: the sprite comes back with its
// actor's click count.
TEST_F(SpriteRun, AResumeShowsTheSameCount) {
    use_player_folder({{"tp_sprite", "sprite.p32"}});
    const std::string trace = run_piece_to_end("sprite.l6r", "Sprites", piece());
    ASSERT_NE(trace.find("snap clicked"), std::string::npos) << trace;
    const std::string steps = root + "/resumed.trace";
    ::setenv("L6_STEP_TRACE", steps.c_str(), 1);
    use_input_script("wait 100\nsnap resumed\nclose\n");
    HostedRun second = run_hosted_watching(served + "/sprite.l6r", "Sprites", [](const HostServer&) { return false; });
    ::unsetenv("L6_STEP_TRACE");
    EXPECT_EQ(second.exit_code, 0);
    const std::string resumed_steps = read_text(steps);
    EXPECT_FALSE(resumed_steps.empty());
    EXPECT_EQ(resumed_steps.find("msg 0 icon 00010016"), std::string::npos) << "the calls ran again";
    const Surface resumed = load("resumed");
    ASSERT_FALSE(resumed.empty());
    for (int k = 0; k < 3; ++k) EXPECT_EQ(resumed.at(24 + 8 * k, 14), rgb(0)) << "square " << k;
    EXPECT_NE(resumed.at(24 + 8 * 3, 14), rgb(0)) << "no fourth";
}

}  // namespace sprite_t
}  // namespace e2e
