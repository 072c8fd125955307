// The call-frame list: 36-byte frames keyed by call depth in a tagged
// list, each the kernel's position at the time of a call and the icon
// that was called.
#include <cstring>

#include "flow/exkint.h"
#include "shell/tagl.h"

namespace {

// Converts call frames to 36-byte records and back, and files each in a tagged list under its call
// depth. Other functions reach the frames through one get and put pair that checks the list and
// the depth, and the searches walk from the current depth down to 1, newest call first. Nothing
// here changes the depth, so code that adds or deletes a frame must keep it in step.
KernelVars& V() { return exk_vars(); }

void put_i32(uint8_t* p, NodeId v) { mem_put_u32(p, v); }

}  // namespace

// The fields are packed without padding: the two-byte type at 4 puts the state at 6, and the last
// field ends at 32 + 4 = 36. exk_frame_read must use the same offsets.
void exk_frame_write(uint8_t* o, const KernelFrame& f) {
    put_i32(o, f.current);
    mem_put_u16(o + 4, static_cast<uint16_t>(f.type));
    mem_put_u32(o + 6, static_cast<uint32_t>(f.state));
    mem_put_u16(o + 10, static_cast<uint16_t>(f.depth));
    put_i32(o + 12, f.decision);
    put_i32(o + 16, f.interaction);
    put_i32(o + 20, f.framework);
    put_i32(o + 24, f.parent_interaction);
    put_i32(o + 28, f.parent_child);
    put_i32(o + 32, f.called);
}

KernelFrame exk_frame_read(const uint8_t* p) {
    KernelFrame f;
    f.current = mem_get_u32(p);
    f.type = static_cast<int16_t>(mem_get_u16(p + 4));
    f.state = static_cast<int32_t>(mem_get_u32(p + 6));
    f.depth = static_cast<int16_t>(mem_get_u16(p + 10));
    f.decision = mem_get_u32(p + 12);
    f.interaction = mem_get_u32(p + 16);
    f.framework = mem_get_u32(p + 20);
    f.parent_interaction = mem_get_u32(p + 24);
    f.parent_child = mem_get_u32(p + 28);
    f.called = mem_get_u32(p + 32);
    return f;
}

int exk_frame_get(int depth, KernelFrame* out) {
    const MemHandle list = exk_held_frames();
    // Tags are 16 bits wide, so a depth of 65536 would wrap to tag 0; depths outside 1 to 65535
    // are refused.
    if (!list || depth < 1 || depth > 0xFFFF) return 0;
    uint16_t length = 0;
    uint8_t* p = tagl_lock_item(list, static_cast<uint16_t>(depth), &length);
    if (!p) return 0;
    // A record of another length answers 0 and leaves *out untouched, but the item is still
    // unlocked below.
    int ok = length == EXK_FRAME_SIZE;
    if (ok) *out = exk_frame_read(p);
    tagl_unlock_item(list, static_cast<uint16_t>(depth), length, p);
    return ok;
}

int exk_frame_put(int depth, const KernelFrame& f) {
    const MemHandle list = exk_held_frames();
    if (!list || depth < 1 || depth > 0xFFFF) return 0;
    uint8_t bytes[EXK_FRAME_SIZE];
    exk_frame_write(bytes, f);
    return tagl_set_item(list, static_cast<uint16_t>(depth), bytes, EXK_FRAME_SIZE);
}

void exk_frame_delete(int depth) {
    const MemHandle list = exk_held_frames();
    if (list && depth >= 1 && depth <= 0xFFFF) tagl_delete_item(list, static_cast<uint16_t>(depth));
}

// A restored list must hold exactly the frames 1..depth, each of 36 bytes.
int exk_frames_valid(int depth) {
    if (!exk_held_frames()) return depth == 0;
    struct Check {
        int count = 0;
        int depth = 0;
        bool ok = true;
    } c;
    c.depth = depth;
    tagl_enumerate(
        V().frames,
        [](uint16_t tag, uint8_t*, uint16_t length, void* user, int*) {
            auto* k = static_cast<Check*>(user);
            // With each tag held once, the range test and the count together rule out gaps: at
            // depth 3, tags 1, 2, 3 pass, tags 1 and 3 fail the count, and a tag 4 fails the
            // range.
            if (length != EXK_FRAME_SIZE || tag < 1 || tag > k->depth) k->ok = false;
            ++k->count;
            return 1;
        },
        &c, nullptr);
    const auto* p = static_cast<const uint8_t*>(mem_lock(V().frames));
    uint32_t size = p ? tagl_get_size(p, static_cast<uint32_t>(mem_get_size(V().frames))) : 0;
    if (p) mem_unlock(V().frames);
    // A list that cannot be locked, or whose size comes back as 0, is rejected whatever the count.
    return size && c.ok && c.count == depth;
}

int exk_get_call_depth() { return V().depth; }

NodeId exk_get_frame(int n, NodeId* called) {
    if (called) *called = 0;
    KernelFrame f;
    // At depth 3, n = 0 reads frame 3 and n = 2 reads frame 1; n = 3 asks for depth 0, which
    // exk_frame_get refuses.
    if (n < 0 || !exk_frame_get(V().depth - n, &f)) return 0;
    if (called) *called = f.called;
    return f.current;
}

NodeId exk_called_from(NodeId icon) {
    KernelFrame f;
    // Only the top frame is tested, so an icon called further down the stack answers 0 here
    // although exk_is_called finds it.
    if (!icon || !exk_frame_get(V().depth, &f) || f.called != icon) return 0;
    return f.current;
}

int exk_is_called(NodeId icon) {
    if (!icon) return 0;
    // A Navigate icon with this property set counts as not called even when a frame holds it.
    if (nd_get_type(icon) == ICON_NAVIGATE && nd_get_prop(icon, EXK_PROP_SOUND_WAIT)) return 0;
    for (int d = V().depth; d >= 1; --d) {
        KernelFrame f;
        if (exk_frame_get(d, &f) && f.called == icon) return 1;
    }
    return 0;
}

int exk_called_page_above(NodeId icon) {
    NodeId parent = nd_get_parent(icon);
    for (int d = V().depth; d >= 1; --d) {
        KernelFrame f;
        if (exk_frame_get(d, &f) && f.called && nd_is_framework_page(f.called) && nd_is_within(parent, f.called))
            return 1;
    }
    return 0;
}

void exk_retarget_call(NodeId icon) {
    KernelFrame f;
    if (!exk_frame_get(V().depth, &f) || !f.called) return;
    // Only a sibling of the called icon may take over its frame; the caller's saved position stays
    // as it was.
    if (nd_get_parent(f.called) != nd_get_parent(icon)) return;
    f.called = icon;
    exk_frame_put(V().depth, f);
}
