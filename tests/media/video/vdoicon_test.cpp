// Video icons in the flow with the test driver: the commands of a start,
// the frames it chooses, the poll that releases the kernel, the triggers,
// the module operations that restart an icon, the Video functions, and the
// Media functions' hooks.
#include <cstring>

#include "flow/exerase.h"
#include "flow/exanim.h"
#include "flow/exk.h"
#include "flow/exobj.h"
#include "present/dobj.h"
#include "script/evsf.h"
#include "script/sfsvc.h"
#include "script/svid.h"
#include "script/sysvar.h"
#include "vdoicfix.h"

namespace vdoicon_test_t {

using namespace vdoictest;

// Runs Video icons in small trees and checks the exact commands that reach the player and overlay
// drivers. Most tests start a tree, clear the log, trigger one action and compare what was sent
// since. The first group covers starting, polling, triggers, restarts and the script functions;
// the second adds display objects, to show that the overlay moves with the object the icon names.
// The two constants are the numbers of the script variables n and m, and m turning 1 proves that
// the flow went past the Video icon.
constexpr int kN = 1, kM = 2;

class VideoIcon : public VideoIconTest {};

// Builds a trigger record of a 12-byte head and one 10-byte entry. The variable number is stored
// low byte first: variable 1 gives bytes 1 and 0 at offsets 14 and 15.
std::vector<uint8_t> trigger_on_variable(uint16_t variable) {
    std::vector<uint8_t> d(12 + 10, 0);
    d[8] = 1u << 1;   // mask: event 1
    d[12] = 1;        // code 1
    d[14] = static_cast<uint8_t>(variable);
    d[15] = static_cast<uint8_t>(variable >> 8);
    return d;
}

// Reads a system variable as seen from the given icon. The number is taken out before the value is
// freed.
int32_t sysvar_int(int id, NodeId icon) {
    ScriptValue v;
    sysvar_get_value(0, id, icon, &v);
    const int32_t n = ev_get_int(&v);
    ev_value_free(&v);
    return n;
}

ScriptValue int_value(int32_t n) {
    ScriptValue v{};
    ev_value_set_int(n, &v);
    return v;
}

TEST_F(VideoIcon, AStartSendsItsCommandsInOrderAndWaits) {
    tk::IconTree t = tree();
    VideoOptions o;
    o.sound = true;
    o.channel2 = true;
    video(t, 2, 1, o, {{VDO_EXPR_START, "100"}, {VDO_EXPR_END, "250"}});
    calc(t, 3, 1, "m := 1");
    start(t);
    run();
    // The flow stands on icon 2 because go_on is off, so the calc icon behind it has not run and m
    // is still 0.
    EXPECT_EQ(exk_get_current_icon(), id(2));
    EXPECT_EQ(exk_get_state(), EXK_ST_WAIT);
    EXPECT_EQ(var(kM), 0);
    // The order is part of the check: the search to the start frame comes before the picture is
    // turned on and before play. In "player 12 3" the channels are bits, 1 for the first and 2 for
    // the second, so both together give 3.
    const std::vector<std::string> want = {
        "player 1 Com1", "overlay 25 0", "overlay 27",   // opened by the check
        "overlay 29 0 0 0 0",                             // hidden
        "player 9 3",                                     // speed
        "player 5 100",                                   // search
        "player 12 3", "player 11 1", "player 10 1",      // channels, sound, picture
        "overlay 29 0 0 0 0",                             // no placement object
        "player 4 250 1 0"};                              // play at normal speed
    EXPECT_EQ(commands(), want);
    EXPECT_EQ(vdo_get_icon(), id(2));
    // The task is keyed by the icon's id; it is the one that later ends the wait.
    EXPECT_EQ(extask_exists(EXTASK_VIDEO, static_cast<int32_t>(id(2)), 0), 1);
}

struct FrameCase {
    const char* name;
    int speed;
    const char* start;
    const char* end;
    // Other commands of the start are filtered out before the comparison, so only these two kinds
    // are listed.
    std::vector<std::string> sent;   // search and play
};

TEST_F(VideoIcon, StartAndEndFramesAreCutToTheDisc) {
    ::setenv("L6_VDR_FRAMES", "500", 1);
    // The disc has 500 frames here. Start 900 and end 1000 both become 500. An end of 0 becomes 1,
    // the start is pulled from 40 to 1 as well, and the last number of the play command turns to 1
    // for backwards. Start 300 with end 20 searches 20, yet that play still counts as forwards.
    // The number before it is 1 for the speed 3 rows and 0 for speeds 1 and 5.
    const FrameCase cases[] = {
        {"speed 0 only searches", 0, "40", "90", {"player 5 40"}},
        {"start beyond the disc", 3, "900", "1000", {"player 5 500", "player 4 500 1 0"}},
        {"end frame 0 plays back to 1", 3, "40", "0", {"player 5 1", "player 4 1 1 1"}},
        {"no end: the disc's last", 5, "1", "", {"player 5 1", "player 4 500 0 0"}},
        {"start beyond the end frame", 1, "300", "20", {"player 5 20", "player 4 20 0 0"}},
        {"negative start counts as 0", 3, "-5", "60", {"player 5 1", "player 4 60 1 0"}},
    };
    for (const FrameCase& c : cases) {
        tk::IconTree t = tree();
        VideoOptions o;
        o.speed = c.speed;
        o.go_on = true;
        std::vector<std::pair<uint16_t, std::string>> exprs = {{VDO_EXPR_START, c.start}};
        // An empty end text adds no attribute at all, which is a different case from an end frame
        // of 0: play then runs to frame 500.
        if (*c.end) exprs.push_back({VDO_EXPR_END, c.end});
        video(t, 2, 1, o, exprs);
        start(t);
        // Opening the drivers before the log is cleared keeps the opening commands out of the
        // result. The frame count is set in the environment before this, so that the driver can
        // take it up.
        ASSERT_EQ(vdo_ensure_open(vdo_state()), 0);
        clear_log();
        vdo_play_icon(id(2), 0);
        std::vector<std::string> got;
        const std::vector<std::string> all = commands();
        for (const std::string& l : all)
            if (l.rfind("player 5", 0) == 0 || l.rfind("player 4", 0) == 0) got.push_back(l);
        EXPECT_EQ(got, c.sent) << c.name;
        const bool has_speed = std::find(all.begin(), all.end(), "player 9 " + std::to_string(c.speed)) != all.end();
        // At speed 0 neither a speed nor a play command is sent; the icon just shows its start
        // frame.
        EXPECT_EQ(has_speed, c.speed != 0) << c.name;
        // Each round closes its piece and the kernel state, so that the next tree starts afresh.
        close_current_piece(0);
        ex_close_state();
    }
}

TEST_F(VideoIcon, ThePollReleasesTheKernelOnceThePlayerIsNotBusy) {
    ::setenv("L6_VDR_BUSY", "3", 1);
    tk::IconTree t = tree();
    video(t, 2, 1, VideoOptions{}, {{VDO_EXPR_START, "10"}, {VDO_EXPR_END, "40"}});
    calc(t, 3, 1, "m := 1");
    start(t);
    run();
    ASSERT_EQ(exk_get_state(), EXK_ST_WAIT);
    // Two polls answer 1 and keep the kernel waiting. VideoDone already reads 1 before the poll
    // that answers 0, and that last poll is the one that lets the flow go on.
    EXPECT_EQ(poll(id(2)), 1);
    EXPECT_EQ(poll(id(2)), 1);
    EXPECT_EQ(sysvar_int(SVID_VideoDone, id(2)), 1) << "the third busy poll was the last";
    clear_log();
    EXPECT_EQ(poll(id(2)), 0);
    // Picture off when the icon does not keep it (option 0).
    EXPECT_EQ(commands(), std::vector<std::string>{"player 10 0"});
    run();
    EXPECT_EQ(var(kM), 1);
    // After the play the frame is the end frame, 40. The length of 54000 is what this driver
    // reports when no frame count is set, and the rate is the icon's speed, 3.
    EXPECT_EQ(sysvar_int(SVID_VideoFrame, id(3)), 40);
    EXPECT_EQ(sysvar_int(SVID_VideoResponding, id(3)), 1);
    EXPECT_EQ(sysvar_int(SVID_MediaPosition, id(2)), 40);
    EXPECT_EQ(sysvar_int(SVID_MediaLength, id(2)), 54000);
    EXPECT_EQ(sysvar_int(SVID_MediaRate, id(2)), 3);
    EXPECT_EQ(sysvar_int(SVID_MediaRate, id(3)), 0) << "not a Video icon: another owner's";
}

TEST_F(VideoIcon, TriggersTurnThePictureOffAndEndTheVideo) {
    tk::IconTree t = tree();
    VideoOptions o;
    o.end_on = true;
    o.picture_off = 1;
    // Both conditions test n, which stays unequal to 1 and 2 throughout. The test calls
    // vdo_trigger itself with a ready value, so what it proves is the reaction to a trigger, not
    // the evaluation of the condition.
    tk::TreeIcon& v = video(t, 2, 1, o, {{VDO_EXPR_PICTURE_OFF, "n = 1"}, {VDO_EXPR_END_WHEN, "n = 2"}});
    // The record that says when to test a condition is a second attribute, whose tag is that of
    // the expression plus EXTRIG_ATTR_OFFSET.
    v.attrs.push_back(tk::tk_attr_bytes(VDO_EXPR_PICTURE_OFF + EXTRIG_ATTR_OFFSET, trigger_on_variable(kN)));
    v.attrs.push_back(tk::tk_attr_bytes(VDO_EXPR_END_WHEN + EXTRIG_ATTR_OFFSET, trigger_on_variable(kN)));
    start(t);
    run();
    ASSERT_EQ(exk_get_state(), EXK_ST_WAIT);

    // 1031 while the player is busy: nothing.
    clear_log();
    const ScriptValue yes = int_value(1), no = int_value(0);
    vdo_trigger(id(2), VDO_EXPR_PICTURE_OFF, &yes, 0);
    EXPECT_EQ(commands(), std::vector<std::string>{});
    // A false value or another icon: nothing.
    vdo_trigger(id(2), VDO_EXPR_END_WHEN, &no, 0);
    vdo_trigger(id(3), VDO_EXPR_END_WHEN, &yes, 0);
    EXPECT_EQ(commands(), std::vector<std::string>{});
    // 1032: stop; the picture stays while 1031 is false.
    vdo_trigger(id(2), VDO_EXPR_END_WHEN, &yes, 0);
    EXPECT_EQ(commands(), std::vector<std::string>{"player 8"});
    // 1031 once not busy: picture off.
    clear_log();
    // The same call sent nothing earlier; it works now because the player has been stopped in
    // between.
    vdo_trigger(id(2), VDO_EXPR_PICTURE_OFF, &yes, 0);
    EXPECT_EQ(commands(), std::vector<std::string>{"player 10 0"});
}

TEST_F(VideoIcon, OperationsTwoAndSevenRestartTheIconAfterARestore) {
    tk::IconTree t = tree();
    video(t, 2, 1, VideoOptions{}, {{VDO_EXPR_START, "70"}, {VDO_EXPR_END, "90"}});
    start(t);
    run();
    ASSERT_EQ(exk_get_current_icon(), id(2));
    const struct {
        // A restore searches the start frame 70 again before it plays to 90, while a resume plays
        // on from where the disc stands.
        int op;
        bool searches;
    } cases[] = {{EXOP_RESTORE, true}, {EXOP_RESUME, false}};
    for (const auto& c : cases) {
        // Shutting down closes the drivers, so each operation has to open them again. The log is
        // cleared afterwards, so that its first line is the new opening.
        vdo_shutdown();
        clear_log();
        ModuleStateMessage m;
        m.operation = c.op;
        EXPECT_EQ(vdo_module_proc(&m), 0);
        const std::vector<std::string> got = commands();
        EXPECT_EQ(got.front(), "player 1 Com1") << c.op << ": the drivers opened again";
        EXPECT_EQ(std::find(got.begin(), got.end(), "player 5 70") != got.end(), c.searches) << c.op;
        EXPECT_EQ(got.back(), "player 4 90 1 0") << c.op;
        EXPECT_EQ(vdo_get_icon(), id(2)) << c.op;
    }
}

TEST_F(VideoIcon, VideoFunctionsReachThePlayer) {
    tk::IconTree t = tree();
    VideoOptions o;
    o.sound = true;
    video(t, 2, 1, o, {{VDO_EXPR_START, "30"}, {VDO_EXPR_END, "80"}});
    start(t);
    run();
    clear_log();
    struct Call {
        const char* name;
        int32_t (*fn)(int, ScriptValue*);
        std::vector<int32_t> args;
        std::vector<std::string> sent;
    };
    // The rows run in order on one player, and some depend on those before. The channel bits go
    // from 1 to 3 when channel 2 is turned on, then to 2 when channel 1 is turned off. The last
    // row plays backwards because the seek before it left the player at 123, above 50. Speeds of 6
    // and -6 and channel 4 send nothing and still return 0. Forward play at speed 5 runs to 54000,
    // past the icon's own end frame of 80.
    const Call calls[] = {
        {"speed 6", vdo_fn_speed, {6}, {}},
        {"speed -6", vdo_fn_speed, {-6}, {}},
        {"speed -3", vdo_fn_speed, {-3}, {"player 9 3", "player 4 30 0 1"}},
        {"speed 5", vdo_fn_speed, {5}, {"player 9 5", "player 4 54000 0 0"}},
        {"speed 0", vdo_fn_speed, {0}, {"player 8"}},
        {"sound channel 4", vdo_fn_sound, {4, 1}, {}},
        {"sound channel 2 on", vdo_fn_sound, {2, 1}, {"player 12 3"}},
        {"sound channel 1 off", vdo_fn_sound, {1, 0}, {"player 12 2"}},
        {"display off", vdo_fn_display, {0}, {"player 10 0"}},
        {"display on", vdo_fn_display, {7}, {"player 10 1"}},
        {"pause", vdo_fn_pause, {}, {"player 8"}},
        {"step forward", vdo_fn_step, {0}, {"player 6"}},
        {"step back", vdo_fn_step, {1}, {"player 7"}},
        {"seek 0", vdo_fn_seek, {0}, {"player 5 1"}},
        {"seek 123", vdo_fn_seek, {123}, {"player 5 123"}},
        {"play below the frame", vdo_fn_play, {50}, {"player 4 50 0 1"}},
    };
    for (const Call& c : calls) {
        clear_log();
        std::vector<ScriptValue> argv;
        for (int32_t a : c.args) argv.push_back(int_value(a));
        EXPECT_EQ(c.fn(static_cast<int>(argv.size()), argv.data()), 0) << c.name;
        EXPECT_EQ(commands(), c.sent) << c.name;
    }
}

TEST_F(VideoIcon, VideoTextAndVideoSendCarryTheirTexts) {
    tk::IconTree t = tree();
    VideoOptions o;
    o.sound = true;
    o.go_on = false;
    video(t, 2, 1, o);
    start(t);
    run();
    clear_log();
    ScriptValue argv[2]{};
    ASSERT_NE(ev_value_set_text(&argv[0], "hello"), 0);
    argv[1] = int_value(9);
    EXPECT_EQ(vdo_fn_text(2, argv), 0);
    EXPECT_EQ(commands(), std::vector<std::string>{"player 18 hello 9 1"});
    // The driver fills the whole reply buffer: 255 characters come back.
    MemHandle reply = vdo_fn_send(2, argv);
    ASSERT_NE(reply, 0u);
    const auto* p = static_cast<const char*>(mem_lock(reply));
    // The length is bounded by the block's size, in case the text fills it without a terminator,
    // and the copy is made while the block is locked.
    const std::string got(p, strnlen(p, mem_get_size(reply)));
    mem_unlock(reply);
    mem_free(reply);
    EXPECT_EQ(got.size(), 255u);
    EXPECT_EQ(got.substr(0, 4), "ok r");
    // Both calls read this text, so it is freed after the second one.
    ev_value_free(&argv[0]);
}

TEST_F(VideoIcon, MediaFunctionsOfAVideoIconReachTheDriver) {
    tk::IconTree t = tree();
    VideoOptions o;
    o.go_on = true;
    video(t, 2, 1, o, {{VDO_EXPR_START, "5"}, {VDO_EXPR_END, "15"}});
    start(t);
    const SfServices& s = evsf_services();
    // The Media functions reach the video module through this table of function pointers, so each
    // entry is checked before it is called.
    ASSERT_NE(s.vdo_play_icon, nullptr);
    ASSERT_NE(s.vdo_stop, nullptr);
    ASSERT_NE(s.vdo_search_frame, nullptr);
    ASSERT_NE(s.vdo_open_control_window, nullptr);
    clear_log();
    s.vdo_play_icon(id(2), 0);
    // Only the last command is compared, since this play may also have to open the drivers and
    // search first.
    EXPECT_EQ(commands().back(), "player 4 15 1 0");
    clear_log();
    s.vdo_search_frame(77);
    s.vdo_stop();
    EXPECT_EQ(commands(), (std::vector<std::string>{"player 5 77", "player 8"}));
}

TEST_F(VideoIcon, ErasingItsContainerEndsTheVideoFirst) {
    tk::IconTree t = tree();
    VideoOptions o;
    o.go_on = true;
    video(t, 2, 1, o);
    start(t);
    run();
    ASSERT_EQ(vdo_get_icon(), id(2));
    clear_log();
    // Icon 1 is the parent of the Video icon, so erasing its children must stop the player, turn
    // the picture off last and leave no current video icon.
    exerase_erase_children(id(1), 0);
    EXPECT_EQ(vdo_get_icon(), 0u);
    const std::vector<std::string> got = commands();
    EXPECT_NE(std::find(got.begin(), got.end(), "player 8"), got.end());
    EXPECT_EQ(got.back(), "player 10 0");
}

TEST_F(VideoIcon, TheExecutorWithoutAPlayerGoesOn) {
    // Replaces the player driver named by the fixture before the tree starts. The icon is set to
    // wait for its video, so m would stay 0 if a failed opening still left the kernel waiting,
    // with no task to release it.
    ini_write_string(INI_VIDEO, INI_PLAYER_DRIVER32, "testvdr3.vdr");
    tk::IconTree t = tree();
    video(t, 2, 1, VideoOptions{});
    calc(t, 3, 1, "m := 1");
    start(t);
    run();
    EXPECT_EQ(var(kM), 1);
    EXPECT_EQ(vdo_get_icon(), 0u);
    EXPECT_EQ(extask_exists(EXTASK_VIDEO, static_cast<int32_t>(id(2)), 0), 0);
}

}  // namespace vdoicon_test_t

