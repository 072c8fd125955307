// Fixture of the shell's dialog, alert, settings and error tests: temporary
// application-data and Windows folders, a fresh window system on the
// headless backend, a fake clock, and clean module state.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/sys/clock.h"
#include "platform/sys/folders.h"
#include "platform/sys/path.h"
#include "platform/sys/proc.h"
#include "platform/ui/dlg.h"
#include "platform/ui/uihook.h"
#include "shell/dll.h"
#include "shell/ini.h"
#include "shell/mode.h"
#include "shell/wnd.h"

namespace ut {

namespace fs = std::filesystem;

// Key presses through the headless backend, as a person types them.
inline void press_keys(const std::vector<int>& vks) {
    for (int vk : vks) {
        pf::InputEvent e;
        e.kind = pf::InputKind::KeyDown;
        e.vk = vk;
        pf::backend_headless()->push_input(e);
        e.kind = pf::InputKind::KeyUp;
        pf::backend_headless()->push_input(e);
    }
}

struct ShellUiTest : ::testing::Test {
    std::string dir;        // host folder of this test
    std::string appdata;    // host: the settings sub-folder in application data
    std::string windows;    // host: the Windows folder

    void SetUp() override {
        char tmpl[] = "/tmp/l6shuiXXXXXX";
        char* d = mkdtemp(tmpl);
        ASSERT_NE(d, nullptr);
        dir = d;
        setenv("L6_RUNTIME_DIR", (dir + "/rt").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        appdata = dir + "/config/runl6w32/Veltrano/Lumora 6.5";
        windows = dir + "/win";
        fs::create_directories(windows);
        pf::sys_path_reset();
        pf::sys_set_windows_folder(win_path(windows));
        pf::clock_use_fake(1000);
        pf::win_reset();
        pf::ui_reset();
        pf::backend_install(pf::backend_create_headless(640, 480));
        pf::ui_set_modal_hook(nullptr, nullptr);
        pf::ui_clear_shown();
        pf::sys_fake_processor(0, 0, 0);
        ini_set_target_icon(0);
        wnd_registry_init();
        ini_init();
        mode_init();
        dll_reset();
    }
    void TearDown() override {
        pf::ui_set_modal_hook(nullptr, nullptr);
        pf::win_reset();
        pf::ui_reset();
        pf::clock_use_real();
        pf::sys_fake_processor(0, 0, 0);
        ini_close();
        wnd_registry_free();
        pf::folders_reset();
        pf::sys_path_reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    static std::string win_path(const std::string& host) {
        std::string w;
        EXPECT_EQ(pf::path_from_host(host, w), 0u) << host;
        return w;
    }
    static void write_file(const std::string& host, const std::string& text) {
        fs::create_directories(fs::path(host).parent_path());
        std::ofstream(host, std::ios::binary) << text;
    }
    static std::string read_file(const std::string& host) {
        std::ifstream in(host, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

}  // namespace ut
