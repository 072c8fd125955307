// Global atoms and registered window messages, shared by every process of
// the user through one table file in the runtime folder (atomtab.cpp).
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/win/state.h"

namespace pf {
namespace {

constexpr uint32_t kMaxEntries = kAtomLast - kAtomFirst + 1;

std::map<std::string, UINT> g_msg_cache;   // registered messages never change

AtomEntry* find(AtomTable& t, const std::string& key) {
    for (AtomEntry& e : t.entries)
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
    *out = v >= kAtomFirst ? 0 : static_cast<ATOM>(v);
    return true;
}

// The first free number from the table's cursor on, wrapping once: a
// number is handed out again only after every other one has been, so a
// process that still holds a lost or deleted number is unlikely to meet it
// under another name.
ATOM take_free(AtomTable& t) {
    std::vector<bool> used(kMaxEntries, false);
    for (const AtomEntry& e : t.entries) used[e.atom - kAtomFirst] = true;
    uint32_t start = t.next - kAtomFirst;
    for (uint32_t k = 0; k < kMaxEntries; ++k) {
        uint32_t i = (start + k) % kMaxEntries;
        if (used[i]) continue;
        t.next = static_cast<ATOM>(kAtomFirst + (i + 1) % kMaxEntries);
        return static_cast<ATOM>(kAtomFirst + i);
    }
    return 0;
}

ATOM add(const char* name, bool pinned) {
    if (!name || (!IS_INTRESOURCE(name) && (!*name || std::strlen(name) > kAtomMaxName))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    ATOM ia;
    if (integer_atom(name, &ia)) return ia;
    std::string key = win_lower(name);
    ATOM result = 0;
    bool ok = atomtab_update([&](AtomTable& t) {
        if (AtomEntry* e = find(t, key)) {
            result = e->atom;
            // Written back only when it changes.
            bool changed = pinned ? !e->pinned : e->refs < 0xFFFF;
            if (pinned) e->pinned = true;
            else if (changed) e->refs++;
            return changed;
        }
        result = take_free(t);
        if (result) t.entries.push_back(AtomEntry{result, static_cast<uint16_t>(pinned ? 0 : 1), pinned, name});
        return result != 0;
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
    atomtab_update([&](AtomTable& t) {
        if (AtomEntry* e = find(t, key)) result = e->atom;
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
    if (atom < kAtomFirst) {
        name = "#" + std::to_string(atom);
    } else {
        atomtab_update([&](AtomTable& t) {
            for (const AtomEntry& e : t.entries)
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
    if (atom < kAtomFirst) return 0;
    bool found = false;
    atomtab_update([&](AtomTable& t) {
        for (auto it = t.entries.begin(); it != t.entries.end(); ++it)
            if (it->atom == atom) {
                found = true;
                if (it->refs > 0) it->refs--;
                if (it->refs == 0 && !it->pinned) t.entries.erase(it);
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

void atom_reset() {
    g_msg_cache.clear();
    atomtab_forget_notices();
}

}  // namespace pf
