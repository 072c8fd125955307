// The subscriptions that an Event response stores, their lookup caches and
// their byte-order conversion.
//
// Attribute 77 (senders by name) and 78 (sprite senders by icon) are
// tagged lists whose items (tags 1, 2, ...) are tagged lists themselves:
// item 1 the sender (77: its name text, 78: the sprite icon's number as a
// u16), items 2 and on the names of the subscribed events.
#include <cstring>
#include <vector>

#include "interact/eevti.h"
#include "shell/tagl.h"
#include "store/swap.h"

namespace {

// ---- the caches: 16-byte keys of four words, a 32-bit value ---------------------

constexpr int16_t kEntrySize = 20;
constexpr int32_t kFirstEntries = 512;

// Key words: sender name symbol, event symbol, sender icon, argument index. The value is the
// argument name's symbol, with 0 for a known miss.
EevtCache g_args;
// Key words: sender name symbol, sender icon, event symbol, response. The response must stay word
// 3, because a changed subscription drops entries by that word.
EevtCache g_subs;

// The key is 16 raw bytes that may contain zeros, so it is never treated as text.
uint32_t hash_op(const HashSymtab*, const char* key, int) {
    return eevt_cache_hash(reinterpret_cast<const uint8_t*>(key));
}
const HashSymtabOps kOps = {hash_op};

// The value is the address of an entry whose first 16 bytes are its key. A memcmp is needed
// because a zero byte does not end the key.
int match_key(const char* key, uintptr_t value, int16_t, void*) {
    return std::memcmp(key, reinterpret_cast<const void*>(value), 16) == 0 ? 1 : 0;
}

void pack_key(const uint32_t key[4], uint8_t out[16]) {
    for (int k = 0; k < 4; ++k) mem_put_u32(out + 4 * k, key[k]);
}

// ---- nested tagged lists ------------------------------------------------------------

struct Item {
    uint16_t tag;
    std::vector<uint8_t> data;
};

// The records of a tagged list within `n` bytes; a damaged tail is dropped.
std::vector<Item> parse(const uint8_t* p, uint32_t n) {
    // A record is a u16 tag, a u16 length and the data, padded to an even size: 3 data bytes take
    // 4 + 4 = 8 bytes. A null pointer gives an empty list.
    std::vector<Item> out;
    uint32_t at = 0;
    while (p && at + 4 <= n) {
        const uint16_t tag = mem_get_u16(p + at), length = mem_get_u16(p + at + 2);
        // Tag 0 is the end mark. A record reaching past n stops the walk, but those read before it
        // are kept.
        if (tag == 0 || at + 4 + length > n) break;
        out.push_back({tag, std::vector<uint8_t>(p + at + 4, p + at + 4 + length)});
        at += 4 + ((length + 1u) & ~1u);
    }
    return out;
}

// The inverse of parse: one item with 3 data bytes gives 4 + 4 bytes plus the 2-byte zero end
// mark, 10 in all.
std::vector<uint8_t> build(const std::vector<Item>& items) {
    std::vector<uint8_t> out;
    for (const Item& i : items) {
        const size_t at = out.size();
        out.resize(at + 4 + ((i.data.size() + 1) & ~static_cast<size_t>(1)), 0);
        mem_put_u16(out.data() + at, i.tag);
        // The length field has 16 bits, so callers must refuse larger items before the result is
        // stored.
        mem_put_u16(out.data() + at + 2, static_cast<uint16_t>(i.data.size()));
        if (!i.data.empty()) std::memcpy(out.data() + at + 4, i.data.data(), i.data.size());
    }
    out.resize(out.size() + 2, 0);
    return out;
}

std::string text_of(const std::vector<uint8_t>& data) {
    if (data.empty()) return "";
    const auto* p = reinterpret_cast<const char*>(data.data());
    // Stops at the first NUL or at the end of the data, so an item without a NUL is not overrun.
    return std::string(p, strnlen(p, data.size()));
}

std::vector<uint8_t> text_item(const std::string& text) {
    std::vector<uint8_t> d(text.begin(), text.end());
    d.push_back(0);
    return d;
}

// The items are copies, so the attribute is unlocked before anyone uses or rewrites them. A
// missing attribute reads as an empty list.
std::vector<Item> read_attr(NodeId response, uint16_t tag) {
    uint16_t length = 0;
    uint8_t* p = nd_lock_attr(response, tag, &length);
    std::vector<Item> items = parse(p, p ? length : 0);
    if (p) nd_unlock_attr(response, tag, 0, p);
    return items;
}

struct Sender {
    std::string name;   // by name (attribute 77) when not empty
    NodeId icon;        // else by icon (attribute 78)
    uint16_t attr() const { return name.empty() ? EEVT_ATTR_BY_ICON : EEVT_ATTR_BY_NAME; }
};

// The first item with tag 1 decides. Icons are compared by their low 16 bits, since only a u16 is
// stored: id 0x00020005 matches a stored 5.
bool is_sender(const std::vector<Item>& inner, const Sender& s) {
    for (const Item& i : inner) {
        if (i.tag != 1) continue;
        if (!s.name.empty()) return eevt_same_name(text_of(i.data), s.name);
        return i.data.size() >= 2 && mem_get_u16(i.data.data()) == (s.icon & 0xFFFF);
    }
    return false;
}

// Index of the sender's item in the outer list, -1 when absent.
int find_sender(const std::vector<Item>& outer, const Sender& s, std::vector<Item>* inner) {
    // The caller's inner list is filled only on a match, so it stays as it was when -1 is
    // returned.
    for (size_t k = 0; k < outer.size(); ++k) {
        std::vector<Item> in = parse(outer[k].data.data(), static_cast<uint32_t>(outer[k].data.size()));
        if (is_sender(in, s)) {
            *inner = std::move(in);
            return static_cast<int>(k);
        }
    }
    return -1;
}

// Tags below 2 are skipped, so a sender's name cannot be mistaken for an event's.
int find_event(const std::vector<Item>& inner, const std::string& event) {
    for (size_t k = 0; k < inner.size(); ++k)
        if (inner[k].tag >= 2 && eevt_same_name(text_of(inner[k].data), event)) return static_cast<int>(k);
    return -1;
}

// One above the highest tag in use, not the first gap: tags 1, 2 and 5 give 6, and an empty list
// gives first. 0 means that no tag is left.
uint16_t next_tag(const std::vector<Item>& items, uint16_t first) {
    uint16_t top = static_cast<uint16_t>(first - 1);
    for (const Item& i : items) top = i.tag > top ? i.tag : top;
    return top == 0xFFFF ? 0 : static_cast<uint16_t>(top + 1);
}

// An empty event asks only whether the sender is listed; otherwise the event must be listed under
// it too.
int search(NodeId response, const Sender& s, const std::string& event) {
    std::vector<Item> inner;
    if (find_sender(read_attr(response, s.attr()), s, &inner) < 0) return 0;
    return event.empty() || find_event(inner, event) >= 0 ? 1 : 0;
}

// ---- byte order ------------------------------------------------------------------------

int swap_inner(uint16_t tag, uint8_t* data, void* argument, int, int32_t length) {
    // Only the icon number needs swapping here, as the other items are text. Exchanging two bytes
    // is its own inverse, so the direction does not matter.
    if (tag == 1 && *static_cast<uint16_t*>(argument) == EEVT_ATTR_BY_ICON && length >= 2) {
        const uint8_t b = data[0];
        data[0] = data[1];
        data[1] = b;
    }
    return 0;
}

// Each outer item's data is a tagged list itself, so it is walked again. The argument carries the
// attribute's tag down to swap_inner.
int swap_outer(uint16_t, uint8_t* data, void* argument, int direction, int32_t length) {
    return swap_walk_tagged(data, direction, swap_inner, argument, length);
}

}  // namespace

