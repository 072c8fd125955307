// Windows names for host names that have none of their own.
//
// A host name holding a character the system code page cannot hold (or a
// character no Windows name may hold, or bytes that are not UTF-8) cannot
// be spelled in the engine.  Such an entry gets an alias made from its host
// name alone, so it is the same in every run and every listing: what the
// code page holds is kept, every other character becomes '_', and "~" with
// eight hex digits of a hash of the whole host name follows, before the
// extension when the extension can be kept.  The alias is the entry's only
// name in the engine (long and short alike); the path layer finds the entry
// again by its alias when a path is mapped to the host.
#include <cstdio>
#include <cstring>

#include "platform/sys/codepage.h"
#include "platform/sys/path.h"

namespace pf {
namespace {

// Keeps a name within the platform's 255 characters for one component.
constexpr size_t kMaxStem = 200;
constexpr size_t kMaxExtension = 16;

bool forbidden(unsigned char ch) { return ch < 0x20 || std::strchr("<>:\"|?*\\/", ch); }

// The end of the UTF-8 character starting at s[i]: a lead byte and the
// continuation bytes after it (a stray byte stands alone).
size_t utf8_next(const std::string& s, size_t i) {
    size_t j = i + 1;
    unsigned char lead = static_cast<unsigned char>(s[i]);
    if (lead < 0xC0) return j;
    while (j < s.size() && j - i < 4 && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) j++;
    return j;
}

// One character in the code page, or "" when the page cannot hold it or
// no name may hold it.
std::string one_char(const std::string& utf8, uint32_t cp) {
    bool exact = false;
    std::string c = codepage_from_utf8(utf8, cp, &exact);
    if (!exact || c.empty()) return std::string();
    if (c.size() == 1 && forbidden(static_cast<unsigned char>(c[0]))) return std::string();
    return c;
}

// The code-page form of a run of characters, '_' for each it cannot keep;
// `all_kept` says whether every one was kept.
std::string keep_or_mark(const std::string& utf8, uint32_t cp, size_t limit, bool* all_kept) {
    std::string out;
    *all_kept = true;
    for (size_t i = 0; i < utf8.size() && out.size() < limit;) {
        size_t j = utf8_next(utf8, i);
        const std::string c = one_char(utf8.substr(i, j - i), cp);
        if (c.empty()) *all_kept = false;
        out.append(c.empty() ? std::string(1, '_') : c);
        i = j;
    }
    return out;
}

uint32_t name_hash(const std::string& s) {
    uint32_t h = 2166136261u;   // FNV-1a
    for (unsigned char ch : s) {
        h ^= ch;
        h *= 16777619u;
    }
    return h;
}

}  // namespace

std::string path_host_alias(const std::string& host_name) {
    uint32_t cp = GetACP();
    bool exact = false;
    codepage_from_utf8(host_name, cp, &exact);
    bool needs = !exact;
    for (unsigned char ch : host_name) needs = needs || forbidden(ch);
    if (!needs) return std::string();

    size_t dot = host_name.rfind('.');
    std::string ext;
    if (dot != std::string::npos && dot > 0 && host_name.size() - dot <= kMaxExtension + 1) {
        bool kept = false;
        ext = keep_or_mark(host_name.substr(dot), cp, kMaxExtension + 1, &kept);
        if (!kept) ext.clear();
    }
    std::string stem_utf8 = ext.empty() ? host_name : host_name.substr(0, dot);
    bool kept = false;
    std::string stem = keep_or_mark(stem_utf8, cp, kMaxStem, &kept);
    char mark[16];
    std::snprintf(mark, sizeof mark, "~%08X", name_hash(host_name));
    return stem + mark + ext;
}

std::string path_engine_name(const std::string& host_name) {
    std::string alias = path_host_alias(host_name);
    return alias.empty() ? codepage_from_utf8(host_name) : alias;
}

}  // namespace pf
