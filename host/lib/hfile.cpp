// Files of the served folder.  Every name is made canonical with realpath
// (which follows symbolic links) and must then lie inside the folder, so
// neither "..", nor an absolute path elsewhere, nor a link pointing out of
// the folder reaches another file.
#include "host/lib/hfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Only `s` is lowered, so `prefix` must be given in lower case. A shorter `s` fails at its NUL,
// before anything past it is read.
bool starts_nocase(const char* s, const char* prefix) {
    for (; *prefix; ++s, ++prefix) {
        char a = *s, b = *prefix;
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The text with %XX escapes decoded, up to `end` (a character that stops
// it) or its NUL; false for a damaged escape or a NUL.
bool decode(const char* p, const char* end, std::string* out) {
    std::string s;
    // `*p` is tested first because strchr would also find the NUL that ends `end`. With an empty
    // `end` nothing but the NUL stops the loop.
    for (; *p && !std::strchr(end, *p); ++p) {
        if (*p != '%') {
            s += *p;
            continue;
        }
        // The second digit is read only if the first is valid, so a text ending in "%" or "%4" is
        // refused without reading past its NUL. "%41" gives 4 * 16 + 1 = 65, an 'A'.
        int hi = hex(p[1]), lo = hi < 0 ? -1 : hex(p[2]);
        if (lo < 0 || (hi == 0 && lo == 0)) return false;
        s += static_cast<char>(hi * 16 + lo);
        p += 2;
    }
    *out = s;
    return true;
}

// "file:///dir/x", "file://localhost/dir/x" or "file:/dir/x" -> "/dir/x".
bool url_to_path(const char* url, std::string* out) {
    // The caller has already matched "file:", the five characters skipped here.
    const char* p = url + 5;
    if (p[0] == '/' && p[1] == '/') {
        p += 2;
        if (starts_nocase(p, "localhost")) p += 9;
        if (*p != '/') return false;   // another host: not ours to serve
    }
    return decode(p, "", out);
}

// "http://any.host/dir/x?q" -> "dir/x": every web URL names a file of the
// served folder by its path, whatever its host; no path names none.
bool web_to_path(const char* url, std::string* out) {
    const char* p = std::strstr(url, "//");
    if (!p) return false;
    p = std::strchr(p + 2, '/');
    if (!p) return false;
    while (*p == '/') ++p;
    // The query and fragment are cut off before decoding, so an escaped "%3F" stays part of the
    // name.
    return decode(p, "?#", out) && !out->empty();
}

// Compares whole segments between slashes: "a/../b" is caught at its second segment, while "a..b"
// passes.
bool has_dotdot(const std::string& s) {
    size_t i = 0;
    while (i <= s.size()) {
        size_t j = s.find('/', i);
        if (j == std::string::npos) j = s.size();
        if (s.compare(i, j - i, "..") == 0 && j - i == 2) return true;
        i = j + 1;
    }
    return false;
}

// The slash after the root matters: with root "/srv/a", "/srv/ab/x" shares the prefix but has 'b'
// at that place and is refused. Both paths must be canonical.
bool inside(const std::string& root, const std::string& path) {
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

}  // namespace

int hfile_set_root(HostFolder* f, const char* folder) {
    char buf[PATH_MAX];
    struct stat st;
    if (!folder || !realpath(folder, buf) || stat(buf, &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
    f->root = buf;
    // With an empty root, `inside` only asks for a leading slash, and joining root, "/" and a name
    // still gives an absolute path.
    if (f->root == "/") f->root.clear();   // every path lies inside "/"
    return 0;
}

// Turns a URL or plain name into the canonical path of an existing regular file in the folder; an
// empty string means refusal.
std::string hfile_resolve(const HostFolder* f, const char* name) {
    if (!name || !*name) return {};
    std::string s;
    if (starts_nocase(name, "file:")) {
        if (!url_to_path(name, &s)) return {};
    } else if (starts_nocase(name, "http://") || starts_nocase(name, "https://")) {
        if (!web_to_path(name, &s)) return {};
    } else {
        s = name;
    }
    // Done after decoding, so "%5C" is turned as well, and before the ".." check, which splits at
    // '/' only.
    for (char& c : s)
        if (c == '\\') c = '/';
    if (s.size() >= 2 && s[1] == ':') return {};   // a drive letter names no file of ours
    if (has_dotdot(s)) return {};
    // An absolute name is taken as it stands; `inside` decides on it below.
    std::string full = s[0] == '/' ? s : f->root + "/" + s;
    char buf[PATH_MAX];
    struct stat st;
    if (!realpath(full.c_str(), buf) || stat(buf, &st) != 0 || !S_ISREG(st.st_mode)) return {};
    std::string canon = buf;
    return inside(f->root, canon) ? canon : std::string();
}

// Escapes what `decode` would misread or stop at: a space (0x20) becomes "%20". The bytes are
// taken as unsigned so that `c >> 4` stays a valid index into kHex.
std::string hfile_url(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string u = "file://";
    for (unsigned char c : path) {
        if (c <= ' ' || c == '%' || c == '#' || c == '?' || c >= 0x7F) {
            u += '%';
            u += kHex[c >> 4];
            u += kHex[c & 15];
        } else {
            u += static_cast<char>(c);
        }
    }
    return u;
}

// A handle is the slot's index plus one, so 0 is never valid. Closed slots are reused before the
// table grows.
int32_t hfile_open(HostFolder* f, const char* name) {
    std::string path = hfile_resolve(f, name);
    if (path.empty()) return -1;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0) return -1;
    // Checked again on the descriptor, since the name may refer to something else by now.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    HostFile hf{fd, static_cast<int64_t>(st.st_size), 0};
    for (size_t i = 0; i < f->files.size(); ++i) {
        if (f->files[i].fd < 0) {
            f->files[i] = hf;
            return static_cast<int32_t>(i + 1);
        }
    }
    f->files.push_back(hf);
    return static_cast<int32_t>(f->files.size());
}

// The pointer goes into the `files` vector, so a later hfile_open may invalidate it.
HostFile* hfile_get(HostFolder* f, int32_t handle) {
    if (handle < 1 || static_cast<size_t>(handle) > f->files.size()) return nullptr;
    HostFile* h = &f->files[static_cast<size_t>(handle) - 1];
    return h->fd >= 0 ? h : nullptr;
}

// The slot is emptied but not erased, which keeps the other handles' numbers valid.
int hfile_close(HostFolder* f, int32_t handle) {
    HostFile* h = hfile_get(f, handle);
    if (!h) return -1;
    close(h->fd);
    *h = HostFile{};
    return 0;
}

// Repeats short reads until `count` bytes are in or the file ends, so a result below `count` means
// the end was reached.
int32_t hfile_read(HostFolder* f, int32_t handle, uint8_t* out, int32_t count) {
    HostFile* h = hfile_get(f, handle);
    if (!h || count < 0) return -1;
    int32_t total = 0;
    while (total < count) {
        ssize_t r = pread(h->fd, out + total, static_cast<size_t>(count - total), h->pos);
        if (r < 0) return -1;
        if (r == 0) break;
        total += static_cast<int32_t>(r);
        h->pos += r;
    }
    return total;
}

int64_t hfile_seek(HostFolder* f, int32_t handle, int64_t offset, int32_t method) {
    HostFile* h = hfile_get(f, handle);
    if (!h || method < 0 || method > 2) return -1;
    // Method 0 counts from the start, 1 from the current position, 2 from the size noted at
    // opening: size 100 and offset -10 give 90.
    int64_t base = method == 0 ? 0 : method == 1 ? h->pos : h->size;
    int64_t pos = base + offset;
    if (pos < 0) return -1;
    h->pos = pos;
    return pos;
}

// `size` and `mtime` are written only on success.
bool hfile_stat(const HostFolder* f, const char* name, int64_t* size, int64_t* mtime) {
    std::string path = hfile_resolve(f, name);
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) return false;
    *size = st.st_size;
    *mtime = st.st_mtime;
    return true;
}

void hfile_close_all(HostFolder* f) {
    for (HostFile& h : f->files)
        if (h.fd >= 0) close(h.fd);
    // Handles given out earlier become invalid, and numbering starts at 1 again; the root stays
    // set.
    f->files.clear();
}
