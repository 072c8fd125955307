// An icon's transition settings by its type, the defaults of missing values
// and the caps, the area an icon's effect covers, the jump's block, the
// plug-in table and the once-per-name report of a missing plug-in.
#include <map>

#include "fxfix.h"
#include "platform/ui/dlg.h"
#include "platform/ui/uihook.h"
#include "present/scr.h"
#include "shell/dlg.h"
#include "shell/msg.h"
#include "shell/wnd.h"
#include "testkit/piece.h"
#include "testkit/runworld.h"

namespace {

// Icon numbers in the test piece, one for each icon type the tests read. The root is number 1,
// reached as icon(1).
constexpr uint16_t kDisplay = 20, kErase = 21, kInteraction = 22, kFramework = 23, kCalc = 24;

// What fake_eval answers, by icon and property. An entry left out stands for a missing expression,
// which is not the same as a stored 0. The map outlives a test, so SetUp empties it.
std::map<std::pair<NodeId, uint16_t>, double> g_values;

// Hands back the caller's own fallback when there is no entry, so the code under test, not this
// fake, decides what a missing value becomes.
double fake_eval(NodeId icon, uint16_t property, double fallback) {
    auto it = g_values.find({icon, property});
    return it == g_values.end() ? fallback : it->second;
}

// Puts 1 in the high word and the number in the low word: icon(20) is 0x10014.
NodeId icon(uint16_t number) { return (NodeId{1} << 16) | number; }

class TransitionsSettings : public fxfix::FxTest {
public:
    pf::HWND window = 0;

    void SetUp() override {
        FxTest::SetUp();
        ::setenv("L6_RUNTIME_DIR", "/tmp", 0);
        pf::ui_reset();
        pf::ui_set_modal_hook(nullptr, nullptr);
        pf::ui_clear_shown();
        ASSERT_EQ(wnd_registry_init(), 1);
        ASSERT_EQ(dlg_register_classes(), 1);
        tk::tk_world_up();
        g_values.clear();
        FxServices s;
        // Must come after the base SetUp, which installs services of its own; from here on the
        // expressions are read from g_values.
        s.eval_real = fake_eval;
        fx_set_services(&s);
        tk::PieceOptions o;
        o.title = "Fx";
        tk::IconTree t = tk::tk_piece_tree(o);
        // The root keeps up to twelve bytes of what it already has and is padded with zeros, while
        // the icons added below start with twelve zero bytes.
        t.find(1)->type_part.resize(12, 0);
        // The first pair is spelled out in full because the bare braces after it take their type
        // from it. The second number is the icon's type, which decides the keys that
        // KeysByIconType checks.
        for (auto [n, kind] : {std::pair<uint16_t, uint8_t>{kDisplay, 1}, {kErase, 3}, {kInteraction, 4},
                               {kFramework, 12}, {kCalc, 8}})
            t.add(n, kind, 1, 2, "i").type_part.assign(12, 0);
        ASSERT_EQ(tk::tk_open_running_bytes(tk::tk_store_build(tk::tk_tree_image(t, false))), 0);
        pf::WNDCLASS wc;
        wc.lpfnWndProc = pf::DefWindowProc;
        wc.lpszClassName = "FxLike";
        pf::RegisterClass(&wc);
        window = pf::CreateWindowEx(0, "FxLike", "p", pf::WS_POPUP | pf::WS_VISIBLE, 0, 0, 300, 200, 0, 0, 0, nullptr);
        scr_set_window(window);
    }

