// Rectangle lists (see rl.h).
#include "present/rl.h"

#include "shell/mem.h"

using namespace pf;

namespace {

// Keeps sets of rectangles as linked nodes in one movable block, each node named by its 16-bit
// offset from the block's base. Adding and copying take nodes from the end of the used part and
// grow the block when they do not fit, while the walks follow the next offsets until they read 0.
// All of this shares one base pointer, which stays null until the first allocation, so the walks
// test it before they read a node. Freeing the pool ends every offset handed out so far. The
// lost-area flag lies outside the pool and outlives that until it is taken.
struct Pool {
    MemHandle block = 0;
    uint8_t* base = nullptr;   // locked from first use until freed
    int32_t capacity = 0;
    int32_t next_free = 2;     // offset 0 stands for no node
};
Pool g_pool;
bool g_lost_area = false;

constexpr int kSlack = 20;

// Node access always goes through the current base: any allocation may move
// the pool, so no node address is kept across one.
Rect node_rect(RectList n) {
    const uint8_t* p = g_pool.base + n;
    return Rect{static_cast<LONG>(mem_get_u32(p)), static_cast<LONG>(mem_get_u32(p + 4)),
                static_cast<LONG>(mem_get_u32(p + 8)), static_cast<LONG>(mem_get_u32(p + 12))};
}
// The next offset follows the four 32-bit sides, at byte 16. Offset 0 must not be passed in: it
// names no node.
RectList node_next(RectList n) { return mem_get_u16(g_pool.base + n + 16); }
void set_rect(RectList n, const Rect& r) {
    uint8_t* p = g_pool.base + n;
    mem_put_u32(p, static_cast<uint32_t>(r.left));
    mem_put_u32(p + 4, static_cast<uint32_t>(r.top));
    mem_put_u32(p + 8, static_cast<uint32_t>(r.right));
    mem_put_u32(p + 12, static_cast<uint32_t>(r.bottom));
}
void set_next(RectList n, RectList next) { mem_put_u16(g_pool.base + n + 16, next); }

bool pool_ready() { return g_pool.base != nullptr; }

bool pool_create() {
    MemHandle h = mem_alloc(256, MEM_MOVEABLE);
    if (!h) return false;
    uint8_t* base = static_cast<uint8_t*>(mem_lock(h));
    if (!base) {
        mem_free(h);
        return false;
    }
    g_pool = Pool{h, base, 256, 2};
    return true;
}

// The block is unlocked so that it can move, then locked again even when the resize was refused,
// so the base is refreshed either way. The capacity changes only on success.
bool pool_resize(int32_t capacity) {
    mem_unlock(g_pool.block);
    int ok = mem_realloc16(g_pool.block, capacity, MEM_MOVEABLE);
    g_pool.base = static_cast<uint8_t*>(mem_lock(g_pool.block));
    if (!ok || !g_pool.base) return false;
    g_pool.capacity = capacity;
    return true;
}

// n consecutive nodes; 0 when the pool cannot give them.
RectList alloc_nodes(int n) {
    if (!g_pool.block && !pool_create()) return 0;
    // A block that could not be locked again leaves a null base. It is not replaced here, so
    // requests get 0 until rl_free_pool has reset the pool.
    if (!pool_ready()) return 0;
    int32_t need = g_pool.next_free + RL_NODE_SIZE * n;
    // Offsets are kept in 16 bits, so the used part must end below 65536.
    if (need >= 65536) return 0;
    if (need > g_pool.capacity) {
        // Grows in steps of 256. The first block holds 14 nodes (2 + 14 * 18 = 254); one more
        // needs 272, 16 over, which gives 0 + 256 on top of 256, so 512. Twenty more would need
        // 614, 358 over, and give 768.
        int32_t grown = g_pool.capacity + ((need - g_pool.capacity) & ~255) + 256;
        if (grown >= RL_POOL_LIMIT || !pool_resize(grown)) return 0;
    }
    RectList first = static_cast<RectList>(g_pool.next_free);
    g_pool.next_free = need;
    return first;
}

// The comparisons are strict, so edges that only touch do not overlap. With the slack of 20, a
// rectangle starting at x 119 joins one ending at x 100, and one starting at 120 does not.
bool overlaps(const Rect& n, const Rect& c) {
    return n.left < c.right && n.right > c.left && n.top < c.bottom && n.bottom > c.top;
}

Rect inflated(Rect r) {
    InflateRect(&r, kSlack, kSlack);
    return r;
}

void unite_into(RectList n, const Rect& r) {
    Rect a = node_rect(n), u;
    UnionRect(&u, &a, &r);
    set_rect(n, u);
}

RectList last_node(RectList list) {
    while (node_next(list)) list = node_next(list);
    return list;
}

}  // namespace

