#include "platform/sys/profile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <strings.h>

namespace pf {
namespace {

bool g_file_set = false;
std::string g_file;

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// The value of section/key in the file, or nothing when it has none.
// Section and key names match regardless of case; the first match wins.
std::optional<std::string> lookup(const char* section, const char* key) {
    std::string path = profile_get_file();
    if (path.empty() || !section || !key) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    bool in_section = false;
    std::string line;
    while (std::getline(in, line)) {
        std::string t = trim(line);
        if (t.empty() || t[0] == ';') continue;
        if (t[0] == '[') {
            size_t close = t.find(']');
            in_section = close != std::string::npos &&
                         strcasecmp(trim(t.substr(1, close - 1)).c_str(), section) == 0;
            continue;
        }
        size_t eq = t.find('=');
        if (!in_section || eq == std::string::npos) continue;
        if (strcasecmp(trim(t.substr(0, eq)).c_str(), key) != 0) continue;
        std::string v = trim(t.substr(eq + 1));
        if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
        return v;
    }
    return std::nullopt;
}

}  // namespace

void profile_set_file(const std::string& path) {
    g_file = path;
    g_file_set = true;
}

std::string profile_get_file() {
    if (g_file_set) return g_file;
    const char* env = std::getenv("L6_WIN_INI");
    return env ? env : "";
}

uint32_t GetProfileStringA(const char* section, const char* key, const char* def, char* buf,
                           uint32_t size) {
    if (!buf || size == 0) return 0;
    std::optional<std::string> v = lookup(section, key);
    std::string s = v ? *v : (def ? def : "");
    size_t n = std::min<size_t>(s.size(), size - 1);
    std::memcpy(buf, s.data(), n);
    buf[n] = 0;
    return static_cast<uint32_t>(n);
}

uint32_t GetProfileIntA(const char* section, const char* key, int def) {
    std::optional<std::string> v = lookup(section, key);
    if (!v) return static_cast<uint32_t>(def);
    const char* p = v->c_str();
    bool neg = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    uint32_t n = 0;
    for (; *p >= '0' && *p <= '9'; ++p) n = n * 10u + static_cast<uint32_t>(*p - '0');
    return neg ? 0u - n : n;
}

}  // namespace pf
