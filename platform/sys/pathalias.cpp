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
//
// The aliases given out are remembered, so that text shown to a person
// (an alert naming a file) can show the entry's real name instead.
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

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

// An alias given out, filed by the hash its mark carries.
struct Given {
    std::string alias;    // in the code page below
    std::string host;     // the host name it stands for (UTF-8)
    uint32_t code_page;
    size_t mark_at;       // where "~" and the hash start in the alias
};
constexpr size_t kMarkSize = 9;   // "~" and eight hex digits
// Bounded: past it the record starts again (listings give the names anew).
constexpr size_t kMaxGiven = 4096;

struct GivenAliases {
    std::unordered_map<uint32_t, std::vector<Given>> by_hash;
    size_t count = 0;
};

GivenAliases& given_aliases() {
    static auto* given = new GivenAliases;
    return *given;
}

void remember(uint32_t hash, const Given& g) {
    GivenAliases& all = given_aliases();
    for (const Given& old : all.by_hash[hash])
        if (old.alias == g.alias && old.code_page == g.code_page) return;
    if (all.count >= kMaxGiven) {
        all.by_hash.clear();
        all.count = 0;
    }
    all.by_hash[hash].push_back(g);
    ++all.count;
}

// The hash of a mark "~XXXXXXXX" at text[i], or false when there is none.
bool read_mark(const std::string& text, size_t i, uint32_t* hash) {
    if (i + kMarkSize > text.size() || text[i] != '~') return false;
    uint32_t h = 0;
    for (size_t k = 1; k < kMarkSize; ++k) {
        char c = text[i + k];
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return false;
        h = h << 4 | static_cast<uint32_t>(d);
    }
    *hash = h;
    return true;
}

// The alias whose mark is at text[i] and which starts at or after `from`.
const Given* alias_at(const std::string& text, size_t i, size_t from, uint32_t code_page) {
    uint32_t hash = 0;
    if (!read_mark(text, i, &hash)) return nullptr;
    auto it = given_aliases().by_hash.find(hash);
    if (it == given_aliases().by_hash.end()) return nullptr;
    for (const Given& g : it->second) {
        if (g.code_page != code_page || g.mark_at > i || i - g.mark_at < from) continue;
        if (text.compare(i - g.mark_at, g.alias.size(), g.alias) == 0) return &g;
    }
    return nullptr;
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
    const uint32_t hash = name_hash(host_name);
    char mark[16];
    std::snprintf(mark, sizeof mark, "~%08X", hash);
    std::string alias = stem + mark + ext;
    remember(hash, Given{alias, host_name, cp, stem.size()});
    return alias;
}

std::string path_engine_name(const std::string& host_name) {
    std::string alias = path_host_alias(host_name);
    return alias.empty() ? codepage_from_utf8(host_name) : alias;
}

std::string path_display_text(const std::string& text) {
    const uint32_t cp = GetACP();
    std::string out;
    size_t done = 0;
    bool any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const Given* g = text[i] == '~' ? alias_at(text, i, done, cp) : nullptr;
        if (!g) continue;
        const size_t start = i - g->mark_at;
        out += codepage_to_utf8(text.substr(done, start - done), cp);
        out += g->host;
        done = start + g->alias.size();
        i = done - 1;
        any = true;
    }
    if (!any) return std::string();
    return out + codepage_to_utf8(text.substr(done), cp);
}

}  // namespace pf
