#include "platform/sys/handle.h"

#include <mutex>
#include <deque>
#include <vector>

#include "platform/sys/lasterror.h"

namespace pf {
namespace {

// A handle is (generation << 16) | (slot + 1).  The generation moves on each
// time a slot is freed, so an old handle to a reused slot no longer matches.
// Generations stay within 15 bits so that no handle is INVALID_HANDLE_VALUE.
constexpr uint32_t kMaxSlots = 0xFFFF;
constexpr uint32_t kGenMask = 0x7FFF;

struct Entry {
    HandleKind kind = HandleKind::None;
    void* object = nullptr;
    HandleCloseFn close_fn = nullptr;
    uint32_t generation = 1;
};

struct Table {
    std::mutex lock;
    std::vector<Entry> entries;
    std::deque<uint32_t> free_slots;
    uint32_t live = 0;
};

Table& table() {
    static Table t;
    return t;
}

HANDLE make_handle(uint32_t slot, uint32_t generation) {
    return (generation << 16) | (slot + 1);
}

// The entry of a live handle, or null.  Caller holds the lock.
Entry* find_entry(Table& t, HANDLE h) {
    uint32_t slot = (h & 0xFFFF);
    if (slot == 0 || slot > t.entries.size()) return nullptr;
    Entry& e = t.entries[slot - 1];
    if (e.kind == HandleKind::None || e.generation != (h >> 16)) return nullptr;
    return &e;
}

void free_entry(Table& t, Entry& e) {
    uint32_t slot = static_cast<uint32_t>(&e - t.entries.data());
    e.kind = HandleKind::None;
    e.object = nullptr;
    e.close_fn = nullptr;
    e.generation = (e.generation & kGenMask) + 1;
    if (e.generation > kGenMask) e.generation = 1;
    t.free_slots.push_back(slot);
    t.live--;
}

}  // namespace

HANDLE handle_register(HandleKind kind, void* object, HandleCloseFn close_fn) {
    if (kind == HandleKind::None) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    uint32_t slot;
    if (!t.free_slots.empty()) {
        // Reuse the oldest freed slot first, so generations turn over slowly.
        slot = t.free_slots.front();
        t.free_slots.pop_front();
    } else if (t.entries.size() < kMaxSlots) {
        slot = static_cast<uint32_t>(t.entries.size());
        t.entries.emplace_back();
    } else {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    Entry& e = t.entries[slot];
    e.kind = kind;
    e.object = object;
    e.close_fn = close_fn;
    t.live++;
    return make_handle(slot, e.generation);
}

void* handle_object(HANDLE h, HandleKind kind) {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    Entry* e = find_entry(t, h);
    if (!e || (kind != HandleKind::None && e->kind != kind)) return nullptr;
    return e->object;
}

HandleKind handle_kind(HANDLE h) {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    Entry* e = find_entry(t, h);
    return e ? e->kind : HandleKind::None;
}

void* handle_unregister(HANDLE h) {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    Entry* e = find_entry(t, h);
    if (!e) return nullptr;
    void* object = e->object;
    free_entry(t, *e);
    return object;
}

uint32_t handle_count() {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    return t.live;
}

BOOL CloseHandle(HANDLE h) {
    void* object = nullptr;
    HandleCloseFn close_fn = nullptr;
    {
        Table& t = table();
        std::lock_guard<std::mutex> g(t.lock);
        Entry* e = find_entry(t, h);
        if (!e) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        object = e->object;
        close_fn = e->close_fn;
        free_entry(t, *e);
    }
    // The close function runs outside the lock: it may itself close or
    // register other handles.
    uint32_t err = close_fn ? close_fn(object) : 0;
    if (err != 0) {
        SetLastError(err);
        return 0;
    }
    return 1;
}

}  // namespace pf