// ---- caches ----------------------------------------------------------------------------

uint32_t eevt_cache_hash(const uint8_t key[16]) {
    // Rotates right by 8 bits, then mixes in the sign-extended byte: bytes 01 and 02 give
    // 0x00000001, then 0x01000002. A byte of 0x80 or more also flips the upper 24 bits.
    uint32_t h = 0;
    for (int k = 0; k < 16; ++k) {
        h = (h >> 8) | (h << 24);
        h ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(key[k])));
    }
    return h;
}

// Does not check for an existing table, so a cache already made must be destroyed first.
void eevt_cache_create(EevtCache* cache) {
    hash_symtab_init(&cache->table, kEntrySize, kFirstEntries, nullptr, match_key);
    cache->table.ops = &kOps;
    cache->made = true;
}

void eevt_cache_destroy(EevtCache* cache) {
    if (cache->made) hash_symtab_destroy(&cache->table);
    cache->made = false;
}

int eevt_cache_find(const EevtCache* cache, const uint32_t key[4], uint32_t* value) {
    uint8_t k[16];
    pack_key(key, k);
    uint32_t number = 0;
    uint8_t entry[kEntrySize];
    // The lookup yields an entry number, and the entry is then fetched by it. On a miss, or when
    // the cache is not made, the caller's value is untouched.
    if (!cache->made || !hash_symtab_find(&cache->table, reinterpret_cast<const char*>(k), 1, &number) ||
        !hash_symtab_get(&cache->table, number, entry, nullptr))
        return 0;
    *value = mem_get_u32(entry + 16);
    return 1;
}

void eevt_cache_add(EevtCache* cache, const uint32_t key[4], uint32_t value) {
    // Without a table the answer is simply not kept, and the next query searches again.
    if (!cache->made) return;
    uint8_t entry[kEntrySize];
    pack_key(key, entry);
    mem_put_u32(entry + 16, value);
    // The key sits at the start of the entry, so one buffer serves as both key and data.
    hash_symtab_add(&cache->table, reinterpret_cast<const char*>(entry), reinterpret_cast<uintptr_t>(entry), 1,
                    nullptr);
}

