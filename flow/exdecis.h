// The Decision icon: one child path per pass, passes repeated by the
// icon's repeat kind, the path chosen in order, at random (with or
// without repetition) or by an expression.  Each path keeps, in its entry
// of the per-icon flag block, a not-yet-taken bit and a visit count.
#pragma once
#include <cstdint>

#include "store/nd.h"

struct KernelMessage;

// Settings of a Decision icon (packed property keys).
constexpr uint32_t EXDECIS_PROP_REPEAT = 0x20005E0;      // repeat kind
constexpr uint32_t EXDECIS_PROP_BRANCH = 0x2000318;      // branching kind
constexpr uint32_t EXDECIS_PROP_RESET = 0x2000102;       // mark every path untaken on entry
constexpr uint32_t EXDECIS_PROP_SHOW_CLOCK = 0x2000204;  // show the time limit's countdown
// Its expressions (attribute tags).
constexpr uint16_t EXDECIS_EXPR_PASSES = 1002;   // repeat kind 3: number of passes
constexpr uint16_t EXDECIS_EXPR_UNTIL = 1003;    // repeat kind 5: stop when true
constexpr uint16_t EXDECIS_EXPR_PATH = 1004;     // branching kind 3: the path's number
constexpr uint16_t EXDECIS_EXPR_TIME = 1005;     // time limit in seconds

enum ExdecisRepeat : int {
    EXDECIS_ONE_PASS = 0, EXDECIS_UNTIL_ALL_TAKEN = 2, EXDECIS_FIXED_PASSES = 3,
    EXDECIS_UNTIL_CLICK = 4, EXDECIS_UNTIL_TRUE = 5,
};
enum ExdecisBranch : int {
    EXDECIS_SEQUENTIAL = 0, EXDECIS_RANDOM_UNTAKEN = 1, EXDECIS_RANDOM_ANY = 2, EXDECIS_CALCULATED = 3,
};

// The not-yet-taken bit of a path's flag word; its visit count is the
// low byte of the second word.
constexpr uint16_t EXDECIS_UNTAKEN = 0x1000;

void exdecis_mark_all_untaken(NodeId icon);
// Clears every child's visit count (also used by the Framework, Movie and
// Sound executors).
void exdecis_clear_visit_counts(NodeId icon);
// A child's visit count, and one more visit (wrapping at 256).
int exdecis_visit_count(NodeId child);
void exdecis_count_visit(NodeId child);

int exdecis_count_untaken(NodeId icon);
NodeId exdecis_nth_untaken(int n, NodeId icon);
NodeId exdecis_nth_child(int n, NodeId icon);
// 1 when every child has been visited since the icon was entered.
int exdecis_all_taken(NodeId icon);
// The next path by the icon's branching kind, or 0.
NodeId exdecis_choose_path(NodeId icon);
// low + r mod (high - low + 1), r from the run's generator; low when the
// range is empty.
int exdecis_random(int low, int high);
// 1 when the icon's content object (through its library link) exists in
// the store with a non-zero size.
int exdecis_has_content(NodeId icon);

// 1 when no further pass is due, by the repeat kind.
int exdecis_repeat_finished(NodeId icon);
// Reads the time limit (expression 1005, seconds) and, when it is not 0,
// starts the icon's countdown clock through the kernel's clock hook (the
// clock belongs to the interaction layer).  Answers the limit in ms.
int32_t exdecis_start_time_limit(NodeId icon);
// The time limit is up: the Decision is left through a jump to itself.
void exdecis_time_expired(NodeId icon);
// The Decision being left because its time limit expired, 0 when none.
NodeId exdecis_leaving_on_time();

// The executor (kernel slot 5).
int exdecis_handler(KernelMessage* message);
