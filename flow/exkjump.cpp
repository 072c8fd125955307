// Calls and jumps.  A jump is planned as a list of small operations in the
// deferred-operation queue and then carried out; an operation may hand
// control back to the flow (to run a Framework pane), and the rest of the
// plan runs when the pane's Framework asks for it.  A call pushes a frame
// with the kernel's position and comes back to it.
#include <cstring>

#include "flow/exkint.h"
#include "flow/exq.h"
#include "script/exstate.h"

namespace {

KernelVars& V() { return exk_vars(); }

// Parent links come from the piece; a damaged tree must not loop forever.
constexpr int CLIMB_LIMIT = 0x10000;

// These numbers are what a queue entry stores, and run_op skips a number it has no case for.
enum Op : int32_t {
    OP_ENTER_ON_PATH = 1, OP_LEAVE_ON_PATH = 2, OP_RUN_PANE = 3, OP_NUMBER = 4, OP_DEACTIVATE = 5,
    OP_NAVIGATION = 6, OP_DROP_FRAME = 7, OP_REPLACE_CALL = 8, OP_ERASE = 9, OP_TARGET = 10,
    OP_CURRENT_THEN_CALL = 11, OP_RETURN = 12, OP_LEAVE = 13,
};

// One queue entry, unpacked. The fields change meaning with the operation: OP_NAVIGATION carries
// its from and to icons in icon and second and the navigating value in flags, while OP_ERASE
// carries the erase mode in flags.
struct KernelOp {
    int32_t op = 0;
    NodeId icon = 0;
    int32_t value = 0;   // state or ancestor
    NodeId second = 0;
    int16_t flags = 0;
};

// Packs an operation at the byte offsets pop reads, so the two must change together. Only the low
// 16 bits of flags survive, and pop sign-extends them.
void push(int32_t op, NodeId icon, int32_t value = 0, NodeId second = 0, int flags = 0) {
    uint8_t e[EXK_OP_SIZE];
    mem_put_u32(e, static_cast<uint32_t>(op));
    mem_put_u32(e + 4, icon);
    mem_put_u32(e + 8, static_cast<uint32_t>(value));
    mem_put_u32(e + 12, second);
    mem_put_u16(e + 16, static_cast<uint16_t>(flags));
    exq_push(e);
}

bool pop(KernelOp* o) {
    uint8_t e[EXK_OP_SIZE];
    // The buffer holds exactly EXK_OP_SIZE bytes, so a queue configured for another entry size is
    // treated as empty.
    if (exq_entry_size() != EXK_OP_SIZE || !exq_pop(e)) return false;
    o->op = static_cast<int32_t>(mem_get_u32(e));
    o->icon = mem_get_u32(e + 4);
    o->value = static_cast<int32_t>(mem_get_u32(e + 8));
    o->second = mem_get_u32(e + 12);
    o->flags = static_cast<int16_t>(mem_get_u16(e + 16));
    return true;
}

bool is_fw(NodeId icon) { return icon && exk_type_of(icon) == ICON_FRAMEWORK; }
bool valid(NodeId icon) { return icon && nd_is_valid(icon); }

// Plans a run of one framework pane. OP_RUN_PANE stops the queue, so the first navigation entry is
// in force while the pane runs, and the last one puts the values back when the queue goes on.
// Those values are read now, at planning time, not when the entry runs.
void queue_pane(int kind, NodeId framework, NodeId from, NodeId to, int navigating) {
    NodeId first = nd_get_branch_first(framework, kind);
    // An empty pane queues nothing, so the navigation values stay untouched too.
    if (!first) return;
    push(OP_NAVIGATION, from, 0, to, navigating);
    push(OP_RUN_PANE, framework, 0, first);
    push(OP_NAVIGATION, static_cast<NodeId>(V().nav_from), 0, static_cast<NodeId>(V().nav_to), V().navigating);
}

// Tells whether a jump from a called icon to target can keep the call frame and only swap its
// called icon. Under an interaction, bits 13 and 14 of the target's flags must both be set: 0x6000
// gives 3 and passes, 0x2000 gives 1 and fails. Under a framework both icons must be in list 2.
int may_replace_call(NodeId target, NodeId called, NodeId parent) {
    int pt = exk_type_of(parent);
    if (pt == ICON_INTERACTION) return ((exdata_get_flags(target) >> 13) & 3) == 3;
    if (pt == ICON_FRAMEWORK) return nd_list_contains(parent, 2, target) && nd_list_contains(parent, 2, called);
    return 0;
}

// Where the climb ended: the icon that already contains the target or, for an exit, the child
// directly below the stop icon. A climb that finds neither leaves ancestor 0. Only the stop case
// sets called.
struct ClimbResult {
    NodeId ancestor = 0;
    int called = 0;
};

// Queues the leave operations from `from` up toward the target's branch
// (or the stop icon), crossing call-frame boundaries.
ClimbResult climb(NodeId from, NodeId target, NodeId stop, int flags) {
    ClimbResult out;
    NodeId tp = target ? nd_get_parent(target) : 0;
    // A local frame number: the climb reads down the call frames without removing them. The real
    // depth changes only when OP_DROP_FRAME runs.
    int frame = V().depth;
    KernelFrame top;
    NodeId caller = 0, called = 0;
    if (exk_frame_get(frame, &top)) caller = top.current, called = top.called;
    // l is the icon being left, r its parent, and p the child the climb came up from.
    NodeId l = from, r = nd_get_parent(from), p = 0;
    // Both loops advance the same guard, so the limit covers the whole climb and not each frame's
    // part.
    for (int guard = 0; guard < CLIMB_LIMIT; ++guard) {
        bool boundary = false;
        while (l && ++guard < CLIMB_LIMIT) {
            if (is_fw(l) && p && nd_list_contains(l, 3, p) && exk_svc().note_entry_pane)
                exk_svc().note_entry_pane(l);
            // The target itself does not count as its own ancestor. A jump from inside the target,
            // or to the icon last entered, therefore leaves the target as well and enters it again
            // from its parent.
            if (target && l != target && nd_is_within(target, l)) {
                out.ancestor = l;
                return out;
            }
            // The exit pane is queued ahead of the framework's own leave operation. It is skipped
            // when the climb came up out of list 4, since that pane is then the one being left.
            if (is_fw(l) && (!p || !nd_list_contains(l, 4, p))) queue_pane(4, l, p, 0, 1);
            push(OP_LEAVE_ON_PATH, l, 0, target, flags);
            if (stop && stop == r) {
                out.called = l == called;
                out.ancestor = l;
                return out;
            }
            // The called icon is the top of what this frame covers. Control came here from the
            // caller, not from the icon's parent, so the climb must go on at the caller.
            if (l == called) {
                boundary = true;
                break;
            }
            p = l;
            l = r;
            r = nd_get_parent(r);
        }
        // The climb passed the root or used up the guard. With ancestor 0, enter_path goes up from
        // the target as far as parents lead.
        if (!boundary) return out;
        // The frame can be reused: the climb stops here, the caller stays suspended below, and the
        // target is entered from its own parent.
        if (target && may_replace_call(target, called, tp)) {
            push(OP_REPLACE_CALL, l, 0, target);
            out.ancestor = tp;
            return out;
        }
        if (is_fw(r)) {
            queue_pane(4, r, l, 0, 1);
            push(OP_DEACTIVATE, r);
        }
        // Uses r before the next lines move l and r to the caller's place.
        if ((flags & EXK_GOTO_ERASE) || is_fw(r)) push(OP_ERASE, r, 0, 0, 2);
        push(OP_DROP_FRAME, l);
        l = caller;
        r = nd_get_parent(caller);
        // Cleared first, so that when no frame is left called is 0 and can match no icon in the
        // inner loop.
        caller = called = 0;
        if (exk_frame_get(--frame, &top)) caller = top.current, called = top.called;
    }
    return out;
}

// Queues the entry of every icon from below `ancestor` down to the target.
void enter_path(NodeId ancestor, NodeId target, int flags) {
    NodeId path[256];
    int n = 0;
    for (NodeId x = target; x && x != ancestor && n < 256; x = nd_get_parent(x)) path[n++] = x;
    // The path was gathered from the target upward and is queued in reverse. With ancestor A,
    // child B and target C, path is C, B and the entries are A to B, then B to C.
    for (int i = n - 1; i >= 0; --i) {
        NodeId x = path[i], c = nd_get_parent(x);
        if (is_fw(c)) {
            push(OP_NUMBER, c);
            // A child in list 2 gets the framework's pane 3 run before it is entered; for a child
            // in another branch only that branch's first icon is numbered.
            if (nd_list_contains(c, 2, x)) queue_pane(3, c, 0, x, 1);
            else push(OP_NUMBER, nd_get_branch_first(c, nd_get_child_branch(c, x)));
        }
        // The ancestor travels in value, so enter_on_path can tell the container that was never
        // left from those newly entered.
        push(OP_ENTER_ON_PATH, c, static_cast<int32_t>(ancestor), x, flags);
    }
}

void enter_on_path(NodeId container, NodeId child, NodeId ancestor, int flags) {
    int t = exk_type_of(container);
    const ExkServices& s = exk_svc();
    if (t == ICON_INTERACTION || t == ICON_DECISION || t == ICON_FRAMEWORK) {
        exk_note_container(container, t);
        // Read before the erase below, so the choice to assign a number rests on what the
        // container had on arrival.
        int number = s.seq_live_number ? s.seq_live_number(container) : 0;
        if ((flags & EXK_GOTO_ERASE) && number) exk_erase_children(container, 1);
        // An interaction or decision below the ancestor is numbered anew even if it has a number.
        // The ancestor itself, or a framework, is numbered only when it has none.
        if (!(container == ancestor || t == ICON_FRAMEWORK) || !number) exk_seq_assign(container);
        exk_seq_assign(child);
        if (container != ancestor) exk_send(EXK_REENTER, container, 0, 0);
        else if (t == ICON_INTERACTION && s.reset_judging) s.reset_judging(container);
        exk_send(EXK_CHILD_CHOSEN, container, static_cast<int>(child), flags);
    } else if ((t == ICON_MAP || t == ICON_KNOWLEDGE) && (flags & EXK_GOTO_ERASE) && s.seq_live_number &&
               s.erase_range) {
        // The upper bound is read once, before erasing. With the counter at 12, a later sibling
        // numbered 7 has the range 7 to 11 erased; siblings without a number are passed over.
        int end = s.seq_counter ? s.seq_counter() - 1 : 0;
        for (NodeId sib = nd_get_next(child); sib; sib = nd_get_next(sib))
            if (int n = s.seq_live_number(sib)) s.erase_range(n, end);
    }
    exk_mark_watched(container);
}

void leave_on_path(NodeId icon, NodeId /*target*/, int flags) {
    exk_send(EXK_PATH_LEAVE, icon, 0, 0);
    const ExkServices& s = exk_svc();
    if (s.erase_wait_button) s.erase_wait_button(icon);
    // Erasing the container's children replaces the note to the parent; the two never both happen
    // for one icon.
    if ((flags & EXK_GOTO_ERASE) && exk_is_container_type(exk_type_of(icon))) exk_erase_children(icon, 2);
    else if (s.erase_note_child) s.erase_note_child(nd_get_parent(icon), icon);
    exk_mark_watched(icon);
}

bool top_called(NodeId icon) {
    KernelFrame f;
    return exk_frame_get(V().depth, &f) && f.called == icon;
}

// Runs one operation: 1 when it stops the queue.
int run_op(const KernelOp& o) {
    exk_trace_note("op", o.icon, o.op);
    switch (o.op) {
    // Icons are checked when the operation runs, not only when it is planned, because a pane may
    // have run in between.
    case OP_ENTER_ON_PATH:
        if (valid(o.icon) && valid(o.second)) enter_on_path(o.icon, o.second, static_cast<NodeId>(o.value), o.flags);
        return 0;
    case OP_LEAVE_ON_PATH:
        if (valid(o.icon)) leave_on_path(o.icon, o.second, o.flags);
        return 0;
    case OP_RUN_PANE:
        if (!valid(o.second)) return 0;
        // Returning 1 leaves the remaining entries in the queue until exk_run_queue is called
        // again.
        exk_make_current(o.second, EXK_ST_ENTER);
        return 1;
    case OP_NUMBER:
        if (valid(o.icon)) exk_seq_assign(o.icon);
        return 0;
    case OP_DEACTIVATE:
        if (valid(o.icon) && exk_svc().deactivate_within) exk_svc().deactivate_within(o.icon);
        return 0;
    case OP_NAVIGATION:
        exk_set_navigation(static_cast<int32_t>(o.icon), static_cast<int32_t>(o.second), o.flags);
        return 0;
    case OP_DROP_FRAME:
        // Drops the frame only while the top one still belongs to this icon, so an outdated plan
        // cannot remove another call's frame.
        if (valid(o.icon) && top_called(o.icon)) {
            exk_frame_delete(V().depth);
            --V().depth;
            exk_trig_fire(EXK_EV_JUMP_PATH, 0);
        }
        return 0;
    case OP_REPLACE_CALL: {
        KernelFrame f;
        if (!valid(o.icon) || !valid(o.second) || !exk_frame_get(V().depth, &f) || f.called != o.icon) return 0;
        NodeId parent = nd_get_parent(o.icon);
        // Repeats the planning test against the present frame and also requires both icons to
        // share a parent.
        if (parent != nd_get_parent(o.second) || !may_replace_call(o.second, o.icon, parent)) return 0;
        f.called = o.second;
        exk_frame_put(V().depth, f);
        exk_trig_fire(EXK_EV_JUMP_PATH, 0);
        return 0;
    }
    case OP_ERASE:
        if (valid(o.icon)) exk_erase_children(o.icon, o.flags);
        return 0;
    case OP_TARGET:
        if (!valid(o.icon) || o.value < 0 || o.value > EXK_ST_SOUND_WAIT) return 0;
        exk_make_current(o.icon, o.value);
        if (nd_is_framework_page(o.icon) && exk_svc().page_reached) exk_svc().page_reached(o.icon, o.flags);
        return 0;
    case OP_CURRENT_THEN_CALL:
        if (!valid(o.icon) || !valid(o.second) || o.value < 0 || o.value > EXK_ST_SOUND_WAIT) return 0;
        // The position must be set before the call, because exk_push_call copies it into the new
        // frame as the place to come back to.
        exk_make_current(o.icon, o.value);
        exk_call_icon(o.second, 1);
        return 0;
    case OP_RETURN:
        if (!valid(o.icon)) return 0;
        // Without a matching frame there is no caller to return to, so the flow goes on by leaving
        // the parent.
        if (!exk_return_from_call(o.icon)) {
            NodeId parent = nd_get_parent(o.icon);
            if (parent) exk_make_current(parent, EXK_ST_LEAVE);
        }
        return 1;
    case OP_LEAVE:
        if (!valid(o.icon)) return 0;
        exk_make_current(o.icon, EXK_ST_LEAVE);
        return 1;
    default:
        return 0;   // an operation this kernel does not know is skipped
    }
}

}  // namespace

