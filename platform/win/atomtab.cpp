// The atom table file shared by every process of the user: read, repaired
// and replaced under a lock.  A writer never changes the file in place: it
// writes atoms.new and renames it over atoms, so a process killed at any
// point leaves either the old table or the new one.  A table damaged
// anyway (by an older writer, or by the disk) is repaired on read: the entries
// before the first bad one are kept, so every number a live process may hold
// for them stays the same, and the rest is dropped.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <set>

#include "platform/win/state.h"
#include "platform/win/tabnote.h"
#include "platform/win/wire.h"

namespace pf {
namespace {

const char kMagic[4] = {'L', '6', 'A', '2'};
constexpr size_t kMaxFile = 8u << 20;   // well above the largest table

// The next entry, or false when the bytes from here on cannot be one.
bool read_entry(WireReader& r, AtomEntry* e) {
    e->atom = r.u16();
    e->refs = r.u16();
    uint8_t pinned = r.u8();
    uint16_t len = r.u16();
    if (!r.ok || len == 0 || len > kAtomMaxName || e->atom < kAtomFirst || pinned > 1) return false;
    const uint8_t* s = r.bytes(len);
    if (!s || std::memchr(s, 0, len)) return false;
    e->pinned = pinned != 0;
    e->name.assign(reinterpret_cast<const char*>(s), len);
    return true;
}

// The first number after the highest one in use: where a table that lost
// its cursor goes on handing out numbers.
ATOM after_highest(const AtomTable& t) {
    ATOM top = 0;
    for (const AtomEntry& e : t.entries) top = std::max(top, e.atom);
    return (top == 0 || top == kAtomLast) ? kAtomFirst : static_cast<ATOM>(top + 1);
}

bool read_file(const std::string& path, std::vector<uint8_t>* data) {
    data->clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno == ENOENT;
    uint8_t buf[8192];
    ssize_t n;
    while (data->size() < kMaxFile && (n = read(fd, buf, sizeof(buf))) != 0) {
        if (n < 0) {
            if (errno == EINTR) continue;
            close(fd);
            return false;
        }
        data->insert(data->end(), buf, buf + n);
    }
    close(fd);
    return true;
}

bool write_fd(int fd, const std::vector<uint8_t>& data) {
    size_t off = 0;
    while (off < data.size()) {
        ssize_t n = write(fd, data.data() + off, data.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

// Replaces `path` by a file holding `t`, never leaving a half-written one.
// The rename is what makes this safe against a kill; the new file is not
// flushed to the disk first, because only an operating system crash could
// lose it, and that ends every process that holds a number from the table
// (a torn table is then repaired like any other damage).  A flush would
// cost milliseconds on each change of a table kept on a disk.
bool replace_file(const std::string& path, const AtomTable& t) {
    std::string tmp = path + ".new";
    unlink(tmp.c_str());   // left by a writer killed before its rename
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool ok = write_fd(fd, atomtab_serialize(t));
    ok = close(fd) == 0 && ok;
    if (ok && rename(tmp.c_str(), path.c_str()) == 0) return true;
    unlink(tmp.c_str());
    return false;
}

// Notices for the learner, kept until the program takes them; a few at most.
struct Notice {
    std::string path, cause;
};
std::deque<Notice> g_notices;

void note(const std::string& path, const std::string& cause) {
    if (g_notices.size() < 4) g_notices.push_back(Notice{path, cause});
}

// Something other than a file where the table belongs (a folder, say)
// can be neither read nor replaced, and every registration would fail.
// It is damage like any other, except that it is never ours to delete: it
// is moved aside under the first free name "atoms.kept", "atoms.kept-2",
// ..., said on the standard error with the real paths and the cause, and
// the table starts afresh in its place.  False when nothing could be moved.
bool move_aside_odd(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return true;
    const char* what = S_ISDIR(st.st_mode) ? "a folder" : S_ISLNK(st.st_mode) ? "a link" : "not a file";
    for (int n = 1; n <= 99; ++n) {
        std::string kept = path + ".kept" + (n == 1 ? std::string() : "-" + std::to_string(n));
        struct stat taken;
        if (lstat(kept.c_str(), &taken) == 0) continue;
        if (rename(path.c_str(), kept.c_str()) != 0) break;
        std::fprintf(stderr, "runl6w32: the window-message table %s was %s; moved aside to %s, the table starts afresh\n",
                     path.c_str(), what, kept.c_str());
        note(path, std::string("it was ") + what + ", now kept as \"" + kept + "\", and the table starts afresh");
        return true;
    }
    const char* why = std::strerror(errno);
    std::fprintf(stderr, "runl6w32: the window-message table %s is %s and cannot be moved aside: %s\n",
                 path.c_str(), what, why);
    note(path, std::string("it is ") + what + " and cannot be moved aside (" + why + ")");
    return false;
}

}  // namespace

bool win_take_table_notice(std::string* path, std::string* cause) {
    if (g_notices.empty()) return false;
    *path = g_notices.front().path;
    *cause = g_notices.front().cause;
    g_notices.pop_front();
    return true;
}

void atomtab_forget_notices() { g_notices.clear(); }

bool atomtab_parse(const uint8_t* data, size_t size, AtomTable* out) {
    *out = AtomTable{};
    if (size == 0) return true;
    WireReader r(data, size);
    const uint8_t* m = r.bytes(4);
    uint32_t count = r.u32();
    ATOM next = r.u16();
    if (!r.ok || std::memcmp(m, kMagic, 4) != 0) return false;
    std::set<ATOM> atoms;
    std::set<std::string> names;
    bool whole = true;
    for (uint32_t i = 0; i < count && whole; ++i) {
        AtomEntry e;
        whole = read_entry(r, &e) && atoms.insert(e.atom).second && names.insert(win_lower(e.name)).second;
        if (whole) out->entries.push_back(std::move(e));
    }
    out->next = next >= kAtomFirst ? next : after_highest(*out);
    return whole && next >= kAtomFirst && r.done();
}

std::vector<uint8_t> atomtab_serialize(const AtomTable& t) {
    WireWriter w;
    w.bytes(kMagic, 4);
    w.u32(static_cast<uint32_t>(t.entries.size()));
    w.u16(t.next);
    for (const AtomEntry& e : t.entries) {
        w.u16(e.atom);
        w.u16(e.refs);
        w.u8(e.pinned ? 1 : 0);
        w.u16(static_cast<uint16_t>(e.name.size()));
        w.bytes(e.name.data(), e.name.size());
    }
    return w.b;
}

namespace {

// The table as read under its lock: what a writer works on.
struct Locked {
    int fd = -1;
    std::string path;
    AtomTable table;
    bool clean = true;   // false: damage was repaired, so the file is written back
};

bool lock_table(Locked* l) {
    std::string dir = win_runtime_dir();
    if (dir.empty()) return false;
    // The lock lives on its own file: the table file is replaced by each write.
    l->fd = open((dir + "/atoms.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (l->fd < 0) return false;
    if (flock(l->fd, LOCK_EX) != 0) {
        close(l->fd);
        return false;
    }
    l->path = dir + "/atoms";
    move_aside_odd(l->path);
    std::vector<uint8_t> data;
    bool readable = read_file(l->path, &data);
    l->clean = atomtab_parse(data.data(), data.size(), &l->table) && readable;
    return true;
}

// Writes the table back when it changed (a repaired table even when
// nothing changed, so that the damage is gone for everyone) and lets the
// lock go; false when a needed write failed.
bool unlock_table(Locked* l, bool changed) {
    bool wrote = (changed || !l->clean) && replace_file(l->path, l->table);
    flock(l->fd, LOCK_UN);
    close(l->fd);
    return !changed || wrote;
}

// The table this process holds locked across several changes, or null.
struct Held {
    Locked locked;
    bool changed = false;
};
Held* g_held = nullptr;

}  // namespace

bool atomtab_update(const std::function<bool(AtomTable&)>& fn) {
    if (g_held) {
        g_held->changed = fn(g_held->locked.table) || g_held->changed;
        return true;
    }
    Locked l;
    if (!lock_table(&l)) return false;
    return unlock_table(&l, fn(l.table));
}

void win_with_atom_table_held(void (*fn)(void*), void* arg) {
    Held held;
    // Held already, or not to be had: every call inside goes its own way
    // (and fails on its own when the table cannot be had).
    if (g_held || !lock_table(&held.locked)) {
        fn(arg);
        return;
    }
    g_held = &held;
    try {
        fn(arg);
    } catch (...) {
        // An error thrown through `fn` still lets go of the table.
        g_held = nullptr;
        unlock_table(&held.locked, held.changed);
        throw;
    }
    g_held = nullptr;
    unlock_table(&held.locked, held.changed);
}

}  // namespace pf