void eevt_cache_drop(EevtCache* cache, int word, uint32_t value) {
    if (!cache->made) return;
    EevtCache fresh;
    eevt_cache_create(&fresh);
    uint8_t entry[kEntrySize];
    // Entries are numbered from 1, and the first failed fetch ends the copy into the new table.
    for (uint32_t n = 1; hash_symtab_get(&cache->table, n, entry, nullptr); ++n) {
        if (mem_get_u32(entry + 4 * word) == value) continue;
        hash_symtab_add(&fresh.table, reinterpret_cast<const char*>(entry), reinterpret_cast<uintptr_t>(entry), 1,
                        nullptr);
    }
    // The old table must go before the assignment overwrites it. The cache then takes over the new
    // table, so fresh is not destroyed.
    eevt_cache_destroy(cache);
    *cache = fresh;
}

EevtCache* eevt_arg_cache() { return &g_args; }
EevtCache* eevt_sub_cache() { return &g_subs; }

// ---- subscriptions ------------------------------------------------------------------------

int eevt_subscribes(NodeId response, const std::string& sender_name, NodeId sender_icon,
                    const std::string& event_name) {
    if (!nd_is_valid(response) || (sender_name.empty() && !sender_icon)) return 0;
    // A name takes precedence over an icon. Zeroing the icon then gives a named sender one cache
    // key, whichever icon was passed.
    const Sender s{sender_name, sender_name.empty() ? sender_icon : 0};
    const uint32_t key[4] = {eevt_symbol(sender_name.c_str()), s.icon, eevt_symbol(event_name.c_str()), response};
    uint32_t cached = 0;
    // A stored 0 is a known "no" and also saves the search; only a missing entry reaches the
    // attribute.
    if (eevt_cache_find(&g_subs, key, &cached)) return cached ? 1 : 0;
    const int found = search(response, s, event_name);
    eevt_cache_add(&g_subs, key, static_cast<uint32_t>(found));
    return found;
}

void eevt_change_subscription(NodeId response, const std::string& sender_name, NodeId sender_icon,
                              const std::string& event_name, int on) {
    if (!nd_is_valid(response) || (sender_name.empty() && !sender_icon)) return;
    const Sender s{sender_name, sender_name.empty() ? sender_icon : 0};
    std::vector<Item> outer = read_attr(response, s.attr()), inner;
    const int k = find_sender(outer, s, &inner);
    if (on) {
        if (k < 0) {
            std::vector<uint8_t> who(2);
            if (s.name.empty()) mem_put_u16(who.data(), static_cast<uint16_t>(s.icon & 0xFFFF));
            else who = text_item(s.name);
            // A new sender's list starts with the sender as item 1. Without an event name it holds
            // nothing else.
            inner = {{1, who}};
            if (!event_name.empty()) inner.push_back({2, text_item(event_name)});
            const uint16_t tag = next_tag(outer, 1);
            if (!tag) return;
            outer.push_back({tag, build(inner)});
        } else if (!event_name.empty() && find_event(inner, event_name) < 0) {
            // Names already listed are not added twice; the list is then written back unchanged.
            const uint16_t tag = next_tag(inner, 2);
            if (!tag) return;
            inner.push_back({tag, text_item(event_name)});
            outer[k].data = build(inner);
        }
        // An item too large for its 16-bit length would be stored with a wrong one, so the change
        // is given up before anything is written.
        if (!outer.empty() && outer.back().data.size() > TAGL_MAX_ITEM) return;
        if (k >= 0 && outer[k].data.size() > TAGL_MAX_ITEM) return;
    } else if (k >= 0) {
        // Without an event name the sender goes together with all its events.
        if (event_name.empty()) {
            outer.erase(outer.begin() + k);
        } else {
            const int e = find_event(inner, event_name);
            if (e < 0) return;
            // The sender's own item stays even when its last event goes, so a query with an empty
            // event name still finds it.
            inner.erase(inner.begin() + e);
            outer[k].data = build(inner);
        }
    }
    // An attribute item holds at most 65535 bytes; a larger list is not written.
    const std::vector<uint8_t> bytes = build(outer);
    if (bytes.size() <= TAGL_MAX_ITEM) nd_set_attr(response, s.attr(), bytes.data(), static_cast<uint32_t>(bytes.size()));
    // The response's cached answers are stale now.
    eevt_cache_drop(&g_subs, 3, response);
}

int eevt_swap_sprite_senders(uint16_t tag, uint8_t* data, int32_t length, int direction) {
    if (tag != EEVT_ATTR_BY_NAME && tag != EEVT_ATTR_BY_ICON) return 0;
    // The tag's address is passed along because only attribute 78 holds numbers inside its items.
    return swap_walk_tagged(data, direction, swap_outer, &tag, length);
}