void exk_run_queue() {
    KernelOp o;
    // An operation that returns 1 ends this round with the rest still queued; the trigger pass
    // follows in either case.
    while (pop(&o))
        if (run_op(o)) break;
    exk_trig_pass();
}

// Tells the icons between two positions that the scope changed, up to but not including the first
// one that holds both. Moving from C in B in A to D in A sends leave to C and B and enter to D; A
// gets neither. Enter messages also go from the inside outward.
void exk_send_scope_messages(NodeId from, NodeId to) {
    exk_trig_fire(EXK_EV_JUMP_PATH, 0);
    V().last_entered = to;
    int guard = 0;
    NodeId x = from;
    for (; x && !nd_is_within(to, x) && ++guard < CLIMB_LIMIT; x = nd_get_parent(x)) {
        exk_mark_watched(x);
        exk_send(EXK_SCOPE_LEAVE, x, 0, 0);
    }
    for (NodeId y = to; y && !nd_is_within(from, y) && ++guard < CLIMB_LIMIT; y = nd_get_parent(y)) {
        exk_mark_watched(y);
        exk_send(EXK_SCOPE_ENTER, y, 0, 0);
    }
    exk_trig_pass();
}

void exk_jump_to_icon(NodeId target, int flags) {
    if (!valid(target)) return;
    // Taken before the pause is ended, so nothing that call sets off can shift the start of the
    // climb.
    NodeId last = V().last_entered;
    exk_continue_from_pause(1);
    exq_configure(EXK_OP_SIZE, 0);
    // Must precede planning: queue_pane copies these values into its restoring entries, which here
    // hold 0.
    V().nav_from = V().nav_to = V().navigating = 0;
    ClimbResult a = climb(last, target, 0, flags);
    if (a.ancestor != target) enter_path(a.ancestor, target, flags);
    push(OP_TARGET, target, EXK_ST_ENTER, 0, flags);
    exk_run_queue();
}

