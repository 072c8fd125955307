// Shared pieces of the cache and manager suites: a host provider for the
// built-in classes, a temporary Plux folder filled with copies of the test
// Plux, the load log the test Plux append to, and whole scans as the
// player runs them at start-up.
#pragma once
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/pluxcache.h"
#include "plugin/pluxlib.h"
#include "plugin/veakalloc.h"
#include "plugin/veakdict.h"
#include "plugin/veakfind.h"
#include "plugin/veakrt.h"
#include "testkit/vhost.h"
#include "tests/common/tmptree.h"

namespace cachetest {

inline const VeaGuid& kHost = tk::kVhostClass;
inline const VeaGuid kClassA = VEA_GUID_INIT(0x7E1A0001u, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x0A);
inline const VeaGuid kClassB = VEA_GUID_INIT(0x7E1A0001u, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x0B);
inline const VeaGuid kIidValue = VEA_GUID_INIT(0x7E1A0002u, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x01);

inline std::string win(const std::string& host) { return tk::vhost_win_path(host); }

inline std::string built_plux(const char* name) {
    return std::string(L6_BIN_DIR) + "/tests/plugins/" + name + ".p32";
}

inline void copy_file(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
}

// Sets a file's write time to whole seconds since 1970.
inline void set_mtime(const std::string& path, int64_t seconds) {
    struct timespec t[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), t, 0), 0) << path;
}

class PluxFolder : public ::testing::Test {
protected:
    std::string root, plux, cache, log;
    VeaRuntime* rt = nullptr;

    void SetUp() override {
        root = l6test::tt_make_temp("pluxcache");
        plux = root + "/Pluxs";
        ::mkdir(plux.c_str(), 0755);
        cache = root + "/Run32B65.mch";
        log = root + "/load.log";
        ::setenv("L6_TEST_PLUX_LOG", log.c_str(), 1);
    }
    void TearDown() override {
        veak_runtime_destroy(&rt);
        ::unsetenv("L6_TEST_PLUX_LOG");
        l6test::tt_remove_tree(root);
    }
    // Copies a built test Plux into the folder (or a subfolder) under a name.
    std::string add(const char* built, const std::string& rel, int64_t mtime = 1700000000) {
        std::string to = plux + "/" + rel;
        copy_file(built_plux(built), to);
        set_mtime(to, mtime);
        return to;
    }
    // The log's lines since the last call, and the log emptied.
    std::vector<std::string> take_log() {
        std::vector<std::string> lines;
        std::ifstream in(log);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        std::remove(log.c_str());
        return lines;
    }
    // A player's start-up: a runtime on the cache, one whole scan.
    VeaResult start(int32_t depth = 5) {
        veak_runtime_destroy(&rt);
        VeaResult r = veak_runtime_create(nullptr, win(cache).c_str(), &kHost, VEAK_NO_PROGRESS, &rt);
        if (r) return r;
        if ((r = veak_begin_scan(rt))) return r;
        if ((r = tk::vhost_add_to(rt)))
            return r;
        if ((r = veak_scan_folder(rt, (win(plux) + "\\").c_str(), depth, nullptr, nullptr))) return r;
        return veak_end_scan(rt, 0, nullptr);
    }
    // The player's end: the cache written, everything released.
    void stop() { veak_runtime_destroy(&rt); }

    PluxCacheManager* manager() { return reinterpret_cast<PluxCacheManager*>(rt->manager); }

    // "file name: class.iface ..." for every registration, in tree order.
    std::vector<std::string> registrations() {
        std::vector<std::string> out;
        VeaPluxManager* m = rt->manager;
        m->vt->EnumRegistrations(
            m,
            [](VeaDict*, const VeaGuid* c, const VeaGuid* i, void* data) {
                char b[64];
                std::snprintf(b, sizeof b, "%08X.%02X/%08X", c->data1, c->data4[7], i->data1);
                static_cast<std::vector<std::string>*>(data)->push_back(b);
                return 0;
            },
            &out);
        return out;
    }
    // The file names of the tree's file records, in tree order.
    std::vector<std::string> files() {
        std::vector<std::string> out;
        VeaPluxManager* m = rt->manager;
        m->vt->EnumFiles(
            m,
            [](VeaDict* f, const char*, uint32_t, uint32_t, int32_t, void* data) {
                char name[VEAK_PATH_MAX];
                plux_get_text(f, pluxkey::FileName, VEA_TYPE_TEXT, name, sizeof name);
                static_cast<std::vector<std::string>*>(data)->push_back(name);
                return 0;
            },
            &out);
        return out;
    }
};

}  // namespace cachetest
