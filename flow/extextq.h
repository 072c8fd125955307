// Text-entry fields: the field an Interaction with a text-entry response
// shows, in which the learner types.  The text is copied into the
// interaction's entry text as it changes; a terminating key (Enter unless
// the response names others) or a full field starts the judging.
//
// The field is the interaction's registry object of sub-index 2 (kind 5),
// a text object whose record goes on after the text member's fields:
//   98 u32 reserved (the edit record is the text object's, at 50)
//   102, 106 i32 scroll words (cleared on restore)
//   110 i32 marker flag: an 18-pixel marker area left of the field
//   114 i32 frame flag: an inset frame 1 pixel outside the field
//   118 i32 accepting flag: the field takes keys and clicks
//   122 u32 a copy of the text, held only while it is committed
//   126 u32 the terminating keys (a LongList)
//   130 i32 line height
//   134 u32 the interaction icon
#pragma once
#include <cstdint>

#include "flow/extext.h"
#include "script/ev.h"
#include "shell/key.h"
#include "shell/keyset.h"
#include "store/nd.h"

constexpr uint32_t EXTEXTQ_HANDLER_FIELD = 53;
constexpr int EXTEXTQ_KIND = 5;
constexpr uint16_t EXTEXTQ_RECORD_SIZE = 138;
constexpr int EXTEXTQ_OFF_SCROLL = 102, EXTEXTQ_OFF_MARKER = 110, EXTEXTQ_OFF_FRAME = 114, EXTEXTQ_OFF_ACCEPTING = 118,
              EXTEXTQ_OFF_COPY = 122, EXTEXTQ_OFF_KEYS = 126, EXTEXTQ_OFF_LINE_HEIGHT = 130,
              EXTEXTQ_OFF_ICON = 134;

// The interaction's options.
constexpr uint32_t EXTEXTQ_PROP_MARKER = 0x2070008;       // entry marker
constexpr uint32_t EXTEXTQ_PROP_JUDGE_FULL = 0x2070001;   // judge when the maximum length is reached
constexpr uint16_t EXTEXTQ_ATTR_RECT = 13;                // i16 left, top, right, bottom
constexpr uint16_t EXTEXTQ_ATTR_TEXT = 17;                // a stored text
constexpr uint16_t EXTEXTQ_EXPR_MAX_LENGTH = 1006;
constexpr uint16_t EXTEXTQ_EXPR_X = 1036, EXTEXTQ_EXPR_Y = 1037, EXTEXTQ_EXPR_WIDTH = 1038,
                   EXTEXTQ_EXPR_HEIGHT = 1039;
constexpr int32_t EXTEXTQ_NO_MAXIMUM = 32767;
constexpr uint32_t EXTEXTQ_ANY_KEY = 0x400000;
constexpr int EXTEXTQ_MARKER_WIDTH = 20;
constexpr int EXTEXTQ_MARKER_SYMBOL = 54;

// What the field asks of the interactions subsystem; each is optional
// until that subsystem installs it.
struct ExtextqHooks {
    // Fills the list with the response's terminating key values; without
    // a hook, or when it leaves the list empty, the field ends on Enter.
    void (*get_entry_keys)(NodeId interaction, LongList keys) = nullptr;
    // Judges the entry text of the waiting interaction now.
    void (*judge_entry)() = nullptr;
    // The input event queue: the next event without taking it, and taking it.
    int (*peek_event)(InputEvent* out) = nullptr;
    int (*pop_event)(InputEvent* out) = nullptr;
};
// Installs the hooks that are set (null ones keep theirs); null clears all.
void extextq_set_hooks(const ExtextqHooks* hooks);
// 1 when the key list holds the key or the any-key value: the rule of the
// field's ending keys and of the responses' hot keys.
int extextq_keys_have(uint32_t key, LongList keys);

// The field rectangle of an interaction: attribute 13 (150, 150, 320,
// 168 when missing) under the expressions 1036-1039; at least 5 wide.
void extextq_field_rect(NodeId interaction, pf::RECT* out);

int extextq_create_field(NodeId interaction);
// 1, or 0 without a field.
int extextq_activate_field(NodeId interaction, int keep_text, int take_focus);
void extextq_deactivate_field(NodeId interaction);
void extextq_set_field_state(NodeId interaction, int active);
void extextq_set_field_active(NodeId interaction, int flag);
void extextq_show_marker(NodeId interaction, int flag);
void extextq_set_field_text(uint8_t* field, const char* text);
// Stores the field's text as the interaction's entry text: 1 when the
// text is not empty.
int extextq_commit_entry(NodeId interaction);

// The field kind's handler.
int32_t extextq_proc(uint8_t* record, int code, DisplayMessage* msg);

// System functions TextCopy, TextCut and TextPaste on the field of the
// kernel's current interaction.
int32_t extextq_sf_copy(int argc, ScriptValue* argv);
int32_t extextq_sf_cut(int argc, ScriptValue* argv);
int32_t extextq_sf_paste(int argc, ScriptValue* argv);

// The handler, kind 5, the three system functions and the pointer hider.
void extextq_register();
void extextq_unregister();
