// The registration table and the announcements.
#include "plugin/xnotify.h"

#include <vector>

#include "flow/exanim.h"
#include "flow/exidle.h"
#include "flow/exksvc.h"
#include "flow/exwind.h"
#include "plugin/veaiface.h"
#include "plugin/veakalloc.h"
#include "present/color.h"
#include "shell/clk.h"

namespace {

// Keeps a table of clients registered for kinds of notice and calls them when the host or a client
// of the interface announces that kind. Clients enter and leave through kNotify;
// xnotify_install_hooks ties the idle, display, palette and window code to xnotify_send_kind,
// which walks the table through announce. A clock client is told only once its own period has
// passed, and xnotify_next_due says how long that will take. The array's order must match
// XnotifyKind, since an index is cast to it.
const VeaGuid kKinds[XN_KINDS] = {VEA_NOTIFY_DISPLAY, VEA_NOTIFY_CLOCK, VEA_NOTIFY_PALETTE, VEA_NOTIFY_WINDOW_A,
                                  VEA_NOTIFY_WINDOW_B};

struct Registration {
    IVeaNotifyClient* client;
    int kind;
    void* value;    // clock: null or the client's period in 16-ms units
    void* second;
    uint32_t time;  // of the registration or of the last clock notice
};

std::vector<Registration> g_table;
int32_t g_counts[XN_KINDS] = {};
// A depth rather than a flag, since a client's Notify may announce again; while it is not 0,
// n_unregister erases nothing.
int g_walking = 0;

int kind_of(const VeaGuid* id) {
    if (!id) return -1;
    for (int k = 0; k < XN_KINDS; ++k)
        if (veak_guid_equal(id, &kKinds[k])) return k;
    return -1;
}

uint32_t now() { return clk_get_ticks(); }

// The period a clock client asked for, 0 for none.
int32_t period_of(const Registration& r) { return r.value ? *static_cast<const int32_t*>(r.value) : 0; }

void announce(int kind, void* data) {
    if (g_counts[kind] <= 0) return;
    ++g_walking;
    const VeaGuid* id = &kKinds[kind];
    uint32_t t = now();
    // From the last registration to the first; one registered during the
    // walk is not told this time.
    for (size_t i = g_table.size(); i-- > 0;) {
        if (i >= g_table.size()) continue;
        Registration& r = g_table[i];
        if (r.kind != kind) continue;
        // Copied out, and r is not touched after Notify: a client that registers another can make
        // the vector grow and move its entries.
        IVeaNotifyClient* c = r.client;
        if (kind != XN_CLOCK) {
            c->vt->Notify(c, id, data);
            continue;
        }
        // Whole 16-ms units: 100 ms gives 6, so a period of 7 is skipped with r.time kept, letting
        // the time add up, while a period of 5 or 0 is told.
        int32_t elapsed = static_cast<int32_t>(t - r.time) >> 4;
        int32_t period = period_of(r);
        if (period != 0 && elapsed < period) continue;
        r.time = t;
        c->vt->Notify(c, id, &elapsed);
    }
    --g_walking;
    vea_door_rethrow();
}

// ---- the registration interface ------------------------------------------------------

using N = IVeaNotify;

// Duplicates are not looked for: registering twice makes two entries and two references. For a
// clock client the value pointer is kept and read again at each walk, so it must stay valid until
// the entry is gone.
VeaResult n_register(N*, IVeaNotifyClient* client, const VeaGuid* kind, void* value, void* second) {
    return vea_door(VEA_E_NOT_READY, [&] {
        if (!kind) return VEA_E_INVALID_ARG;
        if (!client) return VEA_E_NO_CALLBACK;
        int k = kind_of(kind);
        if (k < 0) return VEA_E_INVALID_ARG;
        g_table.push_back({client, k, value, second, now()});
        ++g_counts[k];
        client->vt->AddRef(client);
        if (k == XN_CLOCK) ex_post_idle_timer();
        return VEA_OK;
    });
}

// Removes one entry, the latest that matches client, kind and value, so each registration needs
// its own call. Finding no match, as with an unknown or null kind, still returns VEA_OK.
VeaResult n_unregister(N*, IVeaNotifyClient* client, const VeaGuid* kind, void* value) {
    return vea_door(VEA_E_NOT_READY, [&] {
        int k = kind_of(kind);
        for (size_t i = g_table.size(); i-- > 0;) {
            Registration& r = g_table[i];
            if (r.client != client || r.kind != k || r.value != value) continue;
            // The table cannot change under an announcement.
            if (g_walking) return VEA_E_NOT_READY;
            g_table.erase(g_table.begin() + static_cast<std::ptrdiff_t>(i));
            --g_counts[k];
            client->vt->Release(client);
            return VEA_OK;
        }
        return VEA_OK;
    });
}

VeaResult n_notify(N*, const VeaGuid* kind, void* data) {
    return vea_door(VEA_E_NOT_READY, [&] {
        int k = kind_of(kind);
        if (k < 0) return VEA_E_INVALID_ARG;
        // A clock notice always carries the host's own time.
        if (k == XN_CLOCK) return xnotify_send_kind(XN_CLOCK);
        announce(k, data);
        return VEA_OK;
    });
}

const IVeaNotifyVtbl kNotify = {
    reinterpret_cast<VeaResult (*)(N*, const VeaGuid*, void**)>(vea_iface_query),
    reinterpret_cast<uint32_t (*)(N*)>(vea_iface_add_ref), reinterpret_cast<uint32_t (*)(N*)>(vea_iface_release),
    n_register, n_unregister, n_notify};

}  // namespace

