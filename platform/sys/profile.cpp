/*
 * Reads and rewrites INI settings, working on a file's lines in memory. Every lookup reads the
 * file again, so there is no cache to go stale, and copy_value then puts the value or the default
 * into the caller's buffer. A write loads all lines, edits them and replaces the whole file. The
 * private calls map a Windows path to the host first, while the others use the host path held in
 * g_file or taken from the environment.
 */
#include "platform/sys/profile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <strings.h>
#include <vector>

#include "platform/sys/lasterror.h"
#include "platform/sys/path.h"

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

// An INI file's lines, kept whole so that a rewrite changes only the line
// it must.  Section and key names match regardless of case; the first match
// wins.
std::vector<std::string> read_lines(const std::string& host) {
    std::vector<std::string> lines;
    // A file that cannot be opened yields no lines: lookups then fall back to the default, and a
    // write starts a new file.
    std::ifstream in(host, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // The writer ends each line with "\r\n", so a '\r' kept here would be doubled at every
        // rewrite.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The section name of a "[name]" line, or nothing for other lines.
std::optional<std::string> section_of(const std::string& line) {
    std::string t = trim(line);
    if (t.empty() || t[0] != '[') return std::nullopt;
    size_t close = t.find(']');
    // An unclosed "[name" is no header, so the section before it carries on.
    if (close == std::string::npos) return std::nullopt;
    return trim(t.substr(1, close - 1));
}

// The key of a "key=value" line ("" for other lines).
std::string key_of(const std::string& line) {
    std::string t = trim(line);
    size_t eq = t.find('=');
    if (t.empty() || t[0] == ';' || eq == std::string::npos) return {};
    return trim(t.substr(0, eq));
}

std::optional<std::string> lookup_in(const std::string& host, const char* section, const char* key) {
    if (host.empty() || !section || !key) return std::nullopt;
    bool in_section = false;
    for (const std::string& line : read_lines(host)) {
        if (auto sec = section_of(line)) {
            // Decided anew at each header, so a later section of the same name is searched too
            // when the first lacks the key.
            in_section = strcasecmp(sec->c_str(), section) == 0;
            continue;
        }
        std::string k = key_of(line);
        if (!in_section || k.empty() || strcasecmp(k.c_str(), key) != 0) continue;
        std::string t = trim(line);
        // Splits at the first '=' only: "a=b=c" gives the value "b=c".
        std::string v = trim(t.substr(t.find('=') + 1));
        // Strips one matching pair of quotes, keeping blanks inside them. The size test stops a
        // lone quote from pairing with itself.
        if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
        return v;
    }
    return std::nullopt;
}

std::optional<std::string> lookup(const char* section, const char* key) {
    return lookup_in(profile_get_file(), section, key);
}

uint32_t copy_value(const std::optional<std::string>& v, const char* def, char* buf, uint32_t size) {
    // A zero size must leave here, since size - 1 below would wrap around.
    if (!buf || size == 0) return 0;
    std::string s = v ? *v : (def ? def : "");
    // Cuts to fit with the NUL: "hello" into 4 bytes stores "hel" and returns 3.
    size_t n = std::min<size_t>(s.size(), size - 1);
    std::memcpy(buf, s.data(), n);
    buf[n] = 0;
    return static_cast<uint32_t>(n);
}

// Sets (value non-null), removes (value null) a key, or removes a whole
// section (key null) in the lines.
void edit_lines(std::vector<std::string>& lines, const char* section, const char* key, const char* value) {
    // lines.size() means "not found" for the start and "runs to the end of the file" for the end.
    size_t sec_start = lines.size(), sec_end = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        auto sec = section_of(lines[i]);
        if (!sec) continue;
        if (sec_start != lines.size()) {
            sec_end = i;
            break;
        }
        if (strcasecmp(sec->c_str(), section) == 0) sec_start = i;
    }
    if (sec_start == lines.size()) {
        // Removing from a section that does not exist changes nothing.
        if (!key || !value) return;
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(std::string(key) + "=" + value);
        return;
    }
    if (!key) {
        lines.erase(lines.begin() + static_cast<long>(sec_start), lines.begin() + static_cast<long>(sec_end));
        return;
    }
    // Tracks the last non-blank line, so a new key lands before the blank lines that separate
    // sections. For "[a]", "x=1", "", "[b]" it stops at 1 and the key is inserted at index 2.
    size_t last = sec_start;
    for (size_t i = sec_start + 1; i < sec_end; ++i) {
        if (!trim(lines[i]).empty()) last = i;
        if (strcasecmp(key_of(lines[i]).c_str(), key) != 0) continue;
        if (value) lines[i] = std::string(key) + "=" + value;
        else lines.erase(lines.begin() + static_cast<long>(i));
        // Stops at the first match; after an erase, sec_end would no longer be right.
        return;
    }
    if (value) lines.insert(lines.begin() + static_cast<long>(last + 1), std::string(key) + "=" + value);
}

std::optional<std::string> host_of(const char* file) {
    HostPath hp;
    // The file need not exist for this to succeed, which lets a write create it.
    if (!file || path_to_host(file, hp) != 0) return std::nullopt;
    return hp.host;
}

}  // namespace

void profile_set_file(const std::string& path) {
    g_file = path;
    // Kept apart from the path so that even an empty path, once set, overrides the environment.
    g_file_set = true;
}

std::string profile_get_file() {
    if (g_file_set) return g_file;
    const char* env = std::getenv("L6_WIN_INI");
    return env ? env : "";
}

uint32_t GetProfileStringA(const char* section, const char* key, const char* def, char* buf,
                           uint32_t size) {
    return copy_value(lookup(section, key), def, buf, size);
}

uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* def, char* buf,
                                  uint32_t size, const char* file) {
    auto host = host_of(file);
    return copy_value(host ? lookup_in(*host, section, key) : std::nullopt, def, buf, size);
}

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file) {
    auto host = host_of(file);
    // A null key is allowed through, as it asks for the whole section to be removed.
    if (!host || !section) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::vector<std::string> lines = read_lines(*host);
    edit_lines(lines, section, key, value);
    // Opening truncates the file, so the lines must have been read before this point.
    std::ofstream out(*host, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) out << line << "\r\n";
    // Pushes buffered text out now, so that a failed write shows in the stream's state tested
    // next.
    out.flush();
    if (!out) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    return 1;
}

uint32_t GetProfileIntA(const char* section, const char* key, int def) {
    std::optional<std::string> v = lookup(section, key);
    // The default serves only a missing key; a value without leading digits, such as "abc", gives
    // 0.
    if (!v) return static_cast<uint32_t>(def);
    const char* p = v->c_str();
    bool neg = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    uint32_t n = 0;
    // Stops at the first non-digit, so "12ab" gives 12; arithmetic is unsigned, so large values
    // wrap and "-5" returns 4294967291.
    for (; *p >= '0' && *p <= '9'; ++p) n = n * 10u + static_cast<uint32_t>(*p - '0');
    return neg ? 0u - n : n;
}

}  // namespace pf
