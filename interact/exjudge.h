// Judging: which response a learner action answers.  Every source of
// actions (clicks and drops, push buttons, menu items, keys, events, the
// entry field, the response cursors) fills a JudgeRecord and asks for the
// matching response, which the caller then takes (exques.h).
#pragma once
#include <cstdint>

#include "flow/exobj.h"
#include "shell/keyset.h"
#include "store/exmsg.h"
#include "store/nd.h"

// Action kinds.
enum : int32_t {
    JUDGE_TEXT = 2, JUDGE_CLICK = 3, JUDGE_DROP = 4, JUDGE_MENU = 5, JUDGE_KEY = 6, JUDGE_BUTTON = 7,
    JUDGE_TRIES = 10, JUDGE_EVENT = 12,
};

// One learner action (52 bytes when stored; the entry text is lent to a
// judging pass only and is never part of the record).
struct JudgeRecord {
    int32_t kind = 0;
    NodeId response = 0;             // kinds 5, 7: the chosen response
    int32_t x = 0, y = 0;            // kind 3: the click
    int32_t double_click = 0;        // kind 3
    int32_t key = 0;                 // kind 6
    int32_t drop_x = 0, drop_y = 0;  // kind 4: the dropped object's centre
    NodeId object = 0;               // kinds 3, 4: the object clicked or dropped
    int16_t sub = 0;
    int32_t event = 0;               // kind 12
    // Kinds 2 and 6: the interaction's entry text, lent for one judging
    // pass; never stored (a stored record holds 0 there).
    const char* text = nullptr;
};

// The answer of a judging pass: the matched response, and that response
// again when it shows the pressed look (taken on release).
struct JudgeMatch {
    NodeId response = 0;
    NodeId pressed = 0;
};

// 1 when a response matched (*out filled), else 0 (*out cleared).
int exjudge_judge_action(const JudgeRecord* record, JudgeMatch* out);
// 1 when one of the interaction's own responses matched.
int exjudge_judge_in_interaction(NodeId interaction, const JudgeRecord* record, JudgeMatch* out);
// The first response after `response` that matches the interaction's
// stored record; 0 when none or nothing is stored.
NodeId exjudge_continue(NodeId interaction, NodeId response);
// The first tries-limit response after the interaction's current child
// whose limit is reached; 0 when none.
NodeId exjudge_check_tries_limit(NodeId interaction);
// The entry field's Enter: 1 when the typed entry matched and was taken.
int exjudge_judge_entry();
// Deletes the interaction's stored record / its matched-words store.
void exjudge_forget(NodeId interaction);
void exjudge_forget_words(NodeId interaction);
// The response's active-if condition (default true).
int exjudge_response_active(NodeId response);
// The first object of a hot-object response's list that is hit at the
// point; (0, 0) when none.
ExobjKey exjudge_hit_hot_object(NodeId response, int x, int y);
void exjudge_clear_record(JudgeRecord* record);

// An incremental text-entry response's matched words: stored as a copy
// (an empty or null set deletes them), fetched as a new set the caller
// frees (0 when none is kept).
void exjudge_store_words(NodeId response, KeySet words);
KeySet exjudge_load_words(NodeId response);

// A record as stored: 52 bytes, little-endian.  The entry text and the
// event are handles of this process and are written as 0.
constexpr int JUDGE_RECORD_SIZE = 52;
void exjudge_write_record(const JudgeRecord* record, uint8_t out[JUDGE_RECORD_SIZE]);
void exjudge_read_record(const uint8_t in[JUDGE_RECORD_SIZE], JudgeRecord* record);

// Where judging, check marks and the response variables find the
// perpetual list and the responses' areas: the responses module's own
// (exans.h), unless a test sets others in their place.  Installs the
// fields that are set; null restores both.
struct ExjudgeSources {
    void (*for_each_perpetual)(int (*fn)(int icon_number, void* data), void* data) = nullptr;
    int (*response_rect)(NodeId response, pf::RECT* out) = nullptr;
};
void exjudge_set_sources(const ExjudgeSources* sources);
void exjudge_for_each_perpetual(int (*fn)(int icon_number, void* data), void* data);
int exjudge_response_rect(NodeId response, pf::RECT* out);

// Module 6: the judge store (the records kept for continued judging and
// the matched-word sets) in one user record.
constexpr int EXJUDGE_STATE_SIZE = 6;
int exjudge_state(ModuleStateMessage* message);
// Joins the module-state table and fills the entry field's judging hook.
// 0, or an error.
int exjudge_register();
void exjudge_unregister();
