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

// A scripted click on the sprite while the flow waits reaches the actor
// once: one black square.
TEST_F(SpriteRun, AScriptedClickCountsOnce) {
    use_player_folder({{"tp_sprite", "sprite.p32"}});
    tk::PieceOptions o;
    o.title = "Sprites";
    o.background = kBackground;
    const std::vector<tk::PieceVariable> vars = tk::tk_flow_demo_variables();
    tk::IconTree t = tk::tk_flow_piece_tree(o, {vars, {}});
    tk::tk_set_wait_label(*t.find(1), "Continue");
    tk::TreeIcon& s = t.add(kSprite, 14, 1, 2, "Sprite");
    s.type_part.assign(8, 0);
    const std::string type = "TestSprite";
    s.attrs.push_back(tk::tk_attr_bytes(74, std::vector<uint8_t>(type.begin(), type.end() + 1)));
    tk::WaitSettings w;
    w.button = true;
    tk::tk_add_wait(t, 21, 1, w, "Hold");
    use_input_script("wait 500\nclick 150 80\nwait 500\nsnap clicked\nclick 30 34\n");
    const std::string trace =
        run_piece_to_end("spriteclick.l6r", "Sprites", tk::tk_store_build(tk::tk_tree_image(t, false)));
    ASSERT_NE(trace.find("snap clicked"), std::string::npos) << trace;
    const Surface clicked = load("clicked");
    ASSERT_FALSE(clicked.empty());
    EXPECT_EQ(clicked.at(24, 14), rgb(0)) << "one square";
    EXPECT_NE(clicked.at(32, 14), rgb(0)) << "only one";
    const uint32_t under = clicked.at(150, 50);
    EXPECT_TRUE(under == rgb(kStripe) || under == rgb(0xFFFFFF)) << "the stripes under the click";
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
