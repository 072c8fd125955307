// What the flow kernel asks of the subsystems around it: display sequence
// numbers, erasing, input, responses, sound and media sync, the Navigate
// support, tracking and piece jumps.  Each hook is optional; until its
// subsystem installs it the kernel gives the answer of a run that lacks
// that subsystem (no display to erase, no input queued, no pause, no
// sound playing, no calling piece).
#pragma once
#include <cstdint>

#include "store/nd.h"

struct KernelMouseEvent;

struct ExkServices {
    // Display sequence numbers: give the icon the next number (renumbering
    // first when needed), store the counter without counting up, count up.
    void (*seq_assign)(NodeId icon) = nullptr;
    void (*seq_store_counter)(NodeId icon) = nullptr;
    void (*seq_count_up)() = nullptr;
    // The icon's live display number (0 none).
    int (*seq_live_number)(NodeId icon) = nullptr;

    // Erasing: what the container's children displayed down to a level;
    // a finished child noted in its parent's bookkeeping; reset at a new run.
    void (*erase_children)(NodeId container, int level) = nullptr;
    void (*erase_note_child)(NodeId parent, NodeId child) = nullptr;
    void (*erase_reset)() = nullptr;
    // The entry pane's first display recorded in the Framework's erase list.
    void (*note_entry_pane)(NodeId framework) = nullptr;
    // Settles the displays of a returned call.
    void (*after_call)(NodeId icon) = nullptr;

    // Input (subsystem 6).
    int (*input_queue_empty)() = nullptr;          // default: empty
    int (*input_handle_next)() = nullptr;          // 1 when an event was handled
    int (*create_input_queue)() = nullptr;         // 0 on failure
    int (*pause_applies)(NodeId icon) = nullptr;   // default: no pause
    void (*create_wait_button)(NodeId icon) = nullptr;
    int (*wait_button_exists)(NodeId icon) = nullptr;
    void (*erase_wait_button)(NodeId icon) = nullptr;
    void (*update_buttons)() = nullptr;
    // Perpetual responses within an icon are deactivated.
    void (*deactivate_within)(NodeId icon) = nullptr;
    // The Interaction's judging state is reset (entered again on a jump path).
    void (*reset_judging)(NodeId interaction) = nullptr;
    // The current child of an Interaction (runtime records) and its setter.
    NodeId (*get_current_child)(NodeId interaction) = nullptr;
    void (*set_current_child)(NodeId interaction, NodeId child) = nullptr;
    void (*note_called_child)(NodeId parent, NodeId child) = nullptr;

    // Plug-ins and presentation.
    void (*vea_idle)() = nullptr;
    void (*display_idle)() = nullptr;
    int (*display_dirty)() = nullptr;
    void (*flush_display)() = nullptr;
    int (*has_presentation)() = nullptr;           // default: yes
    int (*plugin_event_pending)() = nullptr;
    void (*plugin_take_events)() = nullptr;
    int (*plugin_timer_count)() = nullptr;
    uint32_t (*plugin_timer_due_in)() = nullptr;   // ms until the next plug-in timer

    // Sound and media sync.
    int (*sound_playing)() = nullptr;
    void (*sound_queue)(NodeId icon) = nullptr;
    void (*sync_icon_finished)(int type, NodeId icon) = nullptr;
    void (*sync_reset)() = nullptr;

    // The Navigate support hears of a Framework page reached by a jump.
    void (*page_reached)(NodeId page, int goto_flags) = nullptr;

    // Piece jumps and tracking at the end of a run.
    int (*return_to_caller)(int restart) = nullptr;   // 1 when it took the run back
    void (*save_resume_file)() = nullptr;
    void (*final_tracking_report)() = nullptr;

    // Event triggers: fire now, mark for the next pass, the pass, and
    // whether a pass is waiting.
    void (*trigger_fire)(int code, uint32_t argument) = nullptr;
    void (*trigger_mark)(int code, uint32_t argument) = nullptr;
    void (*trigger_pass)() = nullptr;
    int (*trigger_pending)() = nullptr;
    // The events some trigger listens to (bit n: event n).
    uint32_t (*trigger_mask)() = nullptr;
    // Erases every display whose sequence number lies in [from, to] and
    // records the range as erased; the display counter.
    void (*erase_range)(int from, int to) = nullptr;
    int (*seq_counter)() = nullptr;

    // click tracking: clocks, time-out and response cursors.
    // The idle loop starts the inactivity time-out when it is set and not
    // running (the hook checks the run and the window itself).
    void (*timeout_idle)() = nullptr;
    // A Decision's countdown clock: the limit in ms, shown or hidden.
    void (*start_clock)(NodeId icon, int32_t limit_ms, int show) = nullptr;
    // A returned call whose response refreshes the response cursors at the
    // mouse (its erase then stays pending), and that refresh.
    int (*response_cursor_enter)(NodeId icon) = nullptr;
    void (*refresh_response_cursors)() = nullptr;

    // keys and menus: the input queue is emptied when the kernel resets
    // to the root.
    void (*flush_input_queue)() = nullptr;
    // An Erase icon that lists an interaction's pull-down menu takes the
    // menu off the bar (default: no menu bar, nothing to take).
    void (*remove_interaction_menu)(NodeId interaction) = nullptr;
    // 1 while the queued input waits for the flow (its head could not be
    // taken, or input may not be handled now): the idle pump may then
    // report idle until a message or a timer comes.
    int (*input_blocked)() = nullptr;
};

// Installs the hooks that are set in `services` (null ones keep the
// current hook); null clears every hook.
void exk_set_services(const ExkServices* services);
const ExkServices* exk_services();
// A presentation window: the presentation layer's answer once it has one,
// else the main window.
int exk_has_presentation();
