// Fixture of the Vea host's tests: the script's symbols and lists, pinned
// settings, a run that does not trust its host (no cache file), and the
// host started with its built-in classes.  Every test gives back what it
// made: memory blocks, reference-table entries and interface objects are
// counted before and after.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "hostlink/inet.h"
#include "platform/sys/path.h"
#include "platform/sys/profile.h"
#include "plugin/include/vea.h"
#include "plugin/veah.h"
#include "plugin/veahost.h"
#include "plugin/veaiface.h"
#include "plugin/veakalloc.h"
#include "plugin/veakrt.h"
#include "plugin/veaval.h"
#include "script/ev.h"
#include "script/list.h"
#include "shell/ini.h"
#include "shell/intl.h"
#include "shell/mem.h"
#include "shell/str.h"
#include "shell/symd.h"

namespace hosttest {

class HostEnv : public ::testing::Test {
protected:
    std::string ini_;
    std::string dir_;       // this test's folders: settings, application data
    std::string appdata_;   // where the registration cache goes by default
    int32_t blocks_ = 0;
    int32_t ifaces_ = 0;
    int32_t refs_ = 0;
    bool start_host_ = true;

    void SetUp() override {
        char tmpl[] = "/tmp/l6veaXXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        appdata_ = dir_ + "/config/runl6w32/Veltrano/Lumora 6.5";
        ::setenv("L6_RUNTIME_DIR", (dir_ + "/rt").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
        pf::sys_path_reset();
        ini_init();
        ini_ = ::testing::TempDir() + "l6_vea_" + std::to_string(::getpid()) + ".ini";
        std::ofstream(ini_) << "[intl]\n";
        pf::profile_set_file(ini_);
        intl_init();
        str_init(0, 7);
        mem_init_budget();
        ASSERT_EQ(symd_create_global(), 0);
        ASSERT_EQ(list_store_init(), 1);
        symd_string_to_symbol("baseline", 1);
        // No cache file unless a test trusts its host.
        inet_test_set_trust_mode(1);
        if (start_host_) {
            ASSERT_EQ(vea_start_host(), 0);
            ASSERT_NE(vea_get_callback(), nullptr);
        }
        blocks_ = mem_live_blocks();
        ifaces_ = vea_iface_live_count();
        refs_ = veah_live();
    }
    void TearDown() override {
        EXPECT_EQ(vea_iface_live_count(), ifaces_) << "interface objects left";
        EXPECT_EQ(veah_live(), refs_) << "values left";
        EXPECT_EQ(mem_live_blocks(), blocks_) << "memory blocks left";
        vea_stop_host();
        EXPECT_EQ(vea_get_callback(), nullptr);
        inet_test_set_trust_mode(-1);
        list_store_free();
        symd_free_global();
        pf::profile_set_file("");
        intl_init();
        std::remove(ini_.c_str());
        ini_close();
        for (const char* v : {"L6_RUNTIME_DIR", "XDG_CONFIG_HOME"}) ::unsetenv(v);
        pf::sys_path_reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // An interface of a new instance of a built-in class.
    template <class T>
    T* make(const VeaGuid& class_id, const VeaGuid& iid) {
        void* out = nullptr;
        EXPECT_EQ(veak_create_instance(vea_get_callback(), &class_id, &iid, &out), VEA_OK);
        return static_cast<T*>(out);
    }
    // An interface of the host callback instance plug-ins reach.
    template <class T>
    T* host(const VeaGuid& iid) {
        return make<T>(VEA_CLSID_HOST_CALLBACK, iid);
    }
    template <class T>
    static void release(T* p) {
        if (p) p->vt->Release(p);
    }
};

inline VeaGuid guid(const VeaGuid& g) { return g; }

}  // namespace hosttest
