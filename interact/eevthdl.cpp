// The sender handles of external events.
//
// An event's "__Sender" is an integer that scripts can read and build, so
// it never holds an address: it is a handle of this table, the slot number
// in the low half and the slot's generation in the high half.  A handle
// whose slot was freed, or that was never handed out, finds nothing.  Each
// slot holds the one sender reference its event took over.
#include <vector>

#include "interact/eevti.h"

namespace {

struct Slot {
    EevtSender* sender = nullptr;
    uint16_t generation = 1;
    bool used = false;
};

// Room for a full queue, the matched event and events being built.
constexpr size_t kMaxSlots = 1024;

std::vector<Slot> g_slots;
Slot* slot_of(int32_t handle) {
    const uint32_t h = static_cast<uint32_t>(handle);
    const uint32_t index = h & 0xFFFF;
    if (index == 0 || index > g_slots.size()) return nullptr;
    Slot* s = &g_slots[index - 1];
    return s->used && s->generation == (h >> 16) ? s : nullptr;
}

}  // namespace

int32_t eevthdl_add(EevtSender* sender) {
    if (!sender) return 0;
    size_t k = 0;
    while (k < g_slots.size() && g_slots[k].used) ++k;
    if (k == g_slots.size()) {
        if (k >= kMaxSlots) {
            eevt_release_sender(sender);
            return 0;
        }
        g_slots.emplace_back();
    }
    Slot& s = g_slots[k];
    s.sender = sender;
    s.used = true;
    return static_cast<int32_t>((static_cast<uint32_t>(s.generation) << 16) | static_cast<uint32_t>(k + 1));
}

EevtSender* eevthdl_find(int32_t handle) {
    Slot* s = slot_of(handle);
    return s ? s->sender : nullptr;
}

void eevthdl_drop(int32_t handle) {
    Slot* s = slot_of(handle);
    if (!s) return;
    EevtSender* sender = s->sender;
    s->sender = nullptr;
    s->used = false;
    // Generation 0 is never handed out, so a zeroed high half stays stale.
    if (++s->generation == 0) s->generation = 1;
    eevt_release_sender(sender);
}

void eevthdl_drop_all() {
    for (size_t k = 0; k < g_slots.size(); ++k)
        if (g_slots[k].used)
            eevthdl_drop(static_cast<int32_t>((static_cast<uint32_t>(g_slots[k].generation) << 16) | (k + 1)));
}

int32_t eevthdl_live_count() {
    int32_t n = 0;
    for (const Slot& s : g_slots) n += s.used ? 1 : 0;
    return n;
}
