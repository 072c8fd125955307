// Folder listings: FindFirstFileA / FindNextFileA / FindClose and the
// platform's wildcard rules.
#include <dirent.h>
#include <sys/stat.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/sys/charcase.h"
#include "platform/sys/codepage.h"
#include "platform/sys/file.h"
#include "platform/sys/lasterror.h"

namespace pf {
namespace {

// A text as its characters, in upper case: a byte, or lead << 8 | trail
// for a character of two bytes, so that a pattern never matches half of
// one.
using Chars = std::vector<uint32_t>;

// Pattern elements after the platform's translation of a typed pattern,
// numbered above every character.
enum : uint32_t {
    kStar = 0x10000,   // '*': any run of characters
    kDosStar,          // '*' before a '.': any run that stops before the last dot
    kDosQm,            // '?': one character, or none at a dot or at the end
    kDosDot,           // '.' before a wildcard or at the end: a dot, or the end
};

// The text in upper case by the code page's rules, so that names match
// with the system's case rules (the wildcards have no case).
std::string folded(std::string s, uint32_t cp) {
    CharUpperA(s.data(), cp);
    return s;
}

Chars chars_of(const std::string& text, uint32_t cp) {
    std::string s = folded(text, cp);
    Chars c;
    for (size_t i = 0; i < s.size();) {
        size_t next = codepage_next(s, i, cp);
        uint32_t lead = static_cast<uint8_t>(s[i]);
        c.push_back(next - i == 2 ? lead << 8 | static_cast<uint8_t>(s[i + 1]) : lead);
        i = next;
    }
    return c;
}

Chars translate(const std::string& typed, uint32_t cp) {
    if (typed == "*.*") return Chars{kStar};
    Chars t = chars_of(typed, cp);
    Chars p;
    for (size_t i = 0; i < t.size(); i++) {
        uint32_t c = t[i];
        uint32_t next = i + 1 < t.size() ? t[i + 1] : 0;
        if (c == '?') p.push_back(kDosQm);
        else if (c == '*') p.push_back(next == '.' ? kDosStar : kStar);
        else if (c == '.' && (next == 0 || next == '?' || next == '*')) p.push_back(kDosDot);
        else p.push_back(c);
    }
    return p;
}

// Match by dynamic programming over (pattern position, name position), so
// that many stars cost no more than a table of that size.
bool match(const Chars& p, const Chars& n) {
    size_t last_dot = n.size();
    for (size_t j = 0; j < n.size(); j++)
        if (n[j] == '.') last_dot = j;
    const size_t P = p.size(), N = n.size();
    // ok[i][j]: the pattern from i matches the name from j.
    std::vector<char> ok((P + 1) * (N + 1), 0);
    auto at = [&](size_t i, size_t j) -> char& { return ok[i * (N + 1) + j]; };
    at(P, N) = 1;
    for (size_t i = P; i-- > 0;) {
        for (size_t j = N + 1; j-- > 0;) {
            uint32_t c = p[i];
            bool more = j < N;
            bool r = false;
            if (c == kStar) r = at(i + 1, j) || (more && at(i, j + 1));
            else if (c == kDosStar) r = at(i + 1, j) || (j < last_dot && at(i, j + 1));
            else if (c == kDosQm)
                r = (more && n[j] != '.') ? at(i + 1, j + 1) : at(i + 1, j);
            else if (c == kDosDot) r = more ? (n[j] == '.' && at(i + 1, j + 1)) : at(i + 1, j);
            else r = more && c == n[j] && at(i + 1, j + 1);
            at(i, j) = r;
        }
    }
    return at(0, 0);
}

struct Search {
    std::vector<WIN32_FIND_DATAA> entries;
    size_t next = 0;
};

uint32_t close_search(void* object) {
    delete static_cast<Search*>(object);
    return 0;
}

bool ends_with_lnk(const char* s) {
    size_t n = std::strlen(s);
    return n >= 4 && ::strcasecmp(s + n - 4, ".lnk") == 0;
}

// The find data of one host entry, under its name in the code page; false
// when that does not fit.
bool describe(const std::string& dir, const char* name, const std::string& cp_name,
              WIN32_FIND_DATAA& fd) {
    if (cp_name.size() >= MAX_PATH) return false;
    std::string host = dir == "/" ? "/" + std::string(name) : dir + "/" + name;
    struct stat st;
    bool got = ends_with_lnk(name) ? ::lstat(host.c_str(), &st) == 0
                                   : (::stat(host.c_str(), &st) == 0 || ::lstat(host.c_str(), &st) == 0);
    if (!got) return false;
    fd = WIN32_FIND_DATAA{};
    if (S_ISDIR(st.st_mode)) fd.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    else fd.dwFileAttributes = (st.st_mode & S_IWUSR) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
    fd.ftLastWriteTime = sys_filetime_from_unix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    fd.ftLastAccessTime = sys_filetime_from_unix(st.st_atim.tv_sec, st.st_atim.tv_nsec);
    fd.ftCreationTime = fd.ftLastWriteTime;
    if (!S_ISDIR(st.st_mode)) {
        uint64_t size = static_cast<uint64_t>(st.st_size);
        fd.nFileSizeHigh = static_cast<DWORD>(size >> 32);
        fd.nFileSizeLow = static_cast<DWORD>(size);
    }
    std::memcpy(fd.cFileName, cp_name.c_str(), cp_name.size() + 1);
    return true;
}

bool name_before(const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b) {
    int c = codepage_compare_nocase(a.cFileName, b.cFileName);
    return c != 0 ? c < 0 : std::strcmp(a.cFileName, b.cFileName) < 0;
}

// Lists the host folder's entries that match; "." and ".." outside roots.
// A host name with no spelling of its own in the code page is listed by
// its alias, which paths name it by.
void list(const std::string& dir, const Chars& pattern, bool at_root, Search& s) {
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
    if (!d) return;
    uint32_t cp = GetACP();
    std::vector<WIN32_FIND_DATAA> names;
    while (dirent* e = ::readdir(d.get())) {
        bool dots = !std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..");
        if (dots && at_root) continue;
        std::string cp_name = path_engine_name(e->d_name);
        if (!match(pattern, chars_of(cp_name, cp))) continue;
        WIN32_FIND_DATAA fd;
        if (!describe(dir, e->d_name, cp_name, fd)) continue;
        (dots ? s.entries : names).push_back(fd);
    }
    std::sort(s.entries.begin(), s.entries.end(), name_before);   // "." before ".."
    std::sort(names.begin(), names.end(), name_before);
    s.entries.insert(s.entries.end(), names.begin(), names.end());
}

}  // namespace

bool sys_wildcard_match(const std::string& pattern, const std::string& name) {
    uint32_t cp = GetACP();
    return match(translate(pattern, cp), chars_of(name, cp));
}

HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data) {
    if (!pattern || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string text = pattern;
    size_t sep = path_last_sep(text);
    std::string name = sep == std::string::npos ? text : text.substr(sep + 1);
    if (sep == std::string::npos && text.size() >= 2 && text[1] == ':') name = text.substr(2);
    std::string folder = text.substr(0, text.size() - name.size());
    if (name.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    HostPath hp;
    if (path_to_host(folder.empty() ? "." : folder, hp) != 0) return INVALID_HANDLE_VALUE;
    if (!hp.exists || !sys_host_is_folder(hp.host)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto* s = new Search;
    list(hp.host, translate(name, GetACP()), hp.win.parts.empty(), *s);
    if (s->entries.empty()) {
        delete s;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = handle_register(HandleKind::FindFile, s, close_search);
    if (!h) {
        delete s;
        return INVALID_HANDLE_VALUE;
    }
    *data = s->entries[0];
    s->next = 1;
    SetLastError(0);
    return h;
}

BOOL FindNextFileA(HANDLE h, WIN32_FIND_DATAA* data) {
    auto* s = static_cast<Search*>(handle_object(h, HandleKind::FindFile));
    if (!s || !data) {
        SetLastError(s ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return 0;
    }
    if (s->next >= s->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return 0;
    }
    *data = s->entries[s->next++];
    return 1;
}

BOOL FindClose(HANDLE h) {
    if (handle_kind(h) != HandleKind::FindFile) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return CloseHandle(h);
}

}  // namespace pf