// Only the first matching node grows, and it is not tested against the others afterwards, so a
// list can hold overlapping rectangles until rl_merge joins them.
RectList rl_add_rect(RectList list, Rect r) {
    if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) return list;
    if (list && pool_ready()) {
        const Rect near = inflated(r);
        for (RectList n = list; n; n = node_next(n)) {
            if (overlaps(node_rect(n), near)) {
                unite_into(n, r);
                return list;
            }
        }
    }
    RectList fresh = alloc_nodes(1);
    if (!fresh) {
        // No node: keep the area dirty by widening the first rect rather
        // than dropping the list and its areas.
        if (list && pool_ready()) unite_into(list, r);
        else g_lost_area = true;
        return list;
    }
    set_rect(fresh, r);
    set_next(fresh, 0);
    if (!list) return fresh;
    // The new node goes to the tail, so the head offset that callers have stored stays valid.
    set_next(last_node(list), fresh);
    return list;
}

// The nodes of b come first and its tail is linked to a, so a holder of b's old offset now sees
// both lists. The two must be separate: a list joined to itself would become a ring, and its walks
// would not end.
RectList rl_concat(RectList a, RectList b) {
    if (!a) return b;
    if (!b || !pool_ready()) return a;
    set_next(last_node(b), a);
    return b;
}

RectList rl_copy(RectList list) {
    int n = rl_count(list);
    if (n == 0) return 0;
    RectList first = alloc_nodes(n);
    if (first) {
        RectList to = first;
        for (RectList from = list; from; from = node_next(from), to += RL_NODE_SIZE) {
            set_rect(to, node_rect(from));
            // The copy's nodes lie side by side, so each next offset is computed: three nodes from
            // offset 56 link 56, 74, 92, then 0.
            set_next(to, node_next(from) ? static_cast<RectList>(to + RL_NODE_SIZE) : 0);
        }
        return first;
    }
    // With no room for all the nodes, one node holding the bounds stands in for the list. It
    // covers at least the same area.
    Rect bounds;
    if (!rl_bounds(list, &bounds)) return 0;
    RectList one = alloc_nodes(1);
    if (!one) {
        g_lost_area = true;
        return 0;
    }
    set_rect(one, bounds);
    set_next(one, 0);
    return one;
}

int rl_count(RectList list) {
    if (!pool_ready()) return 0;
    int n = 0;
    for (; list; list = node_next(list)) ++n;
    return n;
}

// Passes repeat until one joins nothing, because a node that grows may reach one it has already
// skipped. Take x ranges 0-10, 50-60 and 25-35 in the same rows: the first pass skips the second
// and joins the third into 0-35, and the next pass joins 50-60. Absorbed nodes are unlinked, but
// their space is not reused.
RectList rl_merge(RectList list) {
    if (!pool_ready()) return list;
    bool changed = true;
    while (changed) {
        changed = false;
        for (RectList a = list; a; a = node_next(a)) {
            Rect near = inflated(node_rect(a));
            RectList prev = a;
            for (RectList b = node_next(a); b; b = node_next(prev)) {
                if (!overlaps(node_rect(b), near)) {
                    prev = b;
                    continue;
                }
                unite_into(a, node_rect(b));
                set_next(prev, node_next(b));
                near = inflated(node_rect(a));
                changed = true;
            }
        }
    }
    return list;
}

int rl_bounds(RectList list, Rect* out) {
    *out = Rect{};
    if (!pool_ready()) return 0;
    for (; list; list = node_next(list)) {
        Rect r = node_rect(list);
        UnionRect(out, out, &r);
    }
    return IsRectEmpty(out) ? 0 : 1;
}

int rl_union_in(RectList list, const Rect& r, Rect* out) {
    *out = Rect{};
    if (!pool_ready()) return 0;
    int any = 0;
    for (; list; list = node_next(list)) {
        Rect n = node_rect(list), x;
        if (!IntersectRect(&x, &n, &r)) continue;
        UnionRect(out, out, &x);
        any = 1;
    }
    return any;
}

