// A printing test's world: a temporary folder with a pages folder for the
// file printer, a headless 320 x 240 screen, no modal hook, and the Windows
// settings written to its own win.ini.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/backend/backend.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/profile.h"
#include "platform/ui/dlg.h"
#include "platform/ui/uihook.h"

namespace l6test {

class PrintWorld : public ::testing::Test {
public:
    std::string dir, pages;

    void SetUp() override {
        char tmpl[] = "/tmp/l6printXXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        pages = dir + "/pages";
        std::filesystem::create_directories(pages);
        ::setenv("L6_RUNTIME_DIR", (dir + "/rt").c_str(), 1);
        pf::win_reset();
        pf::ui_reset();
        pf::backend_install(pf::backend_create_headless(320, 240));
        pf::gdi_reset();
        pf::ui_set_modal_hook(nullptr, nullptr);
        pf::ui_clear_shown();
    }
    void TearDown() override {
        pf::profile_set_file("");
        pf::ui_set_modal_hook(nullptr, nullptr);
        pf::ui_reset();
        pf::win_reset();
        pf::gdi_reset();
        std::filesystem::remove_all(dir);
    }

    void settings(const std::string& text) {
        std::ofstream(dir + "/win.ini") << text;
        pf::profile_set_file(dir + "/win.ini");
    }
    // The file printer as the default printer `name`: `dpi` and paper of
    // width x length tenths of mm, with `extra` lines in its section.
    void file_printer(int width, int length, int dpi = 96, const std::string& extra = "",
                      const std::string& name = "Pages") {
        settings("[windows]\ndevice=" + name + ", PNGFILE, " + pages + "\n[PNGFILE]\nResolution=" +
                 std::to_string(dpi) + "\nPaperWidth=" + std::to_string(width) + "\nPaperLength=" +
                 std::to_string(length) + "\n" + extra);
    }
};

}  // namespace l6test
