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

namespace l6test {

class SysFolders : public ::testing::Test {
protected:
    std::string root;   // real path of the test's temporary folder

    void SetUp() override {
        char tmpl[] = "/tmp/l6sysfilesXXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        char real[PATH_MAX];
        ASSERT_NE(::realpath(tmpl, real), nullptr);
        root = real;
        ::setenv("L6_DATA_DIR", (root + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        ::mkdir((root + "/tmp").c_str(), 0777);
        ::setenv("TMPDIR", (root + "/tmp").c_str(), 1);
        clear_drive_env();
        pf::sys_path_reset();
        pf::clock_use_fake(0x1234);
    }

    void TearDown() override {
        pf::sys_path_reset();
        clear_drive_env();
        ::unsetenv("L6_DATA_DIR");
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("TMPDIR");
        pf::clock_use_real();
        ::nftw(root.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    }

    static void clear_drive_env() {
        for (char c = 'A'; c <= 'Z'; c++) ::unsetenv((std::string("L6_DRIVE_") + c).c_str());
    }

    static int remove_entry(const char* path, const struct stat*, int, FTW*) {
        ::chmod(path, 0700);
        return ::remove(path);
    }

    // Host path of drive C's folder, created as the first use of drive C.
    std::string c_root() { return pf::sys_drive_root('C'); }

    std::string host(const std::string& rel) const { return root + "/" + rel; }

    void make_dir(const std::string& rel) {
        std::string cur;
        std::stringstream ss(rel);
        std::string part;
        while (std::getline(ss, part, '/')) {
            cur += (cur.empty() ? "" : "/") + part;
            ::mkdir(host(cur).c_str(), 0777);
        }
    }

    void make_file(const std::string& rel, const std::string& content = "") {
        size_t slash = rel.rfind('/');
        if (slash != std::string::npos) make_dir(rel.substr(0, slash));
        std::ofstream(host(rel), std::ios::binary) << content;
    }

    std::string read_file(const std::string& rel) const {
        std::ifstream in(host(rel), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    bool host_exists(const std::string& rel) const {
        struct stat st;
        return ::lstat(host(rel).c_str(), &st) == 0;
    }
};

}  // namespace l6test
