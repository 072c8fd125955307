// A fresh temporary folder tree per test, shared by the fixtures of the
// file-handling test programs: created under /tmp by its real path (so host
// paths compare equal), filled with folders and files, and removed whole,
// read-only entries included.
#pragma once
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace l6test {

// mkdtemp under /tmp with the given name prefix; "" when it fails.
inline std::string tt_make_temp(const std::string& prefix) {
    std::string tmpl = "/tmp/" + prefix + "XXXXXX";
    if (!::mkdtemp(tmpl.data())) return "";
    char real[PATH_MAX];
    return ::realpath(tmpl.c_str(), real) ? std::string(real) : "";
}

inline void tt_remove_tree(const std::string& root) {
    if (root.empty()) return;
    ::nftw(root.c_str(), [](const char* path, const struct stat*, int, FTW*) {
        ::chmod(path, 0700);
        return ::remove(path);
    }, 16, FTW_DEPTH | FTW_PHYS);
}

// Points the platform's data, settings and temporary folders into root.
inline void tt_point_env(const std::string& root) {
    ::setenv("L6_DATA_DIR", (root + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::mkdir((root + "/tmp").c_str(), 0777);
    ::setenv("TMPDIR", (root + "/tmp").c_str(), 1);
}

inline void tt_clear_env() {
    ::unsetenv("L6_DATA_DIR");
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("TMPDIR");
}

// Creates base/rel folder by folder ("a/b/c").
inline void tt_make_dir(const std::string& base, const std::string& rel) {
    std::string cur;
    std::stringstream ss(rel);
    std::string part;
    while (std::getline(ss, part, '/')) {
        cur += (cur.empty() ? "" : "/") + part;
        ::mkdir((base + "/" + cur).c_str(), 0777);
    }
}

inline void tt_make_file(const std::string& base, const std::string& rel, const std::string& content) {
    size_t slash = rel.rfind('/');
    if (slash != std::string::npos) tt_make_dir(base, rel.substr(0, slash));
    std::ofstream(base + "/" + rel, std::ios::binary) << content;
}

inline std::string tt_read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline bool tt_exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace l6test
