// What the external-event module's files share (see eevt.h).
#pragma once
#include <cstdint>
#include <string>

#include "interact/eevt.h"
#include "shell/hash.h"

// Keys of an event value.
constexpr const char* EEVT_KEY_SENDER = "__Sender";
constexpr const char* EEVT_KEY_PLUX_NAME = "__SenderPluxName";
constexpr const char* EEVT_KEY_ICON = "__SenderIconId";
constexpr const char* EEVT_KEY_NAME = "__EventName";
constexpr const char* EEVT_KEY_COUNT = "__NumArgs";
constexpr const char* EEVT_KEY_REFCON = "__ReplyRefcon";
constexpr const char* EEVT_PLUX_PREFIX = "Plux ";
constexpr const char* EEVT_ICON_PREFIX = "Icon ";

// ---- symbols and event fields (eevt.cpp) -------------------------------------
uint32_t eevt_symbol(const char* name);   // 0 for an empty name or no dictionary
std::string eevt_symbol_text(uint32_t symbol);
// A property of an event: 1 when present (out owned by the caller).
int eevt_get_field(const ScriptValue* event, const char* key, ScriptValue* out);
int32_t eevt_field_int(const ScriptValue* event, const char* key, int* present);
std::string eevt_field_text(const ScriptValue* event, const char* key, int* present);
// Case-insensitive equality of two names.
bool eevt_same_name(const std::string& a, const std::string& b);

// ---- the sender handles (eevthdl.cpp) ----------------------------------------
// A handle of a sender reference taken over by an event (0 when the table
// cannot grow: the reference is then released).
int32_t eevthdl_add(EevtSender* sender);
// The sender of a live handle, else null.
EevtSender* eevthdl_find(int32_t handle);
// Releases the reference and makes the handle stale.
void eevthdl_drop(int32_t handle);
void eevthdl_drop_all();
int32_t eevthdl_live_count();

// ---- the lookup caches (eevtsub.cpp) -----------------------------------------
struct EevtCache {
    HashSymtab table;
    bool made = false;
};
void eevt_cache_create(EevtCache* cache);
void eevt_cache_destroy(EevtCache* cache);
int eevt_cache_find(const EevtCache* cache, const uint32_t key[4], uint32_t* value);
void eevt_cache_add(EevtCache* cache, const uint32_t key[4], uint32_t value);
// Keeps only the entries whose word `word` differs from `value`.
void eevt_cache_drop(EevtCache* cache, int word, uint32_t value);
// The 16-byte key's hash.
uint32_t eevt_cache_hash(const uint8_t key[16]);
EevtCache* eevt_arg_cache();
EevtCache* eevt_sub_cache();

// Whether the response subscribes: to the sender by name (name not empty)
// or by icon, and to the event (an empty event name: to any of its events).
int eevt_subscribes(NodeId response, const std::string& sender_name, NodeId sender_icon,
                    const std::string& event_name);
// Adds (on) or removes the subscription in the response's attribute.
void eevt_change_subscription(NodeId response, const std::string& sender_name, NodeId sender_icon,
                              const std::string& event_name, int on);

// ---- senders and their tables (eevtcat.cpp) ----------------------------------
// The declared name of argument `index` of an event, "" when none.
std::string eevt_arg_name(EevtSender* sender, NodeId sender_icon, const std::string& sender_name,
                          const std::string& event_name, int32_t index);
// The sender's name text as "__SenderPluxName" holds it.
std::string eevt_sender_plux_name(EevtSender* sender);
// Forgets the counted and created Plux senders.
void eevt_forget_senders();