    // Takes down in roughly the reverse order of SetUp. The base comes last, because it resets the
    // window and drawing layers on which the rest was built.
    void TearDown() override {
        scr_shutdown();
        tk::tk_close_running();
        tk::tk_world_down();
        fx_host_free();
        wnd_registry_free();
        pf::ui_reset();
        FxTest::TearDown();
    }
};

TEST_F(TransitionsSettings, MissingValuesTakeTheTableDefaults) {
    struct Row {
        int number;
        int chunk, duration, whole;
    };
    const Row rows[] = {{FX_SPIRAL, 112, 2000, 0}, {FX_WIPE_LEFT, 64, 500, 0},  {FX_BOX_OUT, 65, 500, 0},
                        {FX_BLINDS_H, 108, 1000, 1}, {FX_BLINDS_V, 98, 1000, 1}, {FX_DOORS_OPEN, 48, 500, 0},
                        {FX_DISSOLVE, 96, 500, 0},  {FX_PATTERN, 0, 500, 0},    {FX_ZOOM, 73, 500, 0},
                        {FX_PLAIN, 0, 0, 0},        {5, 0, 0, 0}};
    // The whole-window bit is 1 for all rows, yet just the two blinds rows answer 1: with both
    // values missing, that answer comes from the defaults as well. Rows whose defaults are all 0
    // still count as set.
    for (const Row& r : rows) {
        nd_set_prop(icon(kDisplay), 0x4020001, static_cast<uint32_t>(r.number));
        nd_set_prop(icon(kDisplay), 0x2060308, 1);   // the whole-window bit is not read for defaults
        FxSetting s;
        EXPECT_EQ(fx_read_transition(icon(kDisplay), FX_GROUP_DISPLAY, &s), r.whole) << r.number;
        EXPECT_EQ(s.chunk, r.chunk) << r.number;
        EXPECT_EQ(s.duration, r.duration) << r.number;
        EXPECT_EQ(s.set, 1);
    }
    // Only the missing one of the two takes its default.
    nd_set_prop(icon(kDisplay), 0x4020001, FX_SPIRAL);
    // Property 1047 is the duration in seconds, so 1.5 becomes 1500 ms. The chunk, 1048, stays
    // missing and takes the spiral's 112.
    g_values[{icon(kDisplay), 1047}] = 1.5;
    FxSetting s;
    fx_read_transition(icon(kDisplay), FX_GROUP_DISPLAY, &s);
    EXPECT_EQ(s.duration, 1500);
    EXPECT_EQ(s.chunk, 112);
    // A plug-in's missing values are 0 and it covers the changed area.
    nd_set_prop(icon(kDisplay), 0x4020001, FX_PLUGIN);
    g_values.clear();
    // The whole-window bit is still 1 from the loop above, so this 0 shows that the bit is not
    // read here either.
    EXPECT_EQ(fx_read_transition(icon(kDisplay), FX_GROUP_DISPLAY, &s), 0);
    EXPECT_EQ(s.chunk, 0);
    EXPECT_EQ(s.duration, 0);
}

TEST_F(TransitionsSettings, DurationsAndChunksAreCapped) {
    struct Row {
        double seconds, chunk;
        int duration, want_chunk;
    };
    // 45 s would be 45000 ms and is held to 30000; a chunk of 300 is held to 128. Fractions are
    // dropped, so 10.9 gives 10, and 0.0004 s, which is 0.4 ms, gives 0. The last row sits exactly
    // on both caps and passes unchanged.
    const Row rows[] = {{45, 300, 30000, 128}, {2.5, 10.9, 2500, 10}, {0.0004, 0, 0, 0}, {30, 128, 30000, 128}};
    for (const Row& r : rows) {
        g_values[{icon(kDisplay), 1047}] = r.seconds;
        g_values[{icon(kDisplay), 1048}] = r.chunk;
        FxSetting s;
        fx_read_transition(icon(kDisplay), FX_GROUP_DISPLAY, &s);
        EXPECT_EQ(s.duration, r.duration) << r.seconds;
        EXPECT_EQ(s.chunk, r.want_chunk) << r.chunk;
    }
}

// Each type's keys: the number, the whole-window bit and the expressions.
TEST_F(TransitionsSettings, KeysByIconType) {
    struct Row {
        uint16_t number;
        uint16_t group;
        uint32_t number_key, whole_key;
        uint16_t duration, chunk;
    };
    // An interaction icon has two transitions, told apart by the group: 67 reads 1049 and 1050, 63
    // reads 1047 and 1048. Their number and whole-window keys differ too.
    const Row rows[] = {{kDisplay, 63, 0x4020001, 0x2060308, 1047, 1048},
                        {kErase, 63, 0x4000001, 0x2010410, 1047, 1048},
                        {kInteraction, 67, 0x4060001, 0x2080308, 1049, 1050},
                        {kInteraction, 63, 0x4020001, 0x2080204, 1047, 1048},
                        {kFramework, 63, 0x4040001, 0x2050780, 1047, 1048}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "icon " << r.number << " group " << r.group);
        // With just this row's two properties present, a read of any other property would find
        // nothing and fail the checks on duration and chunk below.
        g_values.clear();
        g_values[{icon(r.number), r.duration}] = 1;
        g_values[{icon(r.number), r.chunk}] = 20;
        nd_set_prop(icon(r.number), r.number_key, FX_WIPE_UP);
        EXPECT_EQ(fx_icon_transition(icon(r.number), r.group), FX_WIPE_UP);
        FxSetting s;
        // Both values are present, so the whole-window bit now decides the answer; the same read
        // is made with it at 0 and at 1.
        nd_set_prop(icon(r.number), r.whole_key, 0);
        EXPECT_EQ(fx_read_transition(icon(r.number), r.group, &s), 0);
        EXPECT_EQ(s.duration, 1000);
        EXPECT_EQ(s.chunk, 20);
        nd_set_prop(icon(r.number), r.whole_key, 1);
        EXPECT_EQ(fx_read_transition(icon(r.number), r.group, &s), 1);
        // Puts both keys back to 0, since the next row may use the same icon, as the two
        // interaction rows do.
        nd_set_prop(icon(r.number), r.whole_key, 0);
        nd_set_prop(icon(r.number), r.number_key, 0);
    }
    // Types without a whole-window key, and the root, cover the whole area.
    g_values[{icon(kCalc), 1047}] = 1;
    // Both values are given so that the answer cannot come from the defaults. The setting pointer
    // may be null when just the area answer is wanted.
    g_values[{icon(kCalc), 1048}] = 1;
    EXPECT_EQ(fx_read_transition(icon(kCalc), 63, nullptr), 1);
    g_values[{icon(1), 1047}] = 1;
    g_values[{icon(1), 1048}] = 1;
    nd_set_prop(icon(1), 0x4070001, FX_DISSOLVE);
    EXPECT_EQ(fx_icon_transition(icon(1), 63), FX_DISSOLVE);
    EXPECT_EQ(fx_read_transition(icon(1), 63, nullptr), 1);
}