namespace vdoicon_moved_t {

using namespace vdoictest;

constexpr uint32_t kPlainKind = 51;
constexpr int kPlainSize = 60;
constexpr uint8_t kDisplay = 1;

// Leaves every message to the default handler, so that the objects have bounds and can be moved
// without any drawing of their own.
int32_t plain_kind(uint8_t* r, int code, DisplayMessage* m) { return dobj_default_proc(r, code, m); }

class VideoPlacement : public VideoIconTest {
protected:
    void SetUp() override {
        VideoIconTest::SetUp();
        ASSERT_EQ(exobj_register(), 0);
        dobj_set_handler(kPlainKind, plain_kind);
    }
    // The objects and their handler go first, before the base class takes down the kernel they
    // belong to.
    void TearDown() override {
        exobj_unregister();
        dobj_set_handler(kPlainKind, nullptr);
        dml_free(exobj_display_list());
        VideoIconTest::TearDown();
    }
    // Puts a plain object on the display list under the icon's id and sub-index 0, the same pair
    // that exobj_find looks up later.
    static void show(uint16_t icon, Rect bounds) {
        uint8_t r[kPlainSize] = {};
        dobj_init_record(r, kPlainSize, 0, 0, bounds);
        ASSERT_NE(exobj_create(r, kPlainKind, id(icon), 0, 0, 0), 0u);
    }
};

TEST_F(VideoPlacement, TheOverlayFollowsItsPlacementObject) {
    tk::IconTree t = tree();
    t.add(3, kDisplay, 1, 2, "Screen");
    t.add(4, kDisplay, 1, 2, "Other");
    VideoOptions o;
    o.go_on = true;
    tk::TreeIcon& v = video(t, 2, 1, o);
    v.attrs.push_back(tk::tk_attr_bytes(VDO_ATTR_PLACEMENT, {3, 0, 0, 0}));   // icon 3, sub-index 0
    start(t);
    // Both objects exist before the play, so the overlay can take its bounds from the placement
    // object at the start.
    show(3, Rect{10, 20, 110, 90});
    show(4, Rect{0, 0, 5, 5});
    ASSERT_EQ(vdo_ensure_open(vdo_state()), 0);
    vdo_play_icon(id(2), 0);
    std::vector<std::string> got = commands();
    EXPECT_NE(std::find(got.begin(), got.end(), "overlay 29 10 20 110 90"), got.end());

    clear_log();
    uint8_t* other = exobj_find(id(4), 0);
    ASSERT_NE(other, nullptr);
    exmotion_move_to(50, 50, other);
    // The record lies in the display list, so the list is unlocked only after the move, and the
    // pointer is not used again.
    dml_unlock(exobj_display_list());
    EXPECT_EQ(commands(), std::vector<std::string>{}) << "another object moved";

    uint8_t* screen = exobj_find(id(3), 0);
    ASSERT_NE(screen, nullptr);
    exmotion_move_to(200, 100, screen);
    dml_unlock(exobj_display_list());
    // The move keeps the size of 100 by 70, so the new corner 200, 100 gives 300 and 170 for the
    // far edges.
    EXPECT_EQ(commands(), std::vector<std::string>{"overlay 29 200 100 300 170"});
}

}  // namespace vdoicon_moved_t
