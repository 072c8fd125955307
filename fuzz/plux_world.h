// The world of the Plux-cache target: a temporary Plux folder holding a
// copy of the test Plux, a runtime whose cache file is given, a whole
// start-up scan, and the record tree as text for comparisons.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "plugin/pluxcache.h"
#include "plugin/veakalloc.h"
#include "plugin/veakdict.h"
#include "plugin/veakfind.h"
#include "plugin/veakrt.h"
#include "testkit/vhost.h"

namespace pluxworld {

inline const VeaGuid& kHost = tk::kVhostClass;

inline std::string win(const std::string& host) { return tk::vhost_win_path(host); }

struct World {
    std::string root, plux;
};

// A fresh folder with Pluxs/tp_basic.p32 (a fixed write time).
inline World make_world(const char* built_plux) {
    char tmpl[] = "/tmp/pluxfuzzXXXXXX";
    World w;
    if (!::mkdtemp(tmpl)) std::abort();
    w.root = tmpl;
    w.plux = w.root + "/Pluxs";
    ::mkdir(w.plux.c_str(), 0755);
    std::ifstream in(built_plux, std::ios::binary);
    std::ofstream out(w.plux + "/tp_basic.p32", std::ios::binary);
    out << in.rdbuf();
    out.close();
    struct timespec t[2] = {{1700000000, 0}, {1700000000, 0}};
    ::utimensat(AT_FDCWD, (w.plux + "/tp_basic.p32").c_str(), t, 0);
    return w;
}

// A start-up scan of the world's Plux folder on the cache file.
inline VeaRuntime* start(const World& w, const std::string& cache) {
    VeaRuntime* rt = nullptr;
    if (veak_runtime_create(nullptr, win(cache).c_str(), &kHost, VEAK_NO_PROGRESS, &rt) != VEA_OK) return nullptr;
    if (veak_begin_scan(rt) == VEA_OK &&
        tk::vhost_add_to(rt) == VEA_OK)
        veak_scan_folder(rt, (win(w.plux) + "\\").c_str(), 5, nullptr, nullptr);
    veak_end_scan(rt, 0, nullptr);
    return rt;
}

// A dictionary's stored entries as text, nested ones inline.
inline void dump_dict(VeaDict* d, std::string& out) {
    if (!d) {   // a nested entry stored as "no dictionary"
        out += "null";
        return;
    }
    out += "{";
    for (int32_t i = 0; i < d->count; ++i) {
        const VeaDictEntry& e = d->entries[i];
        if (e.type == VEA_TYPE_OBJECT || veak_key_is_runtime(e.key)) continue;
        out += std::string(e.key) + ":" + std::to_string(e.type) + "=";
        if (e.type == VEA_TYPE_DICT) {
            dump_dict(static_cast<VeaDict*>(e.value.block), out);
        } else {
            const auto* p = e.size > 4 ? static_cast<const uint8_t*>(e.value.block)
                                       : reinterpret_cast<const uint8_t*>(&e.value.word);
            char b[4];
            for (uint16_t k = 0; k < e.size; ++k) {
                std::snprintf(b, sizeof b, "%02x", p[k]);
                out += b;
            }
        }
        out += ";";
    }
    out += "}";
}

inline void dump_list(VeaList* l, const char* child, std::string& out, int level) {
    static const char* const kChildren[] = {pluxkey::FileList, pluxkey::PluxList, pluxkey::RegList, nullptr};
    out += "[";
    if (l) {
        VeaListIter it{};
        for (l->vt->First(l, &it); it.current; l->vt->Next(l, &it)) {
            if (level == 0) {
                char dir[4];
                plux_get_text(it.current, pluxkey::DirSpec, VEA_TYPE_BYTES, dir, sizeof dir);
                int32_t t = 0, n = 0;
                if (it.current->vt->GetInfo(it.current, &t, &n, pluxkey::DirSpec) != VEA_OK || n <= 1) continue;
            }
            dump_dict(it.current, out);
            if (child) dump_list(plux_get_list(it.current, child), kChildren[level + 1], out, level + 1);
        }
    }
    out += "]";
}

// The tree as it would be written: the built-in folder and run-time
// entries left out.
inline std::string dump_tree(VeaRuntime* rt) {
    std::string out;
    dump_list(reinterpret_cast<PluxCacheManager*>(rt->manager)->root, pluxkey::FileList, out, 0);
    return out;
}

}  // namespace pluxworld
