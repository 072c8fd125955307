// The input event queue and the key chain.  Window procedures turn key
// messages into InputEvent records (shell/key.h) and append them to one
// queue of 400; the idle pump drains it between kernel steps.  Each event
// goes first to the display object with the keyboard focus, and a
// key-down then runs the key chain: the default button's Enter, menu
// shortcuts, hot keys, Ctrl+Q, Tab focus cycling and the waiting icon.
// A key nobody takes stays at the head of the queue until the flow can
// take it.
//
// The queue is one block of 400 events of 16 bytes each (kind, key word,
// repeat, character; little-endian); its head is always element 0.
#pragma once
#include <cstdint>

#include "shell/key.h"

constexpr int EXKEY_CAPACITY = 400;
constexpr int EXKEY_EVENT_SIZE = 16;
constexpr int32_t EXKEY_UP = 0, EXKEY_DOWN = 1, EXKEY_CHAR = 2;
// Key word bits beyond shell/key.h's: cleared on entry, and the any-key
// value of hot-key sets.
constexpr uint32_t EXKEY_CLEARED = 0x200000;
constexpr uint32_t EXKEY_ANY = 0x400000;
constexpr uint32_t EXKEY_BARE = 0x1FFFF;   // the code plus the virtual bit
constexpr uint32_t EXKEY_MODIFIERS = 0xFF0000;
// The menu command the key chain's Ctrl+Q runs.
constexpr int EXKEY_QUIT_COMMAND = 30001;

// ---- the queue (exkey.cpp) ----
// 1, or 0 when the block cannot be had; a second call does nothing.
int exkey_init();
void exkey_shutdown();
// Filters the event and appends it when it passes.
void exkey_post_event(const InputEvent* event);
// 1 to keep the event (its key word may change), 0 to drop it.
int exkey_filter_event(InputEvent* event);
// The down, character (a plain key with a character only) and up events
// of one press, past the filter.
void exkey_press_key(uint32_t key);
// Empties the queue; a pending lead byte stays pending.
void exkey_flush_queue();
// 1 with the head event taken into *out, 0 when empty.
int exkey_take_event(InputEvent* out);
// Puts the event back at the head.  A full queue drops its newest event
// to make room, so the block never holds more than 400.
void exkey_put_back_event(const InputEvent* event);
int exkey_pending_count();
uint32_t exkey_last_key();
// The event at a position (0 the head); 0 when there is none.  Tests and
// the fuzz target.
int exkey_peek_at(int position, InputEvent* out);

// ---- handling (exkeychn.cpp) ----
// Handles queued events until one was handled: 1, or 0 when input may not
// be dispatched now, the queue is empty or the head key was put back.
int exkey_handle_next();
// The chain for one key-down: 1 when something took the key.
int exkey_key_chain(uint32_t key, int consumed);
// 1 while the head waits for the flow: the last handling put it back or
// found input not allowed, and nothing was queued or handled since.
int exkey_input_blocked();
void exkey_set_blocked(int blocked);
// Tab focus cycling (Shift: backwards): 1 when an object took the focus.
int exkey_cycle_focus(uint32_t key);

// ---- the run's hooks (exkeyins.cpp) ----
// The kernel, window, entry-field and pre-filter hooks, the Key and KeyNum
// variables and PressKey and FlushKeys.  0, or 8 when the variables'
// owner cannot join.
int exkey_register();
void exkey_unregister();
// The pre-filter's shortcut test: 1 when the key of a key-down message is
// a shortcut of the run (a hot key, a menu shortcut or Ctrl+Q).
int exkey_is_run_shortcut(uint32_t key);
