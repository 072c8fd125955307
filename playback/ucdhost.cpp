// The host interface of user code: movable blocks and window messages.
// These are the symbols the player program exports to its libraries.
#include "playback/ucdhost.h"

#include <climits>
#include <set>

#include "media/include/l6usercode.h"
#include "platform/win/win.h"

namespace {

// The one list behind the checks and releases below; it is built on first call and returned by
// reference, so callers change the set itself.
std::set<MemHandle>& held() {
    static std::set<MemHandle> blocks;
    return blocks;
}

}  // namespace

int ucdhost_holds(MemHandle block) { return block && held().count(block) ? 1 : 0; }
void ucdhost_give(MemHandle block) {
    if (block) held().insert(block);
}
void ucdhost_take(MemHandle block) { held().erase(block); }

void ucdhost_free_all() {
    // Freeing leaves the set untouched while the loop walks it; the list is emptied only
    // afterwards.
    for (MemHandle b : held()) mem_free(b);
    held().clear();
}

extern "C" {

L6ucHandle l6uc_mem_alloc(uint32_t flags, uint32_t size) {
    // mem_alloc takes a signed size, so 0x80000000 and up would turn negative.
    if (size > static_cast<uint32_t>(INT32_MAX)) return 0;
    // Of the caller's flags only L6UC_MEM_ZEROINIT gets through. A failed allocation gives 0,
    // which ucdhost_give ignores.
    MemHandle b = mem_alloc(static_cast<int32_t>(size), MEM_MOVEABLE | (flags & L6UC_MEM_ZEROINIT));
    ucdhost_give(b);
    return b;
}

void* l6uc_mem_lock(L6ucHandle handle) { return ucdhost_holds(handle) ? mem_lock(handle) : nullptr; }

int l6uc_mem_unlock(L6ucHandle handle) {
    if (!ucdhost_holds(handle) || mem_lock_count(handle) <= 0) return 0;
    mem_unlock(handle);
    return 1;
}

uint32_t l6uc_mem_size(L6ucHandle handle) {
    return ucdhost_holds(handle) ? static_cast<uint32_t>(mem_get_size(handle)) : 0;
}

L6ucHandle l6uc_mem_free(L6ucHandle handle) {
    // Refusal hands the handle back, success gives 0. Freeing unlists the block, so repeating the
    // call is refused too.
    if (!ucdhost_holds(handle)) return handle;
    ucdhost_take(handle);
    mem_free(handle);
    return 0;
}

intptr_t l6uc_send_message(uint32_t window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    return pf::SendMessage(window, message, wparam, lparam);
}

}  // extern "C"
