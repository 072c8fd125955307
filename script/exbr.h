// Per-icon runtime records: the facts a container or response icon keeps
// across passes through it (how often it ran, the child taken last, its
// response status, two stopwatches, the object its response matched and
// its erase bookkeeping).  One 46-byte record per icon, created on the
// first write and kept for the whole run; the records are module 8 of the
// module-state table and live in two records of the user record file (the
// table, and a tagged list of the containers' erase lists).
//
// Every access goes through one current record held outside the table;
// an access for another icon writes it back first.  Readers never create
// a record (the child count excepted) and answer 0 for an icon without
// one, except the pass flag, which reads 1.
#pragma once
#include <cstdint>

#include "shell/clk.h"
#include "shell/keyset.h"
#include "store/exmsg.h"
#include "store/nd.h"

constexpr int EXBR_RECORD_SIZE = 46;
constexpr int EXBR_MAX_RECORDS = 65535 / EXBR_RECORD_SIZE;   // 1424: the table stays one block
constexpr int EXBR_STATE_SIZE = 56;

// Bits of the record's flag word.
constexpr uint16_t EXBR_FLAG_CALL = 0x0001;          // a call with return runs inside the container
constexpr uint16_t EXBR_FLAG_FORCE_CAPS = 0x0002;
constexpr uint16_t EXBR_FLAG_PASS = 0x0004;
constexpr uint16_t EXBR_FLAG_TIME_EXPIRED = 0x0008;
constexpr uint16_t EXBR_STATUS_MASK = 0x0030;        // response status, 2 bits
constexpr uint16_t EXBR_ERASE_MASK = 0xFF00;         // erase-mode mask, 8 bits

// Module start: joins the module-state table and adds the owner of the
// system variables kept in the records.  0, or an error.
int exbr_register();
int exbr_state(ModuleStateMessage* message);

int16_t exbr_get_counter(NodeId icon);
void exbr_set_counter(NodeId icon, int16_t value);
// The new value, or 0 when no record can be made.
int16_t exbr_add_counter(NodeId icon, int16_t delta);

// Creates the record when missing, counting the icon's children then.
uint16_t exbr_get_child_count(NodeId icon);

NodeId exbr_get_current_child(NodeId icon);
void exbr_set_current_child(NodeId icon, NodeId child);

int exbr_get_response_status(NodeId icon);
void exbr_set_response_status(NodeId icon, int status);
int exbr_get_erase_mask(NodeId icon);
void exbr_set_erase_mask(NodeId icon, int mask);
int exbr_get_call_flag(NodeId icon);
void exbr_set_call_flag(NodeId icon, int on);
int exbr_get_force_caps(NodeId icon);
// The bit as it is afterwards (0 when no record can be made).
int exbr_set_force_caps(NodeId icon, int on);
int exbr_get_pass_flag(NodeId icon);
void exbr_set_pass_flag(NodeId icon, int on);
int exbr_get_time_expired(NodeId icon);
void exbr_set_time_expired(NodeId icon, int on);

// Milliseconds on the entry stopwatch; clk_control on it.
uint32_t exbr_get_time_in_icon(NodeId icon);
void exbr_control_entry_clock(NodeId icon, int operation);

int32_t exbr_get_response_time(NodeId icon);
void exbr_reset_response_time(NodeId icon);
void exbr_capture_response_time(NodeId icon);

void exbr_set_matched_object(NodeId icon, NodeId object);
NodeId exbr_get_matched_object(NodeId icon);

// The erase list stays the record's: callers read it, never free it.
KeySet exbr_get_erase_list(NodeId icon);
// The record takes `list` (0 for none) and frees a different previous
// one.  Answers 1 when taken; 0 when no record can be made, and the
// caller keeps the list.
int exbr_set_erase_list(NodeId icon, KeySet list);

// Records in the table (the current one included).
int exbr_record_count();
