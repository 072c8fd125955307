// The flow kernel: walks the running piece's flowline one small step at a
// time.  It keeps one current icon and a kernel state; each step sends a
// KernelMessage to the executor of the icon's type (a table by IconKind)
// and moves on.  Executors change the kernel only through the functions
// below: they set the waiting state, choose children, jump and call, and
// post deferred requests that run at the end of the current step.
//
// The kernel is module 1 of the module-state table; the deferred jump
// operations (flow/exq.h) are module 20.
#pragma once
#include <cstdint>

#include "script/ev.h"
#include "store/exmsg.h"
#include "store/nd.h"

// ---- kernel messages ------------------------------------------------------------------------

enum KernelCode : int32_t {
    EXK_ENTER = 0,          // an icon is entered: start its work
    EXK_LEAVE = 1,          // a container, Movie or Sound is left
    EXK_NEXT = 2,           // a child finished, or the container was just entered
    EXK_CHILD_CHOSEN = 3,   // argument: the chosen child; go-to flags set
    EXK_REENTER = 5,        // a container on a jump path is re-entered
    EXK_PATH_LEAVE = 6,     // an icon on a jump path is left
    EXK_MOUSE = 7,          // a mouse event for the waiting icon
    EXK_KEY = 8,            // a key for the waiting (or stopped) icon
    EXK_PAUSE = 9,          // the waiting or paused icon is interrupted by a call
    EXK_RESUME = 10,        // the call has returned to it
    EXK_START = 11,         // a container was entered; a Decision keeps waiting
    EXK_BRANCH_DONE = 12,   // argument: the finished child; answer 3 stops the flow
    EXK_PANE_DONE = 13,     // the last icon of a pane finished: 1 stay, 2 run queue, 3 stop
    EXK_SCOPE_LEAVE = 14,   // left on the way of a call or jump
    EXK_SCOPE_ENTER = 15,   // entered on the way of a call or jump
};
constexpr int EXK_CODE_COUNT = 16;

// The mouse event of code 7, as the input layer gives it.
struct KernelMouseEvent {
    int32_t kind = 0;       // x or the event kind
    int32_t a = 0;
    int32_t b = 0;
    int16_t c = 0;
};

// The message to an icon type's executor (built by the sender for one call).
struct KernelMessage {
    int32_t code = 0;
    int32_t icon = 0;           // the icon the message is about
    int32_t argument = 0;       // the chosen or finished child (codes 3, 12, 13)
    KernelMouseEvent mouse;     // code 7
    int32_t key = 0;            // code 8
    int16_t goto_flags = 0;     // code 3: bit 0 navigation, bit 1 called, bit 2 erase first
};

// Go-to flags of jumps and exk_enter_child (the KernelMessage bits differ).
constexpr int EXK_GOTO_ERASE = 1;
constexpr int EXK_GOTO_CALL = 2;
constexpr int EXK_GOTO_NAVIGATE = 4;
int16_t exk_message_goto_flags(int goto_flags);

// An executor answers an integer (0 when it has nothing to say).
using IconKindHandler = int (*)(KernelMessage* message);
constexpr int EXK_KIND_COUNT = 16;   // IconKind 1..15

// Installs (or with null removes) the executor of an icon type; Map and
// Knowledge Object have exk_map_handler from the start.  Returns the one
// it replaces.
IconKindHandler exk_set_executor(int kind, IconKindHandler handler);
IconKindHandler exk_get_executor(int kind);
// Puts the table back as the kernel starts it (only the map handler).
void exk_reset_executors();
// Sends to the executor of the message's icon type; 0 when there is none.
int exk_send_to_icon(KernelMessage* message);
int exk_send_code(int code, NodeId icon, int argument);
int exk_map_handler(KernelMessage* message);

// ---- kernel states --------------------------------------------------------------------------

enum KernelState : int32_t {
    EXK_ST_ENTER = 0,        // enter the current icon
    EXK_ST_LEAVE = 1,        // leave the current icon
    EXK_ST_WAIT = 2,         // waiting in the current icon (set by executors)
    EXK_ST_DRAWING = 3,      // a script draws interactively
    EXK_ST_ENTERED = 4,      // entered, its work not started
    EXK_ST_PAUSED = 5,       // paused after the icon with a wait button
    EXK_ST_PAUSE_DONE = 6,   // the pause was released: leave the icon
    EXK_ST_ENDED = 7,        // the root was left
    EXK_ST_STOPPED = 8,      // a container answered 3
    EXK_ST_SYNC_WAIT = 9,    // SyncWait in progress
    EXK_ST_SOUND_WAIT = 10,  // a Sound waits for the previous sound
};

// ---- stepping -------------------------------------------------------------------------------

// One step: 1 when the kernel had nothing to do, 0 when it did work.
int exk_step();
// 1 exactly when the next exk_step would do work.
int exk_wants_step();
int exk_input_allowed();
int exk_flow_ended();
void exk_reset_to_root();