void exk_exit_framework(NodeId framework) {
    if (!valid(framework)) return;
    NodeId last = V().last_entered;
    exk_continue_from_pause(1);
    exq_configure(EXK_OP_SIZE, 1);
    ClimbResult c = climb(last, 0, framework, EXK_GOTO_ERASE | EXK_GOTO_CALL);
    NodeId child = c.ancestor;
    int called = c.called;
    // Coming from the entry pane counts as having no child and no call, so the framework itself is
    // left below.
    if (child && nd_list_contains(framework, 3, child)) {
        called = 0;
        child = 0;
    } else if (child && nd_list_contains(framework, 4, child)) {
        return;
    }
    queue_pane(4, framework, child, 0, 0);
    // A called page goes back to its caller once the framework is erased and deactivated;
    // otherwise the flow leaves the framework.
    if (called) {
        push(OP_ERASE, framework, 0, 0, 2);
        push(OP_DEACTIVATE, framework);
        push(OP_RETURN, child);
    } else {
        push(OP_LEAVE_ON_PATH, framework, 0, 0, EXK_GOTO_ERASE | EXK_GOTO_CALL);
        push(OP_LEAVE, framework);
    }
    exk_run_queue();
}

void exk_call_page(NodeId page) {
    NodeId framework = nd_get_parent(page);
    if (!valid(page) || !is_fw(framework)) return;
    exq_configure(EXK_OP_SIZE, 1);
    push(OP_NUMBER, 0);
    queue_pane(3, framework, 0, page, 1);
    // Position and state are captured now, before the entry pane moves them. Once the pane is done
    // they are restored and the page is called from there.
    push(OP_CURRENT_THEN_CALL, V().last_entered, V().state, page);
    exk_run_queue();
}

