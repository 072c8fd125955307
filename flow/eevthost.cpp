// The plug-in host's slots, the event poster and the event descriptor.
#include "flow/eevthost.h"

#include <cstring>

#include "shell/hook.h"

namespace {

// Joins the plug-in host and the external-event module through two file-wide variables, a table of
// host callbacks and one poster function, so that neither calls the other directly. Either side
// may be absent: posting and releasing test their pointer before calling through it. A post goes
// to the installed poster, or gives its sender back when there is none. The rest reads and writes
// an EventDescription, with texts passing through bounded copies and argument indexes checked
// before an array is touched. The two variables have no lock here.
EevtHost g_host;
EevtPoster g_poster = nullptr;

// ---- the descriptor's texts ----------------------------------------------------

void copy_cut(char* dest, size_t capacity, const char* src) {
    // Capacity must be at least 1, since capacity - 1 would wrap round at 0. The length scan stops
    // there too, so a 300-byte name going into a 256-byte field keeps 255 bytes and the NUL.
    if (!src) src = "";
    const size_t n = strnlen(src, capacity - 1);
    std::memcpy(dest, src, n);
    dest[n] = 0;
}

void copy_out(char* buffer, int32_t size, const char* src) {
    // A null buffer or a size below 1 leaves the caller's memory untouched; size 1 yields just the
    // NUL.
    if (buffer && size >= 1) copy_cut(buffer, static_cast<size_t>(size), src);
}

bool arg_index_ok(int32_t index) { return index >= 0 && index < EEVT_ARG_SLOTS; }

}  // namespace

void eevt_set_host(const EevtHost* host) {
    if (!host) {
        g_host = EevtHost{};
        return;
    }
    // The table is merged slot by slot, so several callers can each install their part. A slot
    // added to EevtHost needs its own line here, or it is never installed.
    hook_take(g_host.value_to_runtime, host->value_to_runtime);
    hook_take(g_host.value_from_runtime, host->value_from_runtime);
    hook_take(g_host.sender_class_events, host->sender_class_events);
    hook_take(g_host.sender_instance_events, host->sender_instance_events);
    hook_take(g_host.sender_name, host->sender_name);
    hook_take(g_host.sender_reply, host->sender_reply);
    hook_take(g_host.sender_release, host->sender_release);
    hook_take(g_host.plux_sender_count, host->plux_sender_count);
    hook_take(g_host.plux_sender_create, host->plux_sender_create);
    hook_take(g_host.sprite_sender, host->sprite_sender);
    hook_take(g_host.parse_entry, host->parse_entry);
}

const EevtHost* eevt_host() { return &g_host; }

void eevt_release_sender(EevtSender* sender) {
    if (sender && g_host.sender_release) g_host.sender_release(sender);
}

void eevt_set_poster(EevtPoster poster) { g_poster = poster; }

int32_t eevt_host_post(uint32_t event_symbol, EevtSender* sender, const EevtValue* args, int32_t count,
                       int32_t reply_reference, int reply_wanted, NodeId sender_icon) {
    // The sender's reference passes to this call, so it must be dropped here when no poster will
    // take it. The 0 returned is the same answer as for a queued event.
    if (!g_poster) {
        eevt_release_sender(sender);
        return 0;
    }
    return g_poster(event_symbol, sender, args, count, reply_reference, reply_wanted, sender_icon);
}

// ---- the descriptor -------------------------------------------------------------------------

void eevt_desc_set_name(EventDescription* d, const char* name) { copy_cut(d->name, sizeof d->name, name); }
void eevt_desc_get_name(const EventDescription* d, char* buffer, int32_t size) { copy_out(buffer, size, d->name); }
void eevt_desc_set_description(EventDescription* d, const char* text) {
    copy_cut(d->description, sizeof d->description, text);
}
void eevt_desc_get_description(const EventDescription* d, char* buffer, int32_t size) {
    copy_out(buffer, size, d->description);
}
int eevt_desc_set_arg_count(EventDescription* d, int32_t count) {
    // The count stops one short of the slots: 31 is accepted, while 32 is refused and resets the
    // stored count to 0, although index 31 is valid for names and types.
    const bool ok = count >= 0 && count < EEVT_ARG_SLOTS;
    d->arg_count = ok ? count : 0;
    return ok ? 1 : 0;
}
int eevt_desc_set_arg_name(EventDescription* d, int32_t index, const char* name) {
    if (!arg_index_ok(index)) return 0;
    copy_cut(d->arg_names[index], EEVT_NAME_MAX, name);
    return 1;
}
void eevt_desc_get_arg_name(const EventDescription* d, int32_t index, char* buffer, int32_t size) {
    // A bad index gives an empty text instead of leaving the buffer as it was.
    copy_out(buffer, size, arg_index_ok(index) ? d->arg_names[index] : "");
}
int eevt_desc_set_arg_type(EventDescription* d, int32_t index, int16_t type) {
    if (!arg_index_ok(index)) return 0;
    d->arg_types[index] = type;
    return 1;
}
int16_t eevt_desc_get_arg_type(const EventDescription* d, int32_t index) {
    return arg_index_ok(index) ? d->arg_types[index] : -1;
}
int eevt_desc_is_event() { return 1; }
void eevt_desc_get_extra(char* buffer, int32_t size) { copy_out(buffer, size, ""); }
