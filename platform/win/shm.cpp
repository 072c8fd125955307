// Named shared memory over POSIX shm.  Names are kept apart per user and
// per runtime folder, created 0600 and exclusively: an existing name is
// refused, so nobody can plant a mapping for us to attach to.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>

#include "platform/sys/handle.h"
#include "platform/win/state.h"

namespace pf {
namespace {

struct Mapping {
    int fd = -1;
    uint64_t size = 0;
};

std::map<uintptr_t, size_t> g_views;   // address -> length
constexpr size_t kMaxName = 200;

uint64_t fnv(const std::string& s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char ch : s) h = (h ^ ch) * 1099511628211ull;
    return h;
}

// "/l6w-<uid>-<hash of runtime folder>-<name>" with every byte outside
// [A-Za-z0-9._-] escaped, so any name maps to one valid shm name.
bool shm_name(const char* name, std::string* out) {
    if (!name || !*name || std::char_traits<char>::length(name) > kMaxName) return false;
    std::string dir = win_runtime_dir();
    if (dir.empty()) return false;
    char head[64];
    std::snprintf(head, sizeof(head), "/l6w-%u-%016llx-", static_cast<unsigned>(getuid()),
                  static_cast<unsigned long long>(fnv(dir)));
    std::string s = head;
    for (const char* p = name; *p; ++p) {
        unsigned char ch = static_cast<unsigned char>(*p);
        if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '.' ||
            ch == '_' || ch == '-') {
            s += static_cast<char>(ch);
        } else {
            char esc[4];
            std::snprintf(esc, sizeof(esc), "%%%02X", ch);
            s += esc;
        }
    }
    *out = s;
    return true;
}

uint32_t close_mapping(void* object) {
    Mapping* m = static_cast<Mapping*>(object);
    close(m->fd);
    delete m;
    return 0;
}

HANDLE add(int fd, uint64_t size) {
    Mapping* m = new Mapping{fd, size};
    HANDLE h = handle_register(HandleKind::FileMapping, m, close_mapping);
    if (!h) close_mapping(m);
    return h;
}

}  // namespace

HANDLE CreateFileMapping(HANDLE file, void*, DWORD protect, DWORD size_high, DWORD size_low, const char* name) {
    uint64_t size = (static_cast<uint64_t>(size_high) << 32) | size_low;
    if (file != INVALID_HANDLE_VALUE || size == 0 || size > (1ull << 40) ||
        (protect != PAGE_READWRITE && protect != PAGE_READONLY)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int fd = -1;
    std::string sn;
    if (name) {
        if (!shm_name(name, &sn)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        fd = shm_open(sn.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : ERROR_ACCESS_DENIED);
            return 0;
        }
        fchmod(fd, 0600);   // independent of the umask
    } else {
        fd = memfd_create("l6w-mapping", MFD_CLOEXEC);
        if (fd < 0) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
    }
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        close(fd);
        if (name) shm_unlink(sn.c_str());
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    SetLastError(0);
    return add(fd, size);
}

HANDLE OpenFileMapping(DWORD, BOOL, const char* name) {
    std::string sn;
    if (!shm_name(name, &sn)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int fd = shm_open(sn.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    struct stat st;
    // Only a mapping of our own user is ours to attach to.
    if (fstat(fd, &st) != 0 || st.st_uid != getuid() || st.st_size <= 0) {
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    return add(fd, static_cast<uint64_t>(st.st_size));
}

void* MapViewOfFile(HANDLE h, DWORD access, DWORD off_high, DWORD off_low, size_t bytes) {
    Mapping* map = static_cast<Mapping*>(handle_object(h, HandleKind::FileMapping));
    if (!map) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    uint64_t off = (static_cast<uint64_t>(off_high) << 32) | off_low;
    uint64_t size = map->size;
    long page = sysconf(_SC_PAGESIZE);
    if (off >= size || (page > 0 && off % static_cast<uint64_t>(page)) || bytes > size - off) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    size_t len = bytes ? bytes : static_cast<size_t>(size - off);
    int prot = PROT_READ | ((access & (FILE_MAP_WRITE | FILE_MAP_COPY)) ? PROT_WRITE : 0);
    int flags = (access == FILE_MAP_COPY) ? MAP_PRIVATE : MAP_SHARED;
    void* p = mmap(nullptr, len, prot, flags, map->fd, static_cast<off_t>(off));
    if (p == MAP_FAILED) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    g_views[reinterpret_cast<uintptr_t>(p)] = len;
    return p;
}

BOOL UnmapViewOfFile(const void* view) {
    auto it = g_views.find(reinterpret_cast<uintptr_t>(view));
    if (it == g_views.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    munmap(reinterpret_cast<void*>(it->first), it->second);
    g_views.erase(it);
    return TRUE;
}

int RemoveFileMappingName(const char* name) {
    std::string sn;
    if (!shm_name(name, &sn)) return static_cast<int>(ERROR_INVALID_PARAMETER);
    return shm_unlink(sn.c_str()) == 0 ? 0 : static_cast<int>(ERROR_FILE_NOT_FOUND);
}

void shm_reset() {
    for (auto& v : g_views) munmap(reinterpret_cast<void*>(v.first), v.second);
    g_views.clear();
}

}  // namespace pf
