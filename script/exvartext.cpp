// Locking the text of string values.  Locks of blocks, store objects and
// records are remembered, so an unlock undoes exactly what its lock did
// (nothing when the lock found nothing) and never releases an item twice.
#include <cstring>
#include <vector>

#include "script/evtext.h"
#include "script/exvar.h"

namespace {

// Hands out the text of a string value as a C string and takes it back. Inline and pointer texts
// are returned directly, while block, object and record texts need a locked memory block, noted in
// g_locks by kind, key and handle. The unlock searches that list from its newest entry for the
// same kind and key, so it must be given a value that still names the same text source as at the
// lock.
struct TextLock {
    uint8_t kind;
    uint32_t key;
    MemHandle block;
};

std::vector<TextLock> g_locks;

uint32_t key_of(const ScriptValue* v) {
    switch (ev_text_kind(v)) {
        case EV_TEXT_BLOCK: return ev_text_block(v);
        case EV_TEXT_OBJECT: return ev_text_object(v);
        default: return ev_text_record(v);
    }
}

bool terminated(const void* data, MemHandle block) {
    int32_t size = mem_get_size(block);
    // The search for the NUL stays within the block's size, so a text that fills its block without
    // one is never read past the end.
    return size > 0 && std::memchr(data, 0, static_cast<size_t>(size)) != nullptr;
}

const char* lock_block(uint8_t kind, uint32_t key, MemHandle block) {
    void* data = mem_lock(block);
    if (!data) return nullptr;
    g_locks.push_back({kind, key, block});
    // The lock is already noted when the text turns out unterminated, so the caller gets an empty
    // string and the later unlock still finds the entry.
    return terminated(data, block) ? static_cast<const char*>(data) : "";
}

}  // namespace

const char* exvar_lock_text(const ScriptValue* value) {
    if (!value || ev_type(value) != EV_STRING) return "";
    const uint8_t kind = ev_text_kind(value);
    const char* text = nullptr;
    switch (kind) {
        case EV_TEXT_INLINE:
            if (std::memchr(value->bytes + 8, 0, 8)) text = reinterpret_cast<const char*>(value->bytes + 8);
            break;
        case EV_TEXT_POINTER:
            text = ev_text_pointer(value);
            break;
        case EV_TEXT_BLOCK:
            text = lock_block(kind, key_of(value), ev_text_block(value));
            break;
        case EV_TEXT_OBJECT:
        case EV_TEXT_RECORD: {
            const EvTextSource* src = evtext_get_source(kind);
            uint32_t key = key_of(value);
            MemHandle block = src->load(key);
            if (!block) break;
            text = lock_block(kind, key, block);
            // A block that could not be locked left no entry in g_locks, so no unlock would give
            // the loaded item back; it is released here.
            if (!text) src->release(key);
            break;
        }
        default:
            break;
    }
    return text ? text : "";
}

void exvar_unlock_text(const ScriptValue* value) {
    if (!value || ev_type(value) != EV_STRING) return;
    const uint8_t kind = ev_text_kind(value);
    if (kind != EV_TEXT_BLOCK && kind != EV_TEXT_OBJECT && kind != EV_TEXT_RECORD) return;
    const uint32_t key = key_of(value);
    for (size_t i = g_locks.size(); i-- > 0;) {
        TextLock lock = g_locks[i];
        if (lock.kind != kind || lock.key != key) continue;
        g_locks.erase(g_locks.begin() + static_cast<std::ptrdiff_t>(i));
        // The block is unlocked while its source still holds the item; the release comes after,
        // since it may let the block go.
        mem_unlock(lock.block);
        if (kind != EV_TEXT_BLOCK) evtext_get_source(kind)->release(key);
        return;
    }
}
