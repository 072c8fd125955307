// The input event queue: the block, the filter, appending (with the
// pairing of double-byte characters), taking and putting back.
#include "interact/exkey.h"

#include <cstring>

#include "platform/win/win.h"
#include "shell/mem.h"
#include "shell/str.h"

namespace {

MemHandle g_block = 0;
uint8_t* g_events = nullptr;   // locked for the whole run
int g_count = 0;
int g_blocked = 0;
uint32_t g_last_key = 0, g_previous_key = 0;
// Double-byte code pages: the last key-down posted and the lead byte
// waiting for its trail byte (pending while its character is nonzero).
InputEvent g_last_down{};
InputEvent g_lead{};

void put(uint8_t* at, const InputEvent& e) {
    mem_put_u32(at, static_cast<uint32_t>(e.kind));
    mem_put_u32(at + 4, static_cast<uint32_t>(e.code));
    mem_put_u32(at + 8, static_cast<uint32_t>(e.repeat));
    mem_put_u32(at + 12, static_cast<uint32_t>(e.character));
}

InputEvent get(const uint8_t* at) {
    return InputEvent{static_cast<int32_t>(mem_get_u32(at)), static_cast<int32_t>(mem_get_u32(at + 4)),
                      static_cast<int32_t>(mem_get_u32(at + 8)), static_cast<int32_t>(mem_get_u32(at + 12))};
}

uint8_t* slot(int i) { return g_events + static_cast<size_t>(i) * EXKEY_EVENT_SIZE; }

bool has_room() { return g_events && g_count < EXKEY_CAPACITY; }

void append(const InputEvent& e) {
    if (!has_room()) return;
    g_blocked = 0;
    put(slot(g_count), e);
    ++g_count;
}

bool counts_as_last_key(const InputEvent& e) {
    return e.kind == EXKEY_DOWN && !key_is_modifier(static_cast<uint32_t>(e.code));
}

// The character with a following grave accent forms a double-byte
// character: it is a lead byte.
bool is_lead(int32_t character) {
    const char pair[3] = {static_cast<char>(character & 0xFF), '`', 0};
    return !str_is_single_byte(pair);
}

// The double-byte code of a lead and trail byte: lead low, trail high, or
// the lead alone when the two do not pair.
uint32_t pair_code(int32_t lead, int32_t trail) {
    const char pair[3] = {static_cast<char>(lead & 0xFF), static_cast<char>(trail & 0xFF), 0};
    if (str_is_single_byte(pair)) return static_cast<uint32_t>(lead & 0xFF);
    return static_cast<uint32_t>(lead & 0xFF) | (static_cast<uint32_t>(trail & 0xFF) << 8);
}

// A trail byte ends the pending lead: a key-down is made up when the
// pair's key word differs from the real one, then lead, trail and the
// made-up key-up follow, each while there is room.
void append_trail(const InputEvent& trail) {
    const uint32_t code = pair_code(g_lead.character, trail.character);
    uint32_t key = (static_cast<uint32_t>(g_last_down.code) & ~0xFFFFu & ~kKeyVirtual) | code;
    const char text[3] = {static_cast<char>(code & 0xFF), static_cast<char>(code >> 8), 0};
    const unsigned folded = str_char_to_halfwidth(text, kWidthLetters | kWidthDigits | kWidthPunct | kWidthKana);
    if (folded > 0x20 && folded < 0x80) key &= ~kKeyShift;
    if (pf::GetKeyState(pf::VK_MENU) >= 0) key &= ~kKeyAlt;
    const bool made_up = key != static_cast<uint32_t>(g_last_down.code);
    if (made_up && has_room()) {
        InputEvent down = g_last_down;
        down.code = static_cast<int32_t>(key);
        append(down);
    }
    append(g_lead);
    append(trail);
    if (made_up) append(InputEvent{EXKEY_UP, static_cast<int32_t>(code), 0, 0});
    g_lead = InputEvent{};
}

void append_event(const InputEvent& e) {
    if (!has_room()) return;
    if (!str_is_dbcs_code_page()) {
        append(e);
        return;
    }
    if (e.kind == EXKEY_DOWN) g_last_down = e;
    if (e.kind != EXKEY_CHAR) {
        append(e);
        return;
    }
    if (g_lead.character) {
        append_trail(e);
        return;
    }
    if (is_lead(e.character)) g_lead = e;
    else append(e);
}

}  // namespace