// Returns 0 when the pane is empty, and then the current position is unchanged.
int exk_enter_entry_pane(NodeId framework) {
    NodeId first = nd_get_branch_first(framework, 3);
    if (!first) return 0;
    exk_make_current(first, EXK_ST_ENTER);
    return 1;
}

void exk_call_icon(NodeId icon, int as_call) {
    if (!valid(icon)) return;
    NodeId parent = nd_get_parent(icon);
    // The frame must be pushed before the child is entered, while V() still describes the caller.
    exk_push_call(icon, parent);
    exk_enter_child(parent, icon, as_call ? EXK_GOTO_CALL : 0);
}

void exk_push_call(NodeId icon, NodeId parent) {
    KernelFrame f;
    f.current = V().current;
    f.type = V().type;
    f.state = V().state;
    f.depth = V().depth;
    f.decision = V().decision;
    f.interaction = V().interaction;
    f.framework = V().framework;
    // An interaction also remembers its current child, which exk_return_from_call puts back.
    if (exk_type_of(parent) == ICON_INTERACTION) {
        f.parent_interaction = parent;
        f.parent_child = exk_svc().get_current_child ? exk_svc().get_current_child(parent) : 0;
    }
    f.called = icon;
    // Depth grows only after the frame is stored: at depth 2 the frame goes to 3, and a failed
    // store leaves the depth at 2.
    if (!exk_frame_put(V().depth + 1, f)) return;
    ++V().depth;
    exk_send_scope_messages(V().current, icon);
    if (exk_svc().note_called_child) exk_svc().note_called_child(parent, icon);
    // A caller that was waiting or paused is told to pause; the return sends EXK_RESUME for the
    // same two states.
    if (V().state == EXK_ST_WAIT || V().state == EXK_ST_PAUSED) exk_send(EXK_PAUSE, V().current, 0, 0);
    if (exk_svc().seq_count_up) exk_svc().seq_count_up();
}