VeaResult xnotify_init() {
    g_table.clear();
    for (int32_t& c : g_counts) c = 0;
    return VEA_OK;
}

void xnotify_free() {
    std::vector<Registration> table;
    // The table is emptied before the first Release, so a client that unregisters from inside it
    // finds no entry and is not released twice.
    table.swap(g_table);
    for (int32_t& c : g_counts) c = 0;
    for (Registration& r : table) r.client->vt->Release(r.client);
}

VeaResult xnotify_send_kind(XnotifyKind kind) {
    if (kind == XN_CLOCK) {
        uintptr_t t = now();
        announce(XN_CLOCK, reinterpret_cast<void*>(t));
    } else {
        announce(kind, nullptr);
    }
    return VEA_OK;
}

VeaResult xnotify_send(const VeaGuid* kind) {
    int k = kind_of(kind);
    if (k < 0) return VEA_E_INVALID_ARG;
    return xnotify_send_kind(static_cast<XnotifyKind>(k));
}

// Milliseconds until the earliest clock client is due, 0 if one already is, -1 without clock
// clients. Period 0 counts as 12 units, 12 * 16 = 192 ms, so 50 ms after its last notice 142 are
// left, or 140 with trim.
int32_t xnotify_next_due(int trim) {
    if (g_counts[XN_CLOCK] <= 0) return -1;
    uint32_t t = now();
    int64_t best = -1;
    for (size_t i = g_table.size(); i-- > 0;) {
        const Registration& r = g_table[i];
        if (r.kind != XN_CLOCK) continue;
        int64_t period = period_of(r);
        if (period == 0) period = 12;
        int64_t left = period * 16 - static_cast<int32_t>(t - r.time);
        if (left <= 0) return 0;
        if (trim) left = left > 2 ? left - 2 : 0;
        if (best < 0 || left < best) best = left;
    }
    return best > INT32_MAX ? INT32_MAX : static_cast<int32_t>(best);
}

int32_t xnotify_timer_count() { return g_counts[XN_CLOCK]; }
int32_t xnotify_count(XnotifyKind kind) { return g_counts[kind]; }

const void* xnotify_table() { return &kNotify; }

void xnotify_install_hooks() {
    ExkServices s;
    s.vea_idle = [] { xnotify_send_kind(XN_CLOCK); };
    s.plugin_timer_count = [] { return static_cast<int>(xnotify_timer_count()); };
    // The pump takes its own margin, so no trim here.
    s.plugin_timer_due_in = [] { return static_cast<uint32_t>(xnotify_next_due(0)); };
    exk_set_services(&s);
    // With send 0 it only asks whether a display client is registered; otherwise the answer is
    // taken after the notices went out.
    exmotion_set_notice_hook([](int send) {
        if (send) xnotify_send_kind(XN_DISPLAY);
        return g_counts[XN_DISPLAY] > 0 ? 1 : 0;
    });
    color_set_palette_notice_hook([] { xnotify_send_kind(XN_PALETTE); });
    exwindst_set_notice_hook([](int which) { xnotify_send_kind(which == 0 ? XN_WINDOW_A : XN_WINDOW_B); });
}

void xnotify_remove_hooks() {
    exmotion_set_notice_hook(nullptr);
    color_set_palette_notice_hook(nullptr);
    exwindst_set_notice_hook(nullptr);
}
