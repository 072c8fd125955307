// A fresh data folder, settings folder and temporary folder for each test,
// with the drive configuration read again from that environment.
#pragma once
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/sys/clock.h"
#include "platform/sys/path.h"
#include "tests/common/tmptree.h"

namespace l6test {

class SysFolders : public ::testing::Test {
protected:
    std::string root;   // real path of the test's temporary folder

    void SetUp() override {
        root = tt_make_temp("l6sysfiles");
        ASSERT_FALSE(root.empty());
        tt_point_env(root);
        clear_drive_env();
        pf::sys_path_reset();
        pf::clock_use_fake(0x1234);
    }

    void TearDown() override {
        pf::sys_path_reset();
        clear_drive_env();
        tt_clear_env();
        pf::clock_use_real();
        tt_remove_tree(root);
    }

    static void clear_drive_env() {
        for (char c = 'A'; c <= 'Z'; c++) ::unsetenv((std::string("L6_DRIVE_") + c).c_str());
    }


    // Host path of drive C's folder, created as the first use of drive C.
    std::string c_root() { return pf::sys_drive_root('C'); }

    std::string host(const std::string& rel) const { return root + "/" + rel; }

    void make_dir(const std::string& rel) { tt_make_dir(root, rel); }
    void make_file(const std::string& rel, const std::string& content = "") { tt_make_file(root, rel, content); }
    std::string read_file(const std::string& rel) const { return tt_read_file(host(rel)); }
    bool host_exists(const std::string& rel) const { return tt_exists(host(rel)); }
};

}  // namespace l6test