NodeId exk_get_current_icon();
int exk_get_current_type();
int exk_get_state();
void exk_set_state(int state);
NodeId exk_get_last_entered();
int exk_get_suspended();
void exk_set_suspended_flag(int on);

void exk_enter_child(NodeId container, NodeId child, int goto_flags);
int exk_end_wait(NodeId icon);
void exk_note_container(NodeId icon, int type);
void exk_stop();
void exk_begin_script_drawing();
int exk_end_script_drawing();
void exk_begin_sync_wait();
void exk_end_sync_wait();
void exk_begin_sound_wait();
int exk_end_sound_wait();

// Input for the waiting icon (state 2): the executor's answer, else 0.
int exk_send_input_to_icon(const KernelMouseEvent* mouse, int32_t key);
int exk_send_key_when_stopped(int32_t key);

void exk_pause_after(NodeId icon);
int exk_continue_from_pause(int force);

// ---- deferred requests ----------------------------------------------------------------------

enum KernelRequestType : int32_t {
    EXK_REQ_NONE = 0,
    EXK_REQ_GOTO = 1,       // go to (or call a perpetual response) the icon
    EXK_REQ_QUIT = 2,
    EXK_REQ_RESTART = 3,
    EXK_REQ_CALLBACK = 5,   // callback(data)
};
using KernelCallback = void (*)(int32_t data);
struct KernelRequest {
    int32_t type = 0;
    int32_t icon = 0;
    KernelCallback callback = nullptr;
    int32_t data = 0;
};
// Stores the request unless one is pending (then this one is dropped): 1 stored.
int exk_post_request(const KernelRequest* request);
int exk_request_pending();

// ---- remembered containers, navigation, decision interrupt ----------------------------------

NodeId exk_get_current_interaction();
NodeId exk_get_current_decision();
NodeId exk_get_current_framework();
int32_t exk_get_nav_from();
int32_t exk_get_nav_to();
int32_t exk_get_navigating();
void exk_set_navigation(int32_t from, int32_t to, int32_t navigating);
void exk_set_decision_interrupt(NodeId decision);
int exk_note_user_interrupt();
int exk_decision_interrupted();

// ---- calls, jumps, the call stack -----------------------------------------------------------

void exk_call_icon(NodeId icon, int as_call);
void exk_push_call(NodeId icon, NodeId parent);
int exk_return_from_call(NodeId icon);
// Settles the displays of a returned call: erased now or later (the
// pending erase), or noted in the innermost container's erase list.
void exk_after_call(NodeId icon);
// Erases the remembered icon's stretch of displays and forgets it.
void exk_run_pending_erase();
void exk_clear_pending_erase();
void exk_return_to_parent(NodeId icon);
void exk_jump_to_icon(NodeId target, int goto_flags);
void exk_exit_framework(NodeId framework);
void exk_call_page(NodeId page);
int exk_enter_entry_pane(NodeId framework);
void exk_send_scope_messages(NodeId from, NodeId to);
int exk_get_call_depth();
// Frame n (0 the top): the caller icon, *called the called icon; 0 when absent.
NodeId exk_get_frame(int n, NodeId* called);
NodeId exk_called_from(NodeId icon);
int exk_is_called(NodeId icon);
int exk_called_page_above(NodeId icon);
void exk_retarget_call(NodeId icon);
void exk_call_stack_text(ScriptValue* out);
// Runs the queued jump operations until one hands control to the flow.
void exk_run_queue();

// ---- the icon log, Resume, ResumeIcon, ExitIcon, CMI ----------------------------------------

int exk_get_icon_log_size();
void exk_set_icon_log_size(int n);
NodeId exk_get_logged_icon(int n);
int exk_get_resume();
void exk_set_resume(int value);
int exk_get_cmi_track_all();
void exk_set_cmi_track_all(int value);
NodeId exk_get_resume_icon();
int exk_set_resume_icon(NodeId icon);
NodeId exk_get_exit_icon();
int exk_set_exit_icon(NodeId icon);
void exk_run_resume_icon();
void exk_run_exit_icon();

// Module 1 of the module-state table; 92-byte state.
constexpr int EXK_STATE_SIZE = 92;
int exk_state(ModuleStateMessage* message);
// Registers modules 1 and 20, the kernel's system variables and the map executor.
void exk_register();

// ---- the step trace -------------------------------------------------------------------------

// A line per step, kernel message, queued operation and request, for
// comparing runs.  exk_trace_start_from_env opens the file that
// L6_STEP_TRACE names (nothing when unset); a line sink replaces the file.
using ExkTraceSink = void (*)(const char* line);
void exk_trace_start_from_env();
int exk_trace_open(const char* path);
void exk_trace_set_sink(ExkTraceSink sink);
void exk_trace_close();
// Adds a line of another module's (a snapshot written) to the trace.
void exk_trace_line(const char* line);