// An icon's effect covers the changed bounds, or the whole area when it
// asks; its chunk becomes n = max(128 - chunk, 1).
TEST_F(TransitionsSettings, AnIconsEffectCoversTheChangedBoundsOrTheWholeArea) {
    g_values[{icon(kDisplay), 1047}] = 0;
    g_values[{icon(kDisplay), 1048}] = 124;   // n = 4
    nd_set_prop(icon(kDisplay), 0x4020001, FX_WIPE_DOWN);
    // 32 wide and 16 high, so n = 4 gives four copies of 4 rows. When the whole area is asked for,
    // n stays 4 and the copies span all 64 rows.
    const Rect changed{8, 8, 40, 24};
    EXPECT_EQ(fx_run(win, off, changed, area(), FX_WIPE_DOWN, icon(kDisplay), 63), 1);
    ASSERT_EQ(rec.copies.size(), 4u);
    for (const fxfix::Copy& c : rec.copies) {
        EXPECT_EQ(c.x, 8);
        EXPECT_EQ(c.w, 32);
        EXPECT_EQ(c.h, 4);
    }
    rec.copies.clear();
    nd_set_prop(icon(kDisplay), 0x2060308, 1);
    EXPECT_EQ(fx_run(win, off, changed, area(), FX_WIPE_DOWN, icon(kDisplay), 63), 1);
    ASSERT_EQ(rec.copies.size(), 4u);
    EXPECT_EQ(rec.copies[0].w, W);
    EXPECT_EQ(rec.copies[3].y + rec.copies[3].h, H);
    // A plain number: the covered area at once.
    rec.copies.clear();
    nd_set_prop(icon(kDisplay), 0x2060308, 0);
    // The icon still stores FX_WIPE_DOWN; the number passed in is what selects the plain copy, and
    // the result is 0 instead of 1.
    EXPECT_EQ(fx_run(win, off, changed, area(), FX_PLAIN, icon(kDisplay), 63), 0);
    ASSERT_EQ(rec.copies.size(), 1u);
    EXPECT_EQ(rec.copies[0].w, 32);
}

