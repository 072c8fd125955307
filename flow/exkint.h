// Inside the flow kernel: the kernel variables shared by its source files
// (messages and requests, stepping, calls and jumps, the saved state) and
// the helpers they call each other through.
#pragma once
#include <cstdint>

#include "flow/exk.h"
#include "flow/exksvc.h"
#include "shell/mem.h"

// The error reported for a current icon the piece does not hold (a damaged piece).
constexpr int EXK_ERR_MISSING_ICON = 5000;

struct KernelVars {
    int32_t reserved = 0;
    NodeId current = 0;
    int16_t type = 0;
    int32_t state = EXK_ST_ENTER;
    NodeId last_entered = 0;
    int16_t depth = 0;
    MemHandle frames = 0;          // the call-frame list, frames keyed by depth
    uint16_t frames_record = 0;
    uint32_t frames_checked = 0;   // see exrec_held_block
    NodeId decision = 0, interaction = 0, framework = 0;
    KernelRequest request;
    int32_t suspended = 0;
    int32_t nav_from = 0, nav_to = 0, navigating = 0;
    NodeId interrupt_decision = 0;
    int32_t interrupt_flag = 0;
    int32_t resume = 0;
    uint16_t resume_icon = 0, exit_icon = 0;
    int32_t cmi_track = 0;
    int16_t log_size = 0, log_pos = 0;
    int32_t log_wrapped = 0;
    MemHandle log_block = 0;       // 101 icon ids
    uint16_t log_record = 0;
    uint32_t log_checked = 0;      // see exrec_held_block
};
extern KernelVars exk_vars_data;
inline KernelVars& exk_vars() { return exk_vars_data; }

constexpr int EXK_FRAME_SIZE = 36;
constexpr int EXK_LOG_SLOTS = 101;
constexpr int EXK_LOG_BYTES = 404;
constexpr int EXK_LOG_MAX = 100;
constexpr int EXK_OP_SIZE = 18;

// Icon properties the kernel reads.
constexpr uint32_t EXK_PROP_RESPONSE = 0x1000430;      // response kind (3: perpetual)
constexpr uint32_t EXK_PROP_RESUME = 0x2000308;        // the root resumes its run
constexpr uint32_t EXK_PROP_SOUND_WAIT = 0x2020308;    // a Sound waits for the previous one
constexpr uint32_t EXK_PROP_CMI_TRACK = 0x20A0102;     // the root tracks every interaction
constexpr uint32_t EXK_PROP_PAUSE = 4;                 // derived: pause after the icon
constexpr uint32_t EXK_PROP_WAIT_BUTTON = 0x2080780;   // an Interaction shows a wait button
constexpr uint16_t EXK_FLAG_LEFT = 0x200;              // flag word: left at least once

// Trigger events the kernel raises.
constexpr int EXK_EV_LEAVE = 2;
constexpr int EXK_EV_INTERACTION = 12;
constexpr int EXK_EV_DECISION = 14;
constexpr int EXK_EV_WATCHED = 16;
constexpr int EXK_EV_FUNCTION = 17;
constexpr int EXK_EV_FRAMEWORK = 18;
constexpr int EXK_EV_JUMP_PATH = 19;
constexpr int EXK_EV_NAVIGATE = 23;
// System functions whose value follows the icon log.
constexpr uint32_t EXK_FN_ICON_LOG_A = 31115;
constexpr uint32_t EXK_FN_ICON_LOG_B = 31133;

// ---- services with the answers of a run that lacks them (exksvc.cpp) ----
extern ExkServices exk_svc_table;
inline const ExkServices& exk_svc() { return exk_svc_table; }
void exk_trig_fire(int code, uint32_t argument);
void exk_trig_mark(int code, uint32_t argument);
void exk_trig_pass();
int exk_trig_pending();
void exk_seq_assign(NodeId icon);
void exk_erase_children(NodeId container, int level);
int exk_input_queue_empty();

// ---- messages (exk.cpp) ----
int exk_send(int code, NodeId icon, int argument, int goto_flags);
// Fires event 16 for an icon that some trigger watches.
void exk_fire_watched(NodeId icon);
void exk_mark_watched(NodeId icon);
void exk_make_current(NodeId icon, int state);
int exk_run_request();
int exk_is_root(NodeId icon);
int exk_type_of(NodeId icon);
int exk_is_container_type(int type);
void exk_clear_run_vars();

// ---- the call-frame list and the queue (exkcall.cpp) ----
struct KernelFrame {
    NodeId current = 0;
    int16_t type = 0;
    int32_t state = 0;
    int16_t depth = 0;
    NodeId decision = 0, interaction = 0, framework = 0;
    NodeId parent_interaction = 0;
    NodeId parent_child = 0;
    NodeId called = 0;
};
void exk_frame_write(uint8_t* out, const KernelFrame& f);
KernelFrame exk_frame_read(const uint8_t* in);
int exk_frame_get(int depth, KernelFrame* out);
int exk_frame_put(int depth, const KernelFrame& f);
void exk_frame_delete(int depth);
int exk_frames_valid(int depth);

// ---- the icon log and the state (exkstate.cpp) ----
void exk_log_icon(NodeId icon);
void exk_log_free();
// The call-frame list, or 0 once the store no longer holds it as its
// record's block; the frames are then forgotten (see exkstate.cpp).
MemHandle exk_held_frames();

// ---- the step trace (exktrace.cpp) ----
extern bool exk_tracing;
inline int exk_trace_on() { return exk_tracing; }
void exk_trace_step();
void exk_trace_message(const KernelMessage* m, int answer);
void exk_trace_note(const char* what, NodeId icon, int value);

int exk_pause_applies(NodeId icon);
