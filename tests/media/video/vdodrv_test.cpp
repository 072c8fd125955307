// The video driver layer: the built-in drivers, the settings, loading the
// test drivers, the type search and its failures, the check before play
// with its alerts, and the commands' bounds.
#include <cstring>

#include "vdofix.h"

namespace vdodrv_test_t {

using namespace vdotest;

// What a recording player entry was sent.
struct Sent {
    int command;
    // Filled only for a play command and left zeroed for every other one.
    VdoPlay play;
};
// One list shared by the entry and the tests, created on first use. It outlives a single test, so
// a reader clears it before the call it wants to see.
std::vector<Sent>& sent() {
    static std::vector<Sent> s;
    return s;
}
// Stands in for a loaded driver and reports success to everything. The play record is copied
// because the argument is merely an address, and the test looks at the contents after the call has
// returned.
int16_t recording_entry(void*, int32_t command, intptr_t argument) {
    Sent s{command, {}};
    if (command == VDO_PLAY) std::memcpy(&s.play, reinterpret_cast<const void*>(argument), sizeof s.play);
    sent().push_back(s);
    return 0;
}

struct BuiltinCase {
    const char* name;
    VdoEntryFn entry;
    int command;
    int16_t status;
    int32_t out;            // what an out command writes; -1: nothing read
    uint16_t context_word;  // the context area's third 16-bit word after the call
};

// Calls both built-in entries directly, with no settings or libraries. The no-device entry accepts
// an open, while the missing-device entry refuses it with -3 and marks the context; both answer
// the ready and frame queries in the same way.
TEST(VideoDriver, BuiltinDriversAnswerAsOneTable) {
    const BuiltinCase cases[] = {
        {"none open", vdo_no_device, VDO_OPEN, 0, -1, 0},
        {"none ready", vdo_no_device, VDO_READY, 0, 1, 0},
        {"none frame", vdo_no_device, VDO_FRAME, 0, 0, 0},
        {"none last frame", vdo_no_device, VDO_LAST_FRAME, 0, 0xFFFF, 0},
        {"none busy", vdo_no_device, VDO_BUSY, 0, -1, 0},
        {"none play", vdo_no_device, VDO_PLAY, 0, -1, 0},
        {"missing open", vdo_missing_device, VDO_OPEN, -3, -1, 1},
        {"missing ready", vdo_missing_device, VDO_READY, 0, 1, 0},
        {"missing frame", vdo_missing_device, VDO_FRAME, 0, 0, 0},
        {"missing last frame", vdo_missing_device, VDO_LAST_FRAME, 0, 0xFFFF, 0},
        {"missing overlay open", vdo_missing_device, VDO_OVERLAY_OPEN, 0, -1, 0},
        {"missing stop", vdo_missing_device, VDO_STOP, 0, -1, 0},
    };
    for (const BuiltinCase& c : cases) {
        uint8_t context[VDO_CONTEXT_SIZE] = {};
        uint8_t out[8];
        // The fill shows a result that was never written: an untouched 16-bit word would read
        // 0xABAB.
        std::memset(out, 0xAB, sizeof out);
        const bool has_out = c.out >= 0;
        // An expected value of -1 marks a command without a result, which is sent with a zero
        // argument instead of the buffer.
        const int16_t status = c.entry(context, c.command, has_out ? reinterpret_cast<intptr_t>(out) : 0);
        EXPECT_EQ(status, c.status) << c.name;
        // Ready writes only 16 bits. Read as 32 bits, its 1 would pick up the fill bytes and
        // become 0xABAB0001.
        if (c.command == VDO_READY) {
            int16_t w;
            std::memcpy(&w, out, sizeof w);
            EXPECT_EQ(w, c.out) << c.name;
        } else if (has_out) {
            uint32_t v;
            std::memcpy(&v, out, sizeof v);
            EXPECT_EQ(v, static_cast<uint32_t>(c.out)) << c.name;
        }
        uint16_t word;
        // Bytes 4 and 5 hold the third 16-bit word; copying avoids any alignment demand on the
        // byte array.
        std::memcpy(&word, context + 4, sizeof word);
        EXPECT_EQ(word, c.context_word) << c.name;
    }
    // Out commands with nowhere to write still answer.
    EXPECT_EQ(vdo_no_device(nullptr, VDO_READY, 0), 0);
    // The refusal does not depend on a context: with none to mark, the answer is still -3.
    EXPECT_EQ(vdo_missing_device(nullptr, VDO_OPEN, 0), -3);
}

TEST_F(VideoTest, NoneInLowerCaseLoadsNothing) {
    // Driver files are named as well, so it is the name "none", in any mix of case, that prevents
    // the loading.
    settings("Com1", "none", "nONe", "testvdr.vdr", "testvdr.vdr");
    VideoDriverState* s = vdo_state();
    vdo_read_settings(s);
    EXPECT_EQ(vdo_load_drivers(s), 0);
    EXPECT_EQ(s->player_entry, vdo_no_device);
    EXPECT_EQ(s->overlay_entry, vdo_no_device);
    EXPECT_EQ(s->player_library, 0u);
    EXPECT_EQ(s->overlay_library, 0u);
    EXPECT_EQ(vdo_is_configured(s), 0);
    int16_t out = 0;
    // The no-device entry answers as ready, so callers need no special case for a missing player.
    EXPECT_EQ(vdo_player_command(s, VDO_READY, reinterpret_cast<intptr_t>(&out)), 0);
    EXPECT_EQ(out, 1);
    EXPECT_TRUE(commands(true).empty());
}

TEST_F(VideoTest, SettingsAreReadWithTheirDefaultsAndBounds) {
    VideoDriverState* s = vdo_state();
    vdo_read_settings(s);
    EXPECT_STREQ(s->port, "Prin");
    EXPECT_STREQ(s->player_name, "None");
    EXPECT_STREQ(s->overlay_name, "None");
    EXPECT_STREQ(s->player_path, "");
    EXPECT_STREQ(s->overlay_path, "");

    settings("Com2 and more", "A Player Name Longer Than Its Field", nullptr, "testvdr.vdr", nullptr);
    vdo_read_settings(s);
    // The port field keeps four characters, so "Com2 and more" becomes "Com2".
    EXPECT_STREQ(s->port, "Com2");
    // The name is cut to its first 21 characters, which here end in the space after "Longer".
    EXPECT_STREQ(s->player_name, "A Player Name Longer ");
    char folder[VDO_PATH_SIZE];
    ASSERT_GT(ini_get_program_folder(folder, sizeof folder, 1), 0);
    // The setting holds a bare file name, while the state holds the program folder put directly in
    // front of it.
    EXPECT_EQ(std::string(s->player_path), std::string(folder) + "testvdr.vdr");
}

TEST_F(VideoTest, SettingsWriteOnlyDriverFilesThatExist) {
    VideoDriverState* s = vdo_state();
    test_drivers();
    vdo_read_settings(s);
    // Changed after the settings were read, so the state holds one driver file that exists and one
    // that does not.
    std::strcpy(s->overlay_path, "Z:\\no\\such\\driver.vdr");
    std::strcpy(s->port, "Com3");
    vdo_write_settings(s);
    char text[80];
    ini_read_string(text, sizeof text, INI_VIDEO, INI_PLAYER_DRIVER32, "?");
    // The folder is dropped again when writing, and only the file name is stored.
    EXPECT_STREQ(text, "testvdr.vdr");
    ini_read_string(text, sizeof text, INI_VIDEO, INI_OVERLAY_DRIVER32, "?");
    // The result is empty rather than "?", so the key was written with no value, not left out.
    EXPECT_STREQ(text, "");
    ini_read_string(text, sizeof text, INI_VIDEO, INI_PORT, "?");
    EXPECT_STREQ(text, "Com3");
}

struct LoadCase {
    const char* name;
    const char* port;
    const char* player;
    const char* player_file;
    const char* overlay;
    const char* overlay_file;
    int result;
    // Whether the entry is expected to be the missing-device driver afterwards, which is a
    // separate matter from the result code.
    bool player_missing;
    bool overlay_missing;
};

// A driver file that cannot be used is replaced by the missing-device entry. An absent port or
// file name gives the same code without that replacement, and if both drivers fail the player's 4
// is the one returned.
TEST_F(VideoTest, LoadingGivesFourForThePlayerAndFiveForTheOverlay) {
    const LoadCase cases[] = {
        {"both good", "Com1", "Test Player", "testvdr.vdr", "Test Overlay", "testvdr.vdr", 0, false, false},
        {"player without entry", "Com1", "Test Player", "testvdrx.vdr", "Test Overlay", "testvdr.vdr", 4, true,
         false},
        {"overlay without entry", "Com1", "Test Player", "testvdr.vdr", "Test Overlay", "testvdrx.vdr", 5, false,
         true},
        {"player file missing", "Com1", "Test Player", "nosuch.vdr", "None", "", 4, true, false},
        {"no port", "", "Test Player", "testvdr.vdr", "None", "", 4, false, false},
        {"no player file", "Com1", "Test Player", "", "None", "", 4, false, false},
        {"no overlay file", "Com1", "None", "", "Test Overlay", "", 5, false, false},
        {"player fails first", "Com1", "Test Player", "testvdrx.vdr", "Test Overlay", "testvdrx.vdr", 4, true,
         true},
    };
    for (const LoadCase& c : cases) {
        settings(c.port, c.player, c.overlay, c.player_file, c.overlay_file);
        VideoDriverState* s = vdo_state();
        vdo_read_settings(s);
        EXPECT_EQ(vdo_load_drivers(s), c.result) << c.name;
        EXPECT_EQ(s->player_entry == vdo_missing_device, c.player_missing) << c.name;
        EXPECT_EQ(s->overlay_entry == vdo_missing_device, c.overlay_missing) << c.name;
        // Releases this case's libraries before the next settings are loaded over the same state.
        vdo_unload_drivers(s);
    }
}

TEST_F(VideoTest, EnsureOpenFindsTheTypesAndOpensPlayerThenOverlay) {
    test_drivers();
    VideoDriverState* s = vdo_state();
    // The settings are only stored beforehand; this call reads them, loads the drivers, finds the
    // types and opens the devices.
    ASSERT_EQ(vdo_ensure_open(s), 0);
    EXPECT_EQ(s->player_type, 1);
    EXPECT_EQ(s->overlay_type, 1);
    EXPECT_FALSE(vdo_is_builtin(s->player_entry));
    EXPECT_EQ(vdo_no_chroma_key(), 0);
    // Both type searches finish before anything is opened, and then the player opens before the
    // overlay.
    const std::vector<std::string> want = {"ctx 17", "ctx 0 1 1", "ctx 17", "ctx 0 1 2",
                                           "player 1 Com1", "overlay 25 0", "overlay 27"};
    EXPECT_EQ(commands(), want);
    // Open already: nothing more is sent.
    clear_log();
    // A second call is harmless and silent, so callers can use it before any work with the
    // devices.
    EXPECT_EQ(vdo_ensure_open(s), 0);
    EXPECT_TRUE(commands(true).empty());
    EXPECT_EQ(vdo_check(0), 0);
}

struct GiveUpCase {
    const char* name;
    const char* player;
    const char* overlay;
    const char* file;
    // The command number the test driver is to fail, or an empty text for none.
    const char* fail;
    int result;
};

// A driver reporting another version, or not offering the configured type,
// is given up and reported as that driver's failure; so is a failed open.
TEST_F(VideoTest, UnusableDriversAreGivenUpAndReportedAsFailures) {
    const GiveUpCase cases[] = {
        {"version 3", "Test Player", "Test Overlay", "testvdr3.vdr", "", 4},
        {"player type not offered", "Other Player", "Test Overlay", "testvdr.vdr", "", 4},
        {"overlay type not offered", "Test Player", "Other Overlay", "testvdr.vdr", "", 5},
        {"player does not open", "Test Player", "Test Overlay", "testvdr.vdr", "1", 7},
        {"overlay does not open", "Test Player", "Test Overlay", "testvdr.vdr", "25", 7},
        {"no entry", "Test Player", "Test Overlay", "testvdrx.vdr", "", 4},
    };
    for (const GiveUpCase& c : cases) {
        // Starts each case afresh; otherwise the drivers given up in the previous one would still
        // be in place.
        vdo_init();
        setenv("L6_VDR_FAIL", c.fail, 1);
        settings("Com1", c.player, c.overlay, c.file, c.file);
        VideoDriverState* s = vdo_state();
        // An unusable file or an unknown type gives 4 for the player and 5 for the overlay; a
        // device that refuses to open gives 7 for either.
        EXPECT_EQ(vdo_ensure_open(s), c.result) << c.name;
        // Both entries are replaced even when only one device failed, so video is given up as a
        // whole.
        EXPECT_EQ(s->player_entry, vdo_missing_device) << c.name;
        EXPECT_EQ(s->overlay_entry, vdo_missing_device) << c.name;
        EXPECT_EQ(s->player_library, 0u) << c.name;
        // The check then finds no video, however often it is asked.
        EXPECT_EQ(vdo_check(0), VDO_NO_VIDEO) << c.name;
        // Permission to ask changes nothing once the drivers are given up, and no alert appears.
        EXPECT_EQ(vdo_check(1), VDO_NO_VIDEO) << c.name;
        EXPECT_TRUE(modal().alerts.empty()) << c.name;
    }
}

TEST_F(VideoTest, TheTypeSearchCountsDownAndIgnoresCase) {
    test_drivers();
    VideoDriverState* s = vdo_state();
    vdo_read_settings(s);
    ASSERT_EQ(vdo_load_drivers(s), 0);
    // A found type is returned as its number from 1, whatever the letter case; 0 means not found.
    EXPECT_EQ(vdo_find_type(s->player_entry, s->player_context, VDO_KIND_PLAYER, "TEST PLAYER"), 1);
    EXPECT_EQ(vdo_find_type(s->player_entry, s->player_context, VDO_KIND_OVERLAY, "test overlay"), 1);
    // The name exists in this driver but as an overlay, and the kind must match too.
    EXPECT_EQ(vdo_find_type(s->player_entry, s->player_context, VDO_KIND_PLAYER, "Test Overlay"), 0);
    // The no-device entry matches any name, whereas the missing-device entry and a null entry
    // match none.
    EXPECT_EQ(vdo_find_type(vdo_no_device, nullptr, VDO_KIND_PLAYER, "anything"), 1);
    EXPECT_EQ(vdo_find_type(vdo_missing_device, nullptr, VDO_KIND_PLAYER, "Test Player"), 0);
    EXPECT_EQ(vdo_find_type(nullptr, nullptr, VDO_KIND_PLAYER, "Test Player"), 0);
}

struct CheckCase {
    const char* name;
    const char* player;
    const char* file;
    // Nonzero allows the check to show an alert; with 0 a failure is only returned.
    int ask;
    int button;           // the alert's answer
    int result;
    const char* alert;    // "" when none shows
};

TEST_F(VideoTest, TheCheckBeforePlayAsksOnlyWhenAllowed) {
    const CheckCase cases[] = {
        {"ready", "Test Player", "testvdr.vdr", 1, 0, 0, ""},
        {"nothing configured, not asked", "None", "", 0, 0, 1, ""},
        {"nothing configured, continue", "None", "", 1, 2,  2,
         "There are no Player or Overlay Video Device Drivers selected."},
        {"failing player, not asked", "Test Player", "testvdr3.vdr", 0, 0, 1, ""},
        {"failing player, continue", "Test Player", "testvdr3.vdr", 1, 2, 2,
         "Unable to communicate with the current player device."},
    };
    for (const CheckCase& c : cases) {
        vdo_init();
        // Clears the alerts and queued answers of the previous case, which would otherwise be
        // counted in this one.
        modal() = Modal{};
        // An answer is queued only for cases that show an alert; 0 means that none is expected.
        if (c.button) modal().buttons.push_back(c.button);
        settings("Com1", c.player, "None", c.file, "");
        EXPECT_EQ(vdo_check(c.ask), c.result) << c.name;
        const std::string shown = modal().alerts.empty() ? "" : modal().alerts.front();
        EXPECT_EQ(shown, c.alert) << c.name;
        if (c.result == VDO_WITHOUT_VIDEO) {
            // Given up: no more questions.
            EXPECT_EQ(vdo_state()->player_entry, vdo_missing_device) << c.name;
            // The user's choice to go on without video is remembered: the next check fails at
            // once, and the alert count stays at 1.
            EXPECT_EQ(vdo_check(1), VDO_NO_VIDEO) << c.name;
            EXPECT_EQ(modal().alerts.size(), 1u) << c.name;
        }
        // Closes whatever the case opened before the next vdo_init starts over.
        vdo_shutdown();
    }
}

TEST_F(VideoTest, AFailingOverlayNamesTheOverlayInItsAlert) {
    // Command 25 opens the overlay, so the player has already opened well and the alert must name
    // the other device.
    setenv("L6_VDR_FAIL", "25", 1);
    test_drivers();
    modal().buttons.push_back(2);
    EXPECT_EQ(vdo_check(1), VDO_WITHOUT_VIDEO);
    ASSERT_EQ(modal().alerts.size(), 1u);
    EXPECT_EQ(modal().alerts[0], "Unable to communicate with the current overlay device.");
}

TEST_F(VideoTest, PlayToClampsTheEndFrame) {
    const struct {
        int32_t frame;
        // The frame as the driver receives it, held within 1 to 65535: 70000 is cut to 65535, and
        // 0 and -5 are raised to 1.
        uint32_t sent;
    } cases[] = {{70000, 65535}, {65535, 65535}, {0, 1}, {-5, 1}, {1, 1}, {1200, 1200}};
    VideoDriverState* s = vdo_state();
    // Put straight into the state, so no settings, library or open is needed to see the play
    // command.
    s->player_entry = recording_entry;
    for (const auto& c : cases) {
        sent().clear();
        EXPECT_EQ(vdo_play_to(s, c.frame, 1, 0), 0);
        ASSERT_EQ(sent().size(), 1u);
        EXPECT_EQ(sent()[0].command, VDO_PLAY);
        EXPECT_EQ(sent()[0].play.end_frame, c.sent) << c.frame;
        EXPECT_EQ(sent()[0].play.normal, 1u);
        EXPECT_EQ(sent()[0].play.reverse, 0u);
    }
    // Removed again so that nothing sent during cleanup reaches the recorder.
    s->player_entry = nullptr;
}

TEST_F(VideoTest, CommandsWithoutAnEntryFail) {
    VideoDriverState* s = vdo_state();
    // No settings were read, so both entries are null. Each device then reports its own failure
    // code, and hiding fails as an overlay command.
    EXPECT_EQ(vdo_player_command(s, VDO_STOP, 0), VDO_PLAYER_FAILED);
    EXPECT_EQ(vdo_overlay_command(s, VDO_OVERLAY_OPEN, 0), VDO_OVERLAY_FAILED);
    EXPECT_EQ(vdo_hide_overlay(s), VDO_OVERLAY_FAILED);
}

TEST_F(VideoTest, ChromaKeyAndPlacementReachTheOverlay) {
    test_drivers();
    VideoDriverState* s = vdo_state();
    ASSERT_EQ(vdo_ensure_open(s), 0);
    clear_log();
    // The driver log shows the index in decimal and the colour in hexadecimal, hence "250 ff00ff".
    EXPECT_EQ(vdo_set_chroma_key(s, 250, 0x00FF00FF), 0);
    VdoPlace p{10, 20, 330, 260, 0x10001, 0};
    EXPECT_EQ(vdo_place_overlay(s, &p), 0);
    // Hiding is the placement command with an empty rectangle, so the driver has no separate hide
    // command to support.
    EXPECT_EQ(vdo_hide_overlay(s), 0);
    const std::vector<std::string> want = {"overlay 28 250 ff00ff", "overlay 29 10 20 330 260",
                                           "overlay 29 0 0 0 0"};
    EXPECT_EQ(commands(), want);
    EXPECT_TRUE(modal().alerts.empty());

    // A refused key names the overlay.
    setenv("L6_VDR_FAIL", "28", 1);
    // The refusal comes back as 7, the same code as a failed open, and additionally raises an
    // alert with the overlay's configured name.
    EXPECT_EQ(vdo_set_chroma_key(s, 1, 0x123456), 7);
    ASSERT_EQ(modal().alerts.size(), 1u);
    EXPECT_EQ(modal().alerts[0], "Unable to set the selected Chromakey color with Test Overlay.");
}

TEST_F(VideoTest, AnOverlayWithoutChromaKeySkipsKeyRequests) {
    settings("Com1", "Test Player", "None", "testvdr.vdr", "");
    VideoDriverState* s = vdo_state();
    ASSERT_EQ(vdo_ensure_open(s), 0);
    EXPECT_EQ(vdo_no_chroma_key(), 1);   // the no-device overlay left the word 0
    clear_log();
    // A request that is skipped counts as success, so callers need not ask about the chroma key
    // first.
    EXPECT_EQ(vdo_set_chroma_key(s, 1, 0xFF), 0);
    EXPECT_TRUE(commands(true).empty());
}

TEST_F(VideoTest, ShutdownStopsAReadyPlayerAndClosesBoth) {
    test_drivers();
    VideoDriverState* s = vdo_state();
    ASSERT_EQ(vdo_ensure_open(s), 0);
    // Any nonzero value would do here; it only has to be seen cleared by the shutdown.
    s->video_icon = 0x10005;
    clear_log();
    EXPECT_EQ(vdo_shutdown(), 0);
    // The player is asked whether it is ready before the stop is sent, and it is closed before the
    // overlay.
    const std::vector<std::string> want = {"player 13", "player 8", "player 10 0", "player 2 0", "overlay 26 0"};
    EXPECT_EQ(commands(true), want);
    // The entries become null rather than the no-device driver, which is why the second shutdown
    // below has nobody to send to.
    EXPECT_EQ(s->player_entry, nullptr);
    EXPECT_EQ(s->player_library, 0u);
    EXPECT_EQ(s->video_icon, 0);
    // Nothing open: nothing sent.
    clear_log();
    EXPECT_EQ(vdo_shutdown(), 0);
    EXPECT_TRUE(commands(true).empty());
}

}  // namespace vdodrv_test_t