int exk_return_from_call(NodeId icon) {
    KernelFrame f;
    // All checks come before any change, so a result of 0 means that the position and the frames
    // are as they were.
    if (V().depth <= 0 || !exk_frame_get(V().depth, &f) || !valid(f.current) || f.called != icon) return 0;
    exk_frame_delete(V().depth);
    --V().depth;
    V().current = f.current;
    V().type = static_cast<int16_t>(exk_type_of(f.current));
    // A saved sync wait is not taken up again; the caller comes back as merely entered.
    V().state = f.state == EXK_ST_SYNC_WAIT ? EXK_ST_ENTERED : f.state;
    V().decision = f.decision;
    V().interaction = f.interaction;
    V().framework = f.framework;
    V().last_entered = f.current;
    if (valid(f.parent_interaction)) {
        if (exk_svc().set_current_child) exk_svc().set_current_child(f.parent_interaction, f.parent_child);
        exk_trig_mark(EXK_EV_INTERACTION, f.parent_interaction);
    }
    exk_send_scope_messages(icon, V().current);
    if (exk_svc().after_call) exk_svc().after_call(icon);
    if (V().type == ICON_INTERACTION) exk_note_container(V().current, ICON_INTERACTION);
    if (V().state == EXK_ST_WAIT || V().state == EXK_ST_PAUSED) exk_send(EXK_RESUME, V().current, 0, 0);
    return 1;
}

void exk_return_to_parent(NodeId icon) {
    NodeId parent = nd_get_parent(icon);
    // The result is not used: the jump to the parent follows whether or not a frame was popped.
    // When one was, the climb starts from the restored caller.
    exk_return_from_call(icon);
    if (!valid(parent)) return;
    exk_jump_to_icon(parent, 0);
    exk_seq_assign(parent);
}