// One step of a walk: the answer is the rest of the list. The last rectangle also comes with a 0,
// so a caller must test the list before the call, not the answer after it.
RectList rl_get(RectList list, Rect* out) {
    if (!list || !pool_ready()) {
        *out = Rect{};
        return 0;
    }
    *out = node_rect(list);
    return node_next(list);
}

void rl_split(RectList list, const Rect& r, RectList* inside, RectList* outside) {
    if (!pool_ready()) return;
    while (list) {
        Rect n = node_rect(list);
        RectList next = node_next(list);   // read before an add moves the pool
        // Only a rectangle wholly within r counts as inside; one that crosses an edge goes to the
        // outside list uncut. Both lists are added to, so the caller must set them beforehand.
        bool in = n.left >= r.left && n.top >= r.top && n.right <= r.right && n.bottom <= r.bottom;
        if (in) *inside = rl_add_rect(*inside, n);
        else *outside = rl_add_rect(*outside, n);
        list = next;
    }
}

namespace {

// The clip is built in two regions kept from call to call: objects select
// their clip once per paint each, and a region reset in place costs far
// less than one made and deleted.  A reset of the graphics layer drops
// them; they are then made again.
HRGN g_clip_region = 0, g_clip_piece = 0;

HRGN reset_region(HRGN* kept, const Rect& r) {
    if (*kept && SetRectRgn(*kept, r.left, r.top, r.right, r.bottom)) return *kept;
    *kept = CreateRectRgnIndirect(&r);
    return *kept;
}

}  // namespace

// Nearly every object is clipped to one rectangle: that needs no region.
int rl_select_clip(RectList list, const Rect* cut, HDC dc) {
    if (!pool_ready()) return 0;
    POINT org{};
    GetWindowOrgEx(dc, &org);
    HRGN region = 0;
    Rect first{};
    int pieces = 0;
    for (; list; list = node_next(list)) {
        Rect r = node_rect(list);
        if (cut && !IntersectRect(&r, &r, cut)) continue;
        // Clips are in device units while the nodes are in the dc's logical ones, so the window
        // origin comes off: with an origin y of 20, a top of 100 becomes 80.
        OffsetRect(&r, -org.x, -org.y);
        if (pieces++ == 0) {
            first = r;
            continue;
        }
        // The region is made only when a second piece turns up, and starts from the first one
        // remembered above.
        if (!region && !(region = reset_region(&g_clip_region, first))) return 0;
        if (HRGN piece = reset_region(&g_clip_piece, r)) CombineRgn(region, region, piece, RGN_OR);
    }
    // The dc's clip is left as it was; the 0 tells the caller to draw nothing.
    if (pieces == 0) return 0;
    if (pieces == 1) {
        gdi_select_clip_rect(dc, first);
        return 1;
    }
    SelectClipRgn(dc, region);
    return 1;
}

void rl_blit(RectList list, HDC src, HDC dst) {
    if (!pool_ready()) return;
    for (; list; list = node_next(list)) {
        Rect r = node_rect(list);
        BitBlt(dst, r.left, r.top, r.right - r.left, r.bottom - r.top, src, r.left, r.top, SRCCOPY);
    }
}

void rl_fill(RectList list, HDC dc, HBRUSH brush) {
    if (!pool_ready()) return;
    for (; list; list = node_next(list)) {
        Rect r = node_rect(list);
        FillRect(dc, &r, brush);
    }
}

void rl_fill_color(RectList list, HDC dc, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(0x02000000u | (color & 0xFFFFFFu));
    if (!brush) return;
    rl_fill(list, dc, brush);
    DeleteObject(brush);
}

// The next allocation starts a new block at offset 2, so old offsets would name new nodes. Holders
// must zero theirs, as paint_loop does.
void rl_free_pool() {
    if (g_pool.block) {
        mem_unlock(g_pool.block);
        mem_free(g_pool.block);
    }
    g_pool = Pool{};
}

int rl_take_lost_area() {
    int lost = g_lost_area ? 1 : 0;
    g_lost_area = false;
    return lost;
}

int32_t rl_pool_capacity() { return g_pool.capacity; }
int32_t rl_pool_next_free() { return g_pool.next_free; }
