// Fixture of the video driver tests: temporary settings and Windows
// folders, the window system on the headless backend for alerts and the
// setup dialog, the test drivers in the program's folder, and the drivers'
// command log.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "media/vdo.h"
#include "platform/backend/backend.h"
#include "platform/sys/clock.h"
#include "platform/sys/comport.h"
#include "platform/sys/folders.h"
#include "platform/sys/path.h"
#include "platform/ui/dlg.h"
#include "platform/ui/uihook.h"
#include "platform/win/win.h"
#include "shell/dlg.h"
#include "shell/dll.h"
#include "shell/ini.h"
#include "shell/msg.h"
#include "shell/wnd.h"

namespace vdotest {

namespace fs = std::filesystem;

// What the modal hook saw and how it answers: alerts take the next button
// of `buttons` (when none is left, the second button when it shows, else
// the first); other dialogs go to `dialog`.
struct Modal {
    std::deque<int> buttons;
    std::vector<std::string> alerts;   // "<number> <text>"
    std::function<void(pf::HWND, const pf::UiShown&)> dialog;
    std::vector<int> dialogs;          // template numbers of other dialogs
    bool cancel = true;                // cancel a dialog still showing afterwards
};
inline Modal& modal() {
    static Modal m;
    return m;
}

inline void answer_modal(pf::HWND w, const pf::UiShown& shown, void*) {
    if (shown.template_id == MSG_ALERT_DIALOG) {
        modal().alerts.push_back(shown.item_text(MSG_ITEM_TEXT));
        int b = 1;
        for (const pf::UiShownItem& i : shown.items) b = i.id == 2 && i.visible ? 2 : b;
        if (!modal().buttons.empty()) {
            b = modal().buttons.front();
            modal().buttons.pop_front();
        }
        pf::SendMessage(w, pf::WM_COMMAND, static_cast<pf::WPARAM>(b), 0);
        return;
    }
    modal().dialogs.push_back(shown.template_id);
    if (modal().dialog) modal().dialog(w, shown);
    if (modal().cancel && pf::IsWindow(w) && pf::IsWindowVisible(w)) pf::SendMessage(w, pf::WM_COMMAND, pf::IDCANCEL, 0);
}

struct VideoTest : ::testing::Test {
    std::string dir;
    std::string log;

    void SetUp() override {
        char tmpl[] = "/tmp/l6vdoXXXXXX";
        char* d = mkdtemp(tmpl);
        ASSERT_NE(d, nullptr);
        dir = d;
        log = dir + "/vdr.log";
        setenv("L6_RUNTIME_DIR", (dir + "/rt").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        setenv("L6_VDR_LOG", log.c_str(), 1);
        unsetenv("L6_VDR_FAIL");
        unsetenv("L6_VDR_BUSY");
        unsetenv("L6_VDR_FRAMES");
        fs::create_directories(dir + "/win");
        pf::sys_path_reset();
        std::string win;
        ASSERT_EQ(pf::path_from_host(dir + "/win", win), 0u);
        pf::sys_set_windows_folder(win);
        pf::clock_use_fake(1000);
        pf::win_reset();
        pf::ui_reset();
        pf::backend_install(pf::backend_create_headless(640, 480));
        modal() = Modal{};
        pf::ui_set_modal_hook(answer_modal, nullptr);
        pf::ui_clear_shown();
        ini_set_target_icon(0);
        ASSERT_EQ(wnd_registry_init(), 1);
        ASSERT_EQ(ini_init(), 1);
        ASSERT_EQ(dlg_register_classes(), 1);
        dll_reset();
        pf::sys_set_com_probe(all_ports_free);
        vdo_init();
    }
    static uint32_t all_ports_free(const char*) { return 0; }
    void TearDown() override {
        vdo_shutdown();
        pf::sys_set_com_probe(nullptr);
        pf::ui_set_modal_hook(nullptr, nullptr);
        dlg_reset();
        ini_close();
        wnd_registry_free();
        pf::win_reset();
        pf::ui_reset();
        pf::clock_use_real();
        pf::folders_reset();
        unsetenv("L6_VDR_LOG");
        unsetenv("L6_VDR_FAIL");
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // The "Video" settings, each written when given.
    void settings(const char* port, const char* player, const char* overlay, const char* player_file,
                  const char* overlay_file) {
        if (port) ini_write_string(INI_VIDEO, INI_PORT, port);
        if (player) ini_write_string(INI_VIDEO, INI_PLAYER, player);
        if (overlay) ini_write_string(INI_VIDEO, INI_OVERLAY, overlay);
        if (player_file) ini_write_string(INI_VIDEO, INI_PLAYER_DRIVER32, player_file);
        if (overlay_file) ini_write_string(INI_VIDEO, INI_OVERLAY_DRIVER32, overlay_file);
    }
    void test_drivers(const char* file = "testvdr.vdr") {
        settings("Com1", "Test Player", "Test Overlay", file, file);
    }

    // The drivers' command log, without the queries of a poll unless asked.
    std::vector<std::string> commands(bool queries = false) const {
        std::vector<std::string> out;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) {
            const bool query = line.rfind("player 13", 0) == 0 || line.rfind("player 14", 0) == 0 ||
                               line.rfind("player 15", 0) == 0 || line.rfind("player 16", 0) == 0;
            if (queries || !query) out.push_back(line);
        }
        return out;
    }
    void clear_log() const { std::ofstream(log, std::ios::trunc); }
};

}  // namespace vdotest
