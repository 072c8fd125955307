// The video setup dialog: the lists it offers, the port probe's answers,
// and OK with a good and with a failing driver.
#include "platform/sys/lasterror.h"
#include "vdofix.h"

namespace vdodlg_test_t {

using namespace vdotest;

// Control ids of the three lists in the setup dialog, used both to read what it offers and to make
// choices in it.
constexpr int kOverlayList = 9, kPlayerList = 11, kPortList = 13;

// Copies the entries out in list order, because the list exists only while the dialog is open. The
// list counts from 0, and each text must fit 64 characters with its terminator.
std::vector<std::string> list_texts(pf::HWND d, int id) {
    std::vector<std::string> out;
    const int n = static_cast<int>(pf::SendDlgItemMessage(d, id, pf::CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char text[64] = {};
        pf::SendDlgItemMessage(d, id, pf::CB_GETLBTEXT, static_cast<pf::WPARAM>(i), reinterpret_cast<pf::LPARAM>(text));
        out.push_back(text);
    }
    return out;
}

// The dialog's selection counts from 1, so selection 2 is all[1]. No selection, or one beyond the
// list, gives an empty string.
std::string selected(pf::HWND d, int id) {
    const int i = dlg_get_list_selection(d, id);
    const std::vector<std::string> all = list_texts(d, id);
    return i >= 1 && i <= static_cast<int>(all.size()) ? all[i - 1] : "";
}

// The probe's answer for COM1 .. COM4.
uint32_t g_port_errors[4] = {};
// Takes the digit after "COM" as the port: "COM2" gives 2 and so g_port_errors[1]. A digit outside
// 1 to 4 is answered as a port that does not exist, which keeps the offered list within the four
// scripted ones.
uint32_t scripted_probe(const char* name) {
    const int n = name[3] - '0';
    return n >= 1 && n <= 4 ? g_port_errors[n - 1] : pf::ERROR_FILE_NOT_FOUND;
}

struct ProbeCase {
    const char* name;
    // The probe results for COM1 to COM4 in that order; 0 means the port is free.
    uint32_t errors[4];
    const char* configured;
    std::vector<std::string> offered;
};

// A free port is offered, a port reported as already existing is offered only when it is the
// configured one, and a port with any other error used here is left out even if configured.
TEST_F(VideoTest, ThePortProbeOffersFreePortsAndTheConfiguredBusyOne) {
    const ProbeCase cases[] = {
        {"busy port configured", {0, pf::ERROR_ALREADY_EXISTS, pf::ERROR_ACCESS_DENIED, pf::ERROR_FILE_NOT_FOUND},
         "Com2", {"Com1", "Com2"}},
        {"busy port not configured",
         {0, pf::ERROR_ALREADY_EXISTS, pf::ERROR_ACCESS_DENIED, pf::ERROR_FILE_NOT_FOUND}, "Com1", {"Com1"}},
        {"other errors never", {pf::ERROR_ACCESS_DENIED, 0, pf::ERROR_FILE_NOT_FOUND, 0}, "Com1",
         {"Com2", "Com4"}},
        {"all free", {0, 0, 0, 0}, "Com3", {"Com1", "Com2", "Com3", "Com4"}},
    };
    pf::sys_set_com_probe(scripted_probe);
    for (const ProbeCase& c : cases) {
        vdo_init();
        // The answers must be in place before the dialog opens, since it probes the ports while
        // filling its list.
        std::memcpy(g_port_errors, c.errors, sizeof g_port_errors);
        settings(c.configured, "Test Player", "Test Overlay", "testvdr.vdr", "testvdr.vdr");
        vdo_read_settings(vdo_state());
        std::vector<std::string> ports;
        std::string port_selected;
        // Runs while the dialog is up and stores what it sees in this round's locals. It never
        // presses OK, so the dialog ends as cancelled.
        modal().dialog = [&](pf::HWND d, const pf::UiShown&) {
            ports = list_texts(d, kPortList);
            port_selected = selected(d, kPortList);
        };
        EXPECT_EQ(vdo_setup_dialog(vdo_state()), VDO_WITHOUT_VIDEO) << c.name;   // cancelled
        EXPECT_EQ(ports, c.offered) << c.name;
        // The configured port is selected if it was offered, otherwise the first entry. With Com1
        // configured but denied, the list is Com2 and Com4, and Com2 is selected.
        const bool listed = std::find(c.offered.begin(), c.offered.end(), c.configured) != c.offered.end();
        EXPECT_EQ(port_selected, listed ? c.configured : c.offered.front()) << c.name;
    }
}

TEST_F(VideoTest, TheSetupListsEveryUsableTypeAfterNone) {
    settings("Com1", "Test Player", "None", "testvdr.vdr", "");
    vdo_read_settings(vdo_state());
    std::vector<std::string> players, overlays;
    std::string player, overlay;
    // Both start as true, so the false expected below also proves that the callback ran.
    bool help_shown = true, edit_shown = true;
    modal().dialog = [&](pf::HWND d, const pf::UiShown&) {
        players = list_texts(d, kPlayerList);
        overlays = list_texts(d, kOverlayList);
        player = selected(d, kPlayerList);
        overlay = selected(d, kOverlayList);
        help_shown = pf::IsWindowVisible(pf::GetDlgItem(d, 3));
        edit_shown = pf::IsWindowVisible(pf::GetDlgItem(d, 4));
    };
    // Cancelling reports that the user goes on without video, even though a working player was
    // configured.
    EXPECT_EQ(vdo_setup_dialog(vdo_state()), VDO_WITHOUT_VIDEO);
    ASSERT_EQ(modal().dialogs, std::vector<int>{221});
    // The version-3 driver and the one without an entry offer nothing.
    EXPECT_EQ(players, (std::vector<std::string>{"None", "Test Player"}));
    EXPECT_EQ(overlays, (std::vector<std::string>{"None", "Test Overlay"}));
    EXPECT_EQ(player, "Test Player");
    EXPECT_EQ(overlay, "None");
    EXPECT_FALSE(help_shown);
    EXPECT_FALSE(edit_shown);
    // Cancelled: the closed drivers are not taken for ready ones.
    EXPECT_EQ(vdo_check(0), VDO_NO_VIDEO);
}

TEST_F(VideoTest, NoUsablePortEndsTheSetupWithoutVideo) {
    pf::sys_set_com_probe([](const char*) { return pf::ERROR_ACCESS_DENIED; });
    modal().cancel = false;   // the dialog ended itself while it started
    // The configured drivers are good ones, so the missing ports alone end the setup.
    test_drivers();
    vdo_read_settings(vdo_state());
    // This ending returns 0, unlike a cancel, and leaves the no-device driver in both places, so
    // later commands still get an answer.
    EXPECT_EQ(vdo_setup_dialog(vdo_state()), 0);
    ASSERT_EQ(modal().alerts.size(), 1u);
    EXPECT_EQ(modal().alerts[0], "No communication ports exist or all are busy. No video is possible at this time.");
    EXPECT_EQ(vdo_state()->player_entry, vdo_no_device);
    EXPECT_EQ(vdo_state()->overlay_entry, vdo_no_device);
    EXPECT_EQ(modal().dialogs, std::vector<int>{221});
}

// OK in the dialog with the lists set as given.
void choose(pf::HWND d, int port, int player, int overlay) {
    // Positions count from 1 and "None" comes first in both driver lists, so 2 is the first real
    // driver.
    dlg_set_list_selection(d, kPortList, port);
    dlg_set_list_selection(d, kPlayerList, player);
    dlg_set_list_selection(d, kOverlayList, overlay);
    // SendMessage returns only after OK has been handled, so the driver trial and its alerts are
    // over when this function ends.
    pf::SendMessage(d, pf::WM_COMMAND, pf::IDOK, 0);
}

TEST_F(VideoTest, SetupOkWithAGoodDriverKeepsTheChoiceAndOpensIt) {
    // Nothing but the port is configured, and the dialog then picks another one, so every value
    // read back below must come from the dialog.
    settings("Com3", "None", "None", "", "");
    vdo_read_settings(vdo_state());
    bool open_after_ok = true;
    modal().dialog = [&](pf::HWND d, const pf::UiShown&) {
        choose(d, 2, 2, 2);   // Com2, the test player and overlay
        open_after_ok = pf::IsWindowVisible(d);
    };
    clear_log();
    EXPECT_EQ(vdo_setup_dialog(vdo_state()), 0);
    EXPECT_TRUE(modal().alerts.empty());
    EXPECT_FALSE(open_after_ok);
    char text[80];
    const struct {
        const char* key;
        const char* want;
    } keys[] = {{INI_PORT, "Com2"},
                {INI_PLAYER, "Test Player"},
                {INI_OVERLAY, "Test Overlay"},
                {INI_PLAYER_DRIVER32, "testvdr.vdr"},
                {INI_OVERLAY_DRIVER32, "testvdr.vdr"}};
    for (const auto& k : keys) {
        // The "?" default would show a key that was never written, as distinct from one written
        // empty.
        ini_read_string(text, sizeof text, INI_VIDEO, k.key, "?");
        EXPECT_STREQ(text, k.want) << k.key;
    }
    // Scanned with no context (every driver file, in the folder's order),
    // tried once and closed, then opened for use.
    std::vector<std::string> scan, rest;
    // Searching backwards from position 0 is a prefix test: lines sent without a context go to
    // scan, the others to rest in their order.
    for (const std::string& line : commands(true)) (line.rfind("null ", 0) == 0 ? scan : rest).push_back(line);
    // Only presence is checked, because the order of the scan depends on the order of files in the
    // folder.
    for (const char* line : {"null 17", "null 0 1 1", "null 3", "null 0 1 2", "null 27"})
        EXPECT_NE(std::find(scan.begin(), scan.end(), line), scan.end()) << line;
    // The first six lines are the trial, which opens both devices and closes the overlay before
    // the player. The four ctx lines look up the types again, and the last three open the devices
    // for use.
    const std::vector<std::string> want = {
        "player 1 Com2", "player 13", "overlay 25 0", "overlay 27", "overlay 26 0", "player 2 0",
        "ctx 17", "ctx 0 1 1", "ctx 17", "ctx 0 1 2", "player 1 Com2", "overlay 25 0", "overlay 27"};
    EXPECT_EQ(rest, want);
    EXPECT_FALSE(vdo_is_builtin(vdo_state()->player_entry));
    EXPECT_EQ(vdo_check(0), 0);
}

TEST_F(VideoTest, SetupOkWithAFailingDriverStaysOpen) {
    test_drivers();
    vdo_read_settings(vdo_state());
    const struct {
        // The number of the driver command that is to fail, as text for the test driver's
        // environment variable.
        const char* fail;
        const char* alert;
    } cases[] = {{"1", "Unable to communicate with Test Player."},
                 {"13", "Unable to communicate with Test Player."},
                 {"25", "Unable to communicate with Test Overlay."}};
    std::vector<bool> still_open;
    std::vector<bool> stand_in;
    modal().dialog = [&](pf::HWND d, const pf::UiShown&) {
        for (const auto& c : cases) {
            // Set before OK is pressed, because OK itself runs the trial that must fail.
            setenv("L6_VDR_FAIL", c.fail, 1);
            choose(d, 1, 2, 2);
            still_open.push_back(pf::IsWindowVisible(d));
            stand_in.push_back(vdo_state()->player_entry == vdo_missing_device &&
                               vdo_state()->overlay_entry == vdo_missing_device);
        }
        // No player chosen: only the alert.
        unsetenv("L6_VDR_FAIL");
        // An index of -1 clears the selection in the player list; port and overlay stay as the
        // last round chose them.
        pf::SendDlgItemMessage(d, kPlayerList, pf::CB_SETCURSEL, static_cast<pf::WPARAM>(-1), 0);
        pf::SendMessage(d, pf::WM_COMMAND, pf::IDOK, 0);
        still_open.push_back(pf::IsWindowVisible(d));
    };
    EXPECT_EQ(vdo_setup_dialog(vdo_state()), VDO_WITHOUT_VIDEO);   // then cancelled
    // Three failed trials and one incomplete choice all leave the dialog open for another attempt.
    EXPECT_EQ(still_open, (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(stand_in, (std::vector<bool>{true, true, true}));
    std::vector<std::string> want;
    for (const auto& c : cases) want.push_back(c.alert);
    want.push_back("You must select a com port and video device.");
    EXPECT_EQ(modal().alerts, want);
    // Nothing was kept.
    char text[80];
    ini_read_string(text, sizeof text, INI_VIDEO, INI_PORT, "?");
    EXPECT_STREQ(text, "Com1");
}

TEST_F(VideoTest, SetupVideoFromTheCheckRunsTheDialog) {
    // The player's file is the version-3 driver, so the check fails on the player and asks what to
    // do.
    settings("Com1", "Test Player", "Test Overlay", "testvdr3.vdr", "testvdr.vdr");
    modal().buttons.push_back(1);   // "Setup Video"
    modal().dialog = [&](pf::HWND d, const pf::UiShown&) { choose(d, 1, 2, 2); };
    EXPECT_EQ(vdo_check(1), 0);
    ASSERT_EQ(modal().alerts.size(), 1u);
    EXPECT_EQ(modal().alerts[0], "Unable to communicate with the current player device.");
    EXPECT_EQ(modal().dialogs, std::vector<int>{221});
    char text[80];
    ini_read_string(text, sizeof text, INI_VIDEO, INI_PLAYER_DRIVER32, "?");
    // The player's name is the same as before; what the dialog repaired is the file behind it.
    EXPECT_STREQ(text, "testvdr.vdr");
}

// Calls the platform's probe directly with no scripted answers. Wrong prefix, missing digits, a
// zero port, a letter and too many digits are all refused by name alone.
TEST(VideoPortProbe, RefusesNamesThatAreNotPorts) {
    for (const char* name : {"COM0", "LPT1", "COM", "COMX", "COM1234", ""})
        EXPECT_EQ(pf::sys_probe_com_port(name), pf::ERROR_INVALID_NAME) << name;
    // A port with no device behind it is some other error, never "held".
    const uint32_t e = pf::sys_probe_com_port("COM250");
    EXPECT_NE(e, 0u);
    EXPECT_NE(e, pf::ERROR_ALREADY_EXISTS);
}

}  // namespace vdodlg_test_t
