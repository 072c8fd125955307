// The transition host record: the piece jump's transition block, the names
// of plug-ins already reported missing, and the table of transition
// plug-ins (filled by the plug-in host as it finds them).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "present/fxint.h"
#include "shell/msg.h"
#include "shell/str.h"

namespace {

// Keeps one global record with the jump's transition block, the plug-in table and the names
// already reported missing. fx_host_init must succeed before a jump can be noted, since the block
// is allocated there; fx_note_jump_transition fills it, and fx_lock_pending opens it for whoever
// runs the jump. The table works without the block: fx_add_plugin inserts in name order, and the
// other plug-in calls use 1-based positions in it.
constexpr int kAlertMissing = 24;
// An entry has the class in bytes 0 to 3, the name in 32 bytes from 12, and the word at 12 + 32 =
// 44, which makes 46. Bytes 4 to 11 stay zero.
constexpr int kEntrySize = 46, kEntryName = 12, kEntryWord = 44;

struct Host {
    MemHandle pending = 0;
    std::vector<std::string> reported;   // sorted
    std::vector<uint8_t> table;          // 46-byte entries sorted by name
    bool live = false;
};
Host g_host;

int entry_count() { return static_cast<int>(g_host.table.size() / kEntrySize); }

std::string entry_name(int i) {
    const uint8_t* e = g_host.table.data() + static_cast<size_t>(i) * kEntrySize + kEntryName;
    // A name of the full 32 bytes has no terminator, so the length must be bounded by the field.
    return std::string(reinterpret_cast<const char*>(e), strnlen(reinterpret_cast<const char*>(e), FX_NAME_SIZE));
}

// Ignores letter case and counts the end of a name as 0, so "abc" sorts before "abcd". The loop
// ends at the first difference or when both names end together.
int compare_names(const std::string& a, const std::string& b) {
    for (size_t i = 0;; ++i) {
        const int ca = i < a.size() ? std::tolower(static_cast<unsigned char>(a[i])) : 0;
        const int cb = i < b.size() ? std::tolower(static_cast<unsigned char>(b[i])) : 0;
        if (ca != cb || !ca) return ca - cb;
    }
}

std::string cut(const char* text, size_t size) { return text ? std::string(text, strnlen(text, size)) : std::string(); }

// The attribute's text, at most `size` bytes.
std::string attr_text(NodeId icon, uint16_t tag, size_t size) {
    uint16_t length = 0;
    uint8_t* p = nd_lock_attr(icon, tag, &length);
    if (!p) return {};
    // The text is copied out before the unlock, because p must not be used after it.
    std::string s(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), std::min<size_t>(length, size)));
    nd_unlock_attr(icon, tag, 0, p);
    return s;
}

}  // namespace

int fx_host_init() {
    if (g_host.live) return 1;
    // Zero-filled, so a block that was never noted holds no parameter handle.
    g_host.pending = mem_alloc(FX_PENDING_SIZE, MEM_MOVEABLE | MEM_ZEROINIT);
    if (!g_host.pending) return 0;
    g_host.live = true;
    return 1;
}

void fx_host_free() {
    // The block holds the only record of the parameter handle, so that handle is read out before
    // the block itself is freed.
    if (uint8_t* b = nullptr; fx_lock_pending(&b)) {
        const MemHandle params = mem_get_u32(b + FX_PENDING_PARAMS);
        fx_unlock_pending();
        mem_free(params);
    }
    mem_free(g_host.pending);
    g_host = Host{};
}

// Each successful lock needs one fx_unlock_pending, and the pointer is good only until then. On
// failure the caller's pointer is set to null.
int fx_lock_pending(uint8_t** out) {
    uint8_t* b = g_host.pending ? static_cast<uint8_t*>(mem_lock(g_host.pending)) : nullptr;
    if (out) *out = b;
    return b ? 1 : 0;
}

void fx_unlock_pending() {
    if (g_host.pending) mem_unlock(g_host.pending);
}

