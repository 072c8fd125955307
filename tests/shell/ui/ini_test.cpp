// The settings file: where it is looked for, which copy wins, the first
// write creating it, and reads and writes through it.
#include <cstring>

#include "store/fspec.h"
#include "store/fspsys.h"

#include "uifix.h"

namespace ut {
namespace {

using Settings = ShellUiTest;

// The program's folder is the test program's own: only this test puts a
// file there, under the target-icon name that no other test uses.
TEST_F(Settings, SearchOrderAndFirstWrite) {
    const std::string program = std::string(L6_BIN_DIR) + "/tests";
    const std::string places[3] = {appdata, program, windows};
    struct Case {
        const char* name;
        bool present[3];
        int used;   // index of the place whose file is read; -1 none
    };
    const Case cases[] = {
        {"nowhere", {false, false, false}, -1},
        {"application data only", {true, false, false}, 0},
        {"program folder only", {false, true, false}, 1},
        {"Windows folder only", {false, false, true}, 2},
        {"program and Windows folders", {false, true, true}, 1},
        {"all three", {true, true, true}, 0},
    };
    ini_set_target_icon(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 3; ++i) {
            fs::remove(places[i] + "/L65WIZARD.INI");
            if (c.present[i]) write_file(places[i] + "/L65WIZARD.INI", "[Directory]\r\nCourses=place" + std::to_string(i) + "\r\n");
        }
        ini_init();
        char buf[64];
        ini_read_string(buf, sizeof buf, "Directory", "Courses", "none");
        EXPECT_STREQ(buf, c.used < 0 ? "none" : ("place" + std::to_string(c.used)).c_str());
        EXPECT_EQ(std::string(ini_current_file()).empty(), c.used < 0);
        char located[300];
        ASSERT_GT(ini_locate_file(located, sizeof located), 0);
        EXPECT_EQ(std::string(located), win_path(places[c.used < 0 ? 0 : c.used] + "/L65WIZARD.INI"));
        // A write goes to the file in use, or creates it in application data.
        EXPECT_EQ(ini_write_string("Directory", "Movies", "M"), 1);
        int target = c.used < 0 ? 0 : c.used;
        EXPECT_NE(read_file(places[target] + "/L65WIZARD.INI").find("Movies=M"), std::string::npos);
        ini_read_string(buf, sizeof buf, "directory", "MOVIES", "");
        EXPECT_STREQ(buf, "M");
        ini_close();
    }
    for (const std::string& p : places) fs::remove(p + "/L65WIZARD.INI");
    ini_set_target_icon(0);
}

TEST_F(Settings, WritesKeepOtherLinesAndAFailedCreationIsNotRetried) {
    write_file(appdata + "/L65W.INI", "; kept comment\r\n[Debug]\r\nShowErrors=no\r\n\r\n[Video]\r\nPort=1\r\n");
    ini_init();
    EXPECT_EQ(ini_write_string("Debug", "ShowErrors", "yes"), 1);
    EXPECT_EQ(ini_write_string("Video", "Player", "vdisc"), 1);
    EXPECT_EQ(ini_write_string("Options", "QuickTime", "no"), 1);
    EXPECT_EQ(read_file(appdata + "/L65W.INI"),
              "; kept comment\r\n[Debug]\r\nShowErrors=yes\r\n\r\n[Video]\r\nPort=1\r\nPlayer=vdisc\r\n"
              "[Options]\r\nQuickTime=no\r\n");
    char buf[16];
    EXPECT_EQ(ini_read_by_id(buf, sizeof buf, 6892, 6, 7, ""), 3);
    EXPECT_STREQ(buf, "yes");
    // A value longer than the buffer is cut, NUL-terminated.
    EXPECT_EQ(ini_read_string(buf, 3, "Video", "Player", ""), 2);
    EXPECT_STREQ(buf, "vd");
    ini_close();

    // No file anywhere and an application-data folder that cannot be made
    // (a file stands where the folder would be): reads give defaults, the
    // first write fails and later writes fail without trying again.
    fs::remove_all(dir + "/config/runl6w32/Veltrano");
    write_file(dir + "/config/runl6w32/Veltrano", "blocking file");
    ini_init();
    EXPECT_EQ(ini_read_string(buf, sizeof buf, "Debug", "ShowErrors", "dflt"), 4);
    EXPECT_STREQ(buf, "dflt");
    EXPECT_EQ(ini_write_string("Debug", "ShowErrors", "1"), 0);
    fs::remove(dir + "/config/runl6w32/Veltrano");
    EXPECT_EQ(ini_write_string("Debug", "ShowErrors", "1"), 0);
    EXPECT_FALSE(fs::exists(appdata + "/L65W.INI"));
}

TEST_F(Settings, FoldersEndWithOneBackslash) {
    char buf[300];
    ASSERT_GT(ini_get_appdata_folder(buf, sizeof buf, 1), 0);
    EXPECT_EQ(std::string(buf), win_path(appdata) + "\\");
    ASSERT_GT(ini_get_appdata_folder(buf, sizeof buf, 0), 0);
    EXPECT_EQ(std::string(buf), win_path(dir + "/config/runl6w32") + "\\");
    ASSERT_GT(ini_get_windows_folder(buf, sizeof buf), 0);
    EXPECT_EQ(std::string(buf), win_path(windows) + "\\");
    ASSERT_GT(ini_get_program_folder(buf, sizeof buf, 1), 0);
    EXPECT_EQ(std::string(buf), win_path(std::string(L6_BIN_DIR) + "/tests") + "\\");
    ASSERT_GT(ini_get_program_folder(buf, sizeof buf, 0), 0);
    EXPECT_EQ(std::string(buf), win_path(std::string(L6_BIN_DIR) + "/tests"));
    EXPECT_EQ(ini_get_windows_folder(buf, 4), 0);   // too small: nothing, not a cut path
    EXPECT_STREQ(buf, "");

    // The same folders set into a file spec.
    DiskFileSpec spec;
    ASSERT_EQ(ini_set_windows_folder(&spec), 0);
    ASSERT_EQ(spec.get_folder(buf, sizeof buf), 0);
    EXPECT_EQ(std::string(buf), win_path(windows) + "\\");
    ASSERT_EQ(ini_set_appdata_folder(&spec, 1), 0);
    spec.get_folder(buf, sizeof buf);
    EXPECT_EQ(std::string(buf), win_path(appdata) + "\\");
    EXPECT_EQ(ini_set_program_folder(nullptr), 8);
}

}  // namespace
}  // namespace ut