int exkey_init() {
    if (g_block) return 1;
    g_block = mem_alloc(EXKEY_CAPACITY * EXKEY_EVENT_SIZE, MEM_MOVEABLE | MEM_ZEROINIT);
    if (!g_block) return 0;
    g_events = static_cast<uint8_t*>(mem_lock(g_block));
    if (!g_events) {
        g_block = mem_free(g_block);
        return 0;
    }
    g_count = 0;
    g_lead = g_last_down = InputEvent{};
    return 1;
}

void exkey_shutdown() {
    if (!g_block) return;
    mem_unlock(g_block);
    g_block = mem_free(g_block);
    g_events = nullptr;
    g_count = 0;
    g_lead = g_last_down = InputEvent{};
}

int exkey_filter_event(InputEvent* e) {
    if (e->kind == EXKEY_UP || e->kind == EXKEY_CHAR) return 1;
    if (e->kind != EXKEY_DOWN) return 0;
    uint32_t key = static_cast<uint32_t>(e->code);
    if (!(key & EXKEY_BARE)) return 0;
    key &= ~(kKeyCaps | EXKEY_CLEARED);
    // A shifted punctuation key reads as the bare character.
    const uint32_t bare = key & EXKEY_BARE;
    if (bare >= 33 && bare <= 126) key &= ~kKeyShift;
    e->code = static_cast<int32_t>(key);
    return 1;
}

void exkey_post_event(const InputEvent* event) {
    if (!event) return;
    InputEvent e = *event;
    if (exkey_filter_event(&e)) append_event(e);
}

void exkey_press_key(uint32_t key) {
    const auto k = static_cast<int32_t>(key);
    append_event(InputEvent{EXKEY_DOWN, k, 0, 0});
    const uint32_t character = key_get_char_code(key);
    if (key < kKeyShift && character) append_event(InputEvent{EXKEY_CHAR, k, 0, static_cast<int32_t>(character)});
    append_event(InputEvent{EXKEY_UP, k, 0, 0});
}

void exkey_flush_queue() {
    g_count = 0;
    g_blocked = 0;
}

void exkey_set_blocked(int blocked) { g_blocked = blocked; }
int exkey_input_blocked() { return g_blocked && g_count > 0; }

int exkey_take_event(InputEvent* out) {
    if (!g_events || g_count == 0) return 0;
    const InputEvent e = get(slot(0));
    --g_count;
    std::memmove(slot(0), slot(1), static_cast<size_t>(g_count) * EXKEY_EVENT_SIZE);
    if (counts_as_last_key(e)) {
        g_previous_key = g_last_key;
        g_last_key = static_cast<uint32_t>(e.code);
    }
    if (out) *out = e;
    return 1;
}

void exkey_put_back_event(const InputEvent* event) {
    if (!g_events || !event) return;
    // A handler that posted between the take and this put-back may have
    // filled the queue: the newest event gives way to the head.
    if (g_count == EXKEY_CAPACITY) --g_count;
    std::memmove(slot(1), slot(0), static_cast<size_t>(g_count) * EXKEY_EVENT_SIZE);
    put(slot(0), *event);
    ++g_count;
    if (counts_as_last_key(*event)) g_last_key = g_previous_key;
}

int exkey_pending_count() { return g_count; }
uint32_t exkey_last_key() { return g_last_key; }

int exkey_peek_at(int position, InputEvent* out) {
    if (!g_events || position < 0 || position >= g_count) return 0;
    *out = get(slot(position));
    return 1;
}