int fx_note_jump_transition(NodeId root) {
    uint8_t* b = nullptr;
    if (!fx_lock_pending(&b)) return 0;
    // Must come before the memset, which would erase the previous jump's handle and leak its
    // memory.
    mem_free(mem_get_u32(b + FX_PENDING_PARAMS));
    std::memset(b, 0, FX_PENDING_SIZE);
    // The number is returned, not stored in the block; fx_run needs it passed in again.
    const int number = fx_icon_transition(root, FX_GROUP_DISPLAY);
    if (number == FX_PLUGIN) {
        const std::string symbol = attr_text(root, 64, FX_NAME_SIZE), display = attr_text(root, 63, FX_DISPLAY_NAME_SIZE);
        // Neither copy can overrun: 18 + 32 = 50 is where the display name starts, and 50 + 64 =
        // 114 is the block's end. Shorter names are ended by the zeros from the memset.
        std::memcpy(b + FX_PENDING_SYMBOL, symbol.data(), symbol.size());
        std::memcpy(b + FX_PENDING_DISPLAY, display.data(), display.size());
        const MemHandle params = nd_copy_attr(root, 65);
        mem_put_u32(b + FX_PENDING_PARAMS, params);
        mem_put_u32(b + FX_PENDING_PARAMS_SIZE, static_cast<uint32_t>(params ? mem_get_size(params) : 0));
    }
    FxSetting s;
    fx_read_transition(root, FX_GROUP_DISPLAY, &s);
    mem_put_u32(b + FX_PENDING_CHUNK, static_cast<uint32_t>(s.chunk));
    mem_put_u32(b + FX_PENDING_DURATION, static_cast<uint32_t>(s.duration));
    mem_put_u16(b + FX_PENDING_FLAG, 1);
    fx_unlock_pending();
    return number;
}

// The index is a position, not a lasting id: adding a plug-in that sorts earlier moves later ones
// up by one, so look it up again after fx_add_plugin.
int fx_find_plugin(const char* symbol) {
    const std::string name = cut(symbol, FX_NAME_SIZE);
    if (name.empty()) return 0;
    for (int i = 0; i < entry_count(); ++i)
        if (compare_names(entry_name(i), name) == 0) return i + 1;
    return 0;
}

int fx_add_plugin(uint32_t vea_class, const char* symbol, uint16_t word) {
    const std::string name = cut(symbol, FX_NAME_SIZE);
    // Stops at the first entry not below the name, which is both the insertion point and the only
    // place a duplicate can be.
    int at = 0;
    while (at < entry_count() && compare_names(entry_name(at), name) < 0) ++at;
    if (at < entry_count() && compare_names(entry_name(at), name) == 0) return 0;   // the earlier one stays
    uint8_t e[kEntrySize] = {};
    mem_put_u32(e, vea_class);
    std::memcpy(e + kEntryName, name.data(), name.size());
    mem_put_u16(e + kEntryWord, word);
    try {
        g_host.table.insert(g_host.table.begin() + static_cast<ptrdiff_t>(at) * kEntrySize, e, e + kEntrySize);
    } catch (const std::bad_alloc&) {
        return 8;
    }
    return 0;
}

int fx_plugin_count() { return entry_count(); }

uint32_t fx_plugin_class(int index) {
    if (index < 1 || index > entry_count()) return 0;
    return mem_get_u32(g_host.table.data() + static_cast<size_t>(index - 1) * kEntrySize);
}

void fx_report_missing(const char* name) {
    const std::string n = cut(name, FX_DISPLAY_NAME_SIZE - 1);
    // This list is compared byte by byte, so names differing only in case are reported separately,
    // unlike in the plug-in table.
    auto at = std::lower_bound(g_host.reported.begin(), g_host.reported.end(), n);
    if (at != g_host.reported.end() && *at == n) return;
    // Recorded ahead of the alert, at the position that keeps the list sorted for the next binary
    // search.
    g_host.reported.insert(at, n);
    msg_alert(kAlertMissing, n.c_str());
}