TEST_F(TransitionsSettings, TheJumpBlockTakesThePiecesOwnTransition) {
    ASSERT_EQ(fx_host_init(), 1);
    nd_set_prop(icon(1), 0x4070001, FX_BOX_IN);
    g_values[{icon(1), 1047}] = 0.25;
    g_values[{icon(1), 1048}] = 100;
    EXPECT_EQ(fx_note_jump_transition(icon(1)), FX_BOX_IN);
    uint8_t* b = nullptr;
    ASSERT_EQ(fx_lock_pending(&b), 1);
    EXPECT_EQ(mem_get_u16(b + FX_PENDING_FLAG), 1);
    // Stays 100 in the block; it is not turned into n = 28 at this point.
    EXPECT_EQ(mem_get_u32(b + FX_PENDING_CHUNK), 100u) << "handed on as it is";
    EXPECT_EQ(mem_get_u32(b + FX_PENDING_DURATION), 250u);
    fx_unlock_pending();
    // Icon 0 makes the run take its settings from the pending block. The flag goes from 1 to 0, so
    // one noted jump serves one run.
    EXPECT_EQ(fx_run(win, off, area(), area(), FX_BOX_IN, 0, 63), 1);
    EXPECT_TRUE(window_shows_picture());
    ASSERT_EQ(fx_lock_pending(&b), 1);
    EXPECT_EQ(mem_get_u16(b + FX_PENDING_FLAG), 0);
    fx_unlock_pending();
}

TEST_F(TransitionsSettings, PluginTableIsSortedAndKeepsTheFirstOfAName) {
    EXPECT_EQ(fx_find_plugin("Ripple"), 0);
    // Adding answers 0 on success and also for a name already there. Names compare without regard
    // to case, so RIPPLE is dropped and the count stays 2. Lookups count from 1 in sorted order,
    // which puts Fade before the earlier ripple; 0 means not found.
    ASSERT_EQ(fx_add_plugin(7, "ripple", 1), 0);
    ASSERT_EQ(fx_add_plugin(8, "Fade", 2), 0);
    ASSERT_EQ(fx_add_plugin(9, "RIPPLE", 3), 0);
    EXPECT_EQ(fx_plugin_count(), 2);
    EXPECT_EQ(fx_find_plugin("fade"), 1);
    EXPECT_EQ(fx_find_plugin("Ripple"), 2);
    EXPECT_EQ(fx_find_plugin(""), 0);
    // TearDown calls this again, so it has to cope with a table that is already empty.
    fx_host_free();
    EXPECT_EQ(fx_plugin_count(), 0);
}

TEST_F(TransitionsSettings, AMissingPluginIsReportedOncePerName) {
    fx_report_missing("Ripple");
    fx_report_missing("Ripple");
    fx_report_missing("Page Curl");
    ASSERT_EQ(pf::ui_shown().size(), 2u);
    EXPECT_EQ(pf::ui_shown()[0].item_text(MSG_ITEM_TEXT),
              "The transition Plux (\"Ripple\") specified by this icon is not available.");
    EXPECT_EQ(pf::ui_shown()[1].item_text(MSG_ITEM_TEXT),
              "The transition Plux (\"Page Curl\") specified by this icon is not available.");
    // A jump naming a plug-in that is not there: reported, copied plainly.
    ASSERT_EQ(fx_host_init(), 1);
    uint8_t* b = nullptr;
    ASSERT_EQ(fx_lock_pending(&b), 1);
    // Five letters go in without a terminator, so the closing quote checked at the end also shows
    // that the name stops after them.
    std::memcpy(b + FX_PENDING_SYMBOL, "swirl", 5);
    fx_unlock_pending();
    // The run still answers 1 although the plug-in is missing, and the whole picture arrives
    // through the plain copy.
    EXPECT_EQ(fx_run(win, off, area(), area(), FX_PLUGIN, 0, 63), 1);
    EXPECT_TRUE(window_shows_picture());
    ASSERT_EQ(pf::ui_shown().size(), 3u);
    EXPECT_NE(pf::ui_shown()[2].item_text(MSG_ITEM_TEXT).find("\"swirl\""), std::string::npos);
}

}  // namespace
