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

#include "hostlink/inet.h"
#include "platform/sys/folders.h"
#include "platform/sys/path.h"
#include "platform/win/win.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "tests/common/tmptree.h"

namespace l6test {

class FileLayer : public ::testing::Test {
protected:
    std::string root;   // real path of the test's temporary folder

    void SetUp() override {
        root = tt_make_temp("l6filelayer");
        ASSERT_FALSE(root.empty());
        tt_point_env(root);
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
        tt_clear_env();
        tt_remove_tree(root);
    }


    // Host path of a file under drive C ("A/b.txt" -> <C folder>/A/b.txt).
    std::string c_host(const std::string& rel) const { return root + "/data/drive_c/" + rel; }

    void make_dir(const std::string& rel) { tt_make_dir(root + "/data/drive_c", rel); }
    void make_file(const std::string& rel, const std::string& content = "") {
        tt_make_file(root + "/data/drive_c", rel, content);
    }
    std::string read_file(const std::string& rel) const { return tt_read_file(c_host(rel)); }
    bool host_exists(const std::string& rel) const { return tt_exists(c_host(rel)); }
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
