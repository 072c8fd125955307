// A fresh drive C (a temporary folder, through L6_DATA_DIR), a fresh spec
// registry and open-file table, and a trusting host answer for each test.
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

#include "media/link/inet.h"
#include "platform/sys/folders.h"
#include "platform/sys/path.h"
#include "platform/win/win.h"
#include "store/fs.h"
#include "store/fsp.h"

namespace l6test {

class FileLayer : public ::testing::Test {
protected:
    std::string root;   // real path of the test's temporary folder

    void SetUp() override {
        char tmpl[] = "/tmp/l6filelayerXXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        char real[PATH_MAX];
        ASSERT_NE(::realpath(tmpl, real), nullptr);
        root = real;
        ::setenv("L6_DATA_DIR", (root + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        ::mkdir((root + "/tmp").c_str(), 0777);
        ::setenv("TMPDIR", (root + "/tmp").c_str(), 1);
        ::setenv("L6_RUNTIME_DIR", (root + "/rt").c_str(), 1);   // atoms and windows stay in the test
        pf::win_reset();
        pf::sys_path_reset();
        pf::sys_drive_root('C');   // creates drive C's folder
        ASSERT_EQ(fsp_registry_create(), 1);
        ASSERT_EQ(fs_init(), 1);
        fsp_set_piece_folder("");
        inet_test_set_trust_mode(0);
        pf::SetCurrentDirectoryA("C:\\");
    }

    void TearDown() override {
        EXPECT_EQ(fs_open_count(), 0) << "a test left files open";
        EXPECT_EQ(fsp_pool_in_use(), 0) << "a test left pooled specs taken";
        fs_free();
        fsp_registry_free();
        fs_set_other_players_query(nullptr);
        inet_test_set_trust_mode(-1);
        fsp_set_piece_folder("");
        pf::sys_path_reset();
        pf::win_reset();
        ::unsetenv("L6_RUNTIME_DIR");
        ::unsetenv("L6_DATA_DIR");
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("TMPDIR");
        ::nftw(root.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    }

    static int remove_entry(const char* path, const struct stat*, int, FTW*) {
        ::chmod(path, 0700);
        return ::remove(path);
    }

    // Host path of a file under drive C ("A/b.txt" -> <C folder>/A/b.txt).
    std::string c_host(const std::string& rel) const { return root + "/data/drive_c/" + rel; }

    void make_dir(const std::string& rel) {
        std::string cur;
        std::stringstream ss(rel);
        std::string part;
        while (std::getline(ss, part, '/')) {
            cur += (cur.empty() ? "" : "/") + part;
            ::mkdir(c_host(cur).c_str(), 0777);
        }
    }

    void make_file(const std::string& rel, const std::string& content = "") {
        size_t slash = rel.rfind('/');
        if (slash != std::string::npos) make_dir(rel.substr(0, slash));
        std::ofstream(c_host(rel), std::ios::binary) << content;
    }

    std::string read_file(const std::string& rel) const {
        std::ifstream in(c_host(rel), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    bool host_exists(const std::string& rel) const {
        struct stat st;
        return ::lstat(c_host(rel).c_str(), &st) == 0;
    }
};

// A spec that is released at the end of the scope.
struct Spec {
    FileSpec* s = nullptr;
    explicit Spec(const char* path) { fsp_new_from_path(path, &s); }
    explicit Spec(FileSpec* spec) : s(spec) {}
    ~Spec() { fsp_release(s); }
    Spec(const Spec&) = delete;
    Spec& operator=(const Spec&) = delete;
    operator FileSpec*() const { return s; }
    DiskFileSpec* disk() const { return static_cast<DiskFileSpec*>(s); }
    std::string path() const {
        char buf[FSP_PATH_BUFFER * 2];
        fsp_get_path(s, buf, sizeof buf);
        return buf;
    }
};

}  // namespace l6test
