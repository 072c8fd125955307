// Hot keys: the keys that responses name in their titles (alternatives
// separated by "|"), parsed into sets of key words; the set of the active
// interaction and the set of the perpetual responses; and the key chain's
// step that judges a hot key and takes the matching response.
//
// A key set is a LongList (shell/keyset.h) of key words; EXKEY_ANY in a
// set stands for every key.  Module 11 keeps the two sets as user records
// (12-byte block: u32 0, u32 0, u16 interaction-set record, u16 perpetual-
// set record; a stored record holds no handle).
#pragma once
#include <cstdint>

#include "shell/keyset.h"
#include "store/exmsg.h"
#include "store/nd.h"

constexpr int EXHOTKEY_STATE_SIZE = 12;
constexpr int EXHOTKEY_TEXT_MAX = 410;
// The response's perpetual option and the option that flashes a click
// area or hot object taken by its key.
constexpr uint32_t EXHOTKEY_PROP_PERPETUAL = 0x1000102;
constexpr uint32_t EXHOTKEY_PROP_FLASH = 0x10B0640;
constexpr uint16_t EXHOTKEY_EXPR_KEYS = 1011;

// Adds the keys of a key text to the set; `menu_item` gives every plain
// key the Ctrl bit (a letter upper-cased), as a pull-down item's key.
void exhotkey_parse_text(const char* text, int menu_item, LongList set);
// Adds the keys of the icon's key text (its title, or for a key-press
// response its key expression's value) to the set.
void exhotkey_parse_keys(NodeId icon, LongList set);
// The icon's key text into out (at most EXHOTKEY_TEXT_MAX bytes and NUL).
void exhotkey_key_text(NodeId icon, char* out, int size);
// 1 when the set holds the key or the any-key value.
int exhotkey_set_has_key(uint32_t key, LongList set);
int exhotkey_is_hot_key(uint32_t key);
int exhotkey_icon_has_key(uint32_t key, NodeId icon);
// The interaction set is refilled from the interaction's responses; the
// perpetual set only grows.
void exhotkey_collect(NodeId interaction);
void exhotkey_clear();
// The key chain's step: 1 when a hot key's judging matched a response.
int exhotkey_handle_key(uint32_t key);
// The two sets (tests and the fuzz target); 0 before module init.
LongList exhotkey_interaction_set();
LongList exhotkey_perpetual_set();

int exhotkey_module_state(ModuleStateMessage* message);
