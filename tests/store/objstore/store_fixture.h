// A fresh drive C in a temporary folder, a fresh file layer and object
// store for each test, and helpers to put store images on disk and open
// them.
#pragma once
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hostlink/inet.h"
#include "platform/sys/path.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/rm.h"
#include "store/ver.h"
#include "testkit/storeimg.h"
#include "tests/common/tmptree.h"

namespace l6test {

class StoreTest : public ::testing::Test {
protected:
    std::string root;
    int32_t saved_budget = 0;

    void SetUp() override {
        root = tt_make_temp("l6store");
        ASSERT_FALSE(root.empty());
        tt_point_env(root);
        pf::sys_path_reset();
        pf::sys_drive_root('C');
        ASSERT_EQ(fsp_registry_create(), 1);
        ASSERT_EQ(fs_init(), 1);
        inet_test_set_trust_mode(0);
        ASSERT_EQ(rm_startup(), 0);
        saved_budget = mem_budget;
        mem_budget = 64 << 20;
        rmlru_set_limit(500);
        rm_test_crash_after(-1);
    }

    void TearDown() override {
        rm_test_crash_after(-1);
        rm_close_all();
        mem_budget = saved_budget;
        EXPECT_EQ(fs_open_count(), 0) << "a test left files open";
        EXPECT_EQ(fsp_pool_in_use(), 0) << "a test left pooled specs taken";
        fs_free();
        fsp_registry_free();
        inet_test_set_trust_mode(-1);
        pf::sys_path_reset();
        tt_clear_env();
        tt_remove_tree(root);
    }


    std::string host(const std::string& name) const { return root + "/data/drive_c/" + name; }

    void write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream f(host(name), std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::vector<uint8_t> read_file(const std::string& name) const {
        std::ifstream f(host(name), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
    }

    bool exists(const std::string& name) const { return ::access(host(name).c_str(), F_OK) == 0; }

    // Opens C:\<name> in a slot through the version-header callback.
    int open(const std::string& name, int slot, int flags, const char* type = "PCRS", int accept_empty = 0) {
        FileSpec* spec = nullptr;
        EXPECT_EQ(fsp_new_from_path(("C:\\" + name).c_str(), &spec), 0);
        uint32_t code = 0;
        for (int i = 0; i < 4; ++i) code |= static_cast<uint32_t>(static_cast<uint8_t>(type[i])) << (8 * i);
        int rc = rm_open_store(spec, slot, flags, ver_store_header, code, accept_empty);
        fsp_release(spec);
        return rc;
    }

    // The contents of a loaded object (and its user released).
    static std::vector<uint8_t> load(uint32_t id) {
        MemHandle h = rm_load_object(id);
        if (!h) return {};
        auto* p = static_cast<const uint8_t*>(mem_lock(h));
        int32_t n = rm_get_object_size(id, 1);
        std::vector<uint8_t> v(p, p + n);
        mem_unlock(h);
        rm_unlock_object(id, 0);
        return v;
    }

    static MemHandle block_of(const std::vector<uint8_t>& v) {
        return mem_alloc_copy(v.data(), static_cast<int32_t>(v.size()));
    }
};

}  // namespace l6test
