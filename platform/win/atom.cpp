// Global atoms and registered window messages, shared by every process of
// the user through one table file in the runtime folder.  The file is
// locked (flock) while it is read and updated, and read field by field.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/win/state.h"
#include "platform/win/wire.h"

namespace pf {
namespace {

constexpr ATOM kFirst = 0xC000, kLast = 0xFFFF;
constexpr size_t kMaxName = 255;
constexpr uint32_t kMaxEntries = kLast - kFirst + 1;
const char kMagic[4] = {'L', '6', 'A', 'T'};

struct Entry {
    ATOM atom = 0;
    uint16_t refs = 0;
    bool pinned = false;   // registered messages live as long as the table
    std::string name;
};

std::map<std::string, UINT> g_msg_cache;   // registered messages never change

bool parse(const std::vector<uint8_t>& data, std::vector<Entry>* out) {
    out->clear();
    if (data.empty()) return true;
    WireReader r(data.data(), data.size());
    const uint8_t* m = r.bytes(4);
    if (!m || std::memcmp(m, kMagic, 4) != 0) return false;
    uint32_t count = r.u32();
    if (!r.ok || count > kMaxEntries) return false;
    for (uint32_t i = 0; i < count; ++i) {
        Entry e;
        e.atom = r.u16();
        e.refs = r.u16();
        e.pinned = r.u8() != 0;
        uint16_t len = r.u16();
        if (!r.ok || len == 0 || len > kMaxName || e.atom < kFirst) return false;
        const uint8_t* s = r.bytes(len);
        if (!s) return false;
        e.name.assign(reinterpret_cast<const char*>(s), len);
        out->push_back(std::move(e));
    }
    return r.done();
}

std::vector<uint8_t> serialize(const std::vector<Entry>& entries) {
    WireWriter w;
    w.bytes(kMagic, 4);
    w.u32(static_cast<uint32_t>(entries.size()));
    for (const Entry& e : entries) {
        w.u16(e.atom);
        w.u16(e.refs);
        w.u8(e.pinned ? 1 : 0);
        w.u16(static_cast<uint16_t>(e.name.size()));
        w.bytes(e.name.data(), e.name.size());
    }
    return w.b;
}

// Runs `fn` on the locked table; writes it back when `fn` returns true.
template <class Fn>
bool with_table(Fn fn) {
    std::string dir = win_runtime_dir();
    if (dir.empty()) return false;
    int fd = open((dir + "/atoms").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool ok = false;
    if (flock(fd, LOCK_EX) == 0) {
        std::vector<uint8_t> data;
        uint8_t buf[8192];
        ssize_t n;
        while ((n = read(fd, buf, sizeof(buf))) > 0 && data.size() < (1u << 24)) data.insert(data.end(), buf, buf + n);
        std::vector<Entry> entries;
        if (n >= 0 && parse(data, &entries)) {
            ok = true;
            if (fn(entries)) {
                std::vector<uint8_t> out = serialize(entries);
                ok = pwrite(fd, out.data(), out.size(), 0) == static_cast<ssize_t>(out.size()) &&
                     ftruncate(fd, static_cast<off_t>(out.size())) == 0;
            }
        }
        flock(fd, LOCK_UN);
    }
    close(fd);
    return ok;
}

Entry* find(std::vector<Entry>& t, const std::string& key) {
    for (Entry& e : t)
        if (win_lower(e.name) == key) return &e;
    return nullptr;
}

// "#123" names an integer atom below 0xC000.
bool integer_atom(const char* name, ATOM* out) {
    if (IS_INTRESOURCE(name)) {
        *out = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
        return true;
    }
    if (name[0] != '#') return false;
    char* end = nullptr;
    unsigned long v = std::strtoul(name + 1, &end, 10);
    if (!end || *end || end == name + 1) return false;
    *out = v >= kFirst ? 0 : static_cast<ATOM>(v);
    return true;
}

ATOM add(const char* name, bool pinned) {
    if (!name || (!IS_INTRESOURCE(name) && (!*name || std::strlen(name) > kMaxName))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    ATOM ia;
    if (integer_atom(name, &ia)) return ia;
    std::string key = win_lower(name);
    ATOM result = 0;
    bool ok = with_table([&](std::vector<Entry>& t) {
        if (Entry* e = find(t, key)) {
            result = e->atom;
            if (pinned) e->pinned = true;
            else if (e->refs < 0xFFFF) e->refs++;
            return true;
        }
        std::vector<bool> used(kMaxEntries, false);
        for (const Entry& e : t) used[e.atom - kFirst] = true;
        for (uint32_t i = 0; i < kMaxEntries; ++i)
            if (!used[i]) {
                Entry e;
                e.atom = static_cast<ATOM>(kFirst + i);
                e.refs = pinned ? 0 : 1;
                e.pinned = pinned;
                e.name = name;
                t.push_back(e);
                result = e.atom;
                return true;
            }
        return false;
    });
    if (!ok || !result) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return ok ? result : 0;
}

}  // namespace

UINT RegisterWindowMessage(const char* name) {
    if (!name || IS_INTRESOURCE(name) || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string key = win_runtime_dir() + "|" + win_lower(name);
    if (auto it = g_msg_cache.find(key); it != g_msg_cache.end()) return it->second;
    if (name[0] == '#') {   // would read as an integer atom
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    ATOM a = add(name, true);
    if (a) g_msg_cache[key] = a;
    return a;
}

ATOM GlobalAddAtom(const char* name) { return add(name, false); }

ATOM GlobalFindAtom(const char* name) {
    if (!name) return 0;
    ATOM ia;
    if (integer_atom(name, &ia)) return ia;
    std::string key = win_lower(name);
    ATOM result = 0;
    with_table([&](std::vector<Entry>& t) {
        if (Entry* e = find(t, key)) result = e->atom;
        return false;
    });
    if (!result) SetLastError(ERROR_FILE_NOT_FOUND);
    return result;
}

UINT GlobalGetAtomName(ATOM atom, char* buf, int size) {
    if (!buf || size <= 0) return 0;
    buf[0] = 0;
    std::string name;
    if (atom == 0) return 0;
    if (atom < kFirst) {
        name = "#" + std::to_string(atom);
    } else {
        with_table([&](std::vector<Entry>& t) {
            for (Entry& e : t)
                if (e.atom == atom) name = e.name;
            return false;
        });
    }
    if (name.empty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
    std::memcpy(buf, name.data(), n);
    buf[n] = 0;
    return static_cast<UINT>(n);
}

ATOM GlobalDeleteAtom(ATOM atom) {
    if (atom < kFirst) return 0;
    bool found = false;
    with_table([&](std::vector<Entry>& t) {
        for (auto it = t.begin(); it != t.end(); ++it)
            if (it->atom == atom) {
                found = true;
                if (it->refs > 0) it->refs--;
                if (it->refs == 0 && !it->pinned) t.erase(it);
                return true;
            }
        return false;
    });
    if (!found) {
        SetLastError(ERROR_INVALID_HANDLE);
        return atom;
    }
    return 0;
}

void atom_reset() { g_msg_cache.clear(); }

}  // namespace pf
