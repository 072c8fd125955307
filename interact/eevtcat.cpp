// Event senders, their event tables and the catalogue of BackDoor 12.
//
// Senders are numbered from 0: first the Sprite icons of the running file
// that have an asset type, in node order, then the Plux classes that send
// events, as the plug-in host counts them.  A Plux sender's instance is
// made on first use and kept until the module is reset.
#include <algorithm>
#include <memory>
#include <vector>

#include "interact/eevti.h"
#include "store/open.h"

namespace {

constexpr uint16_t kAttrAssetType = 74;
constexpr int kMaxEntries = 4096;   // entries read from one table

int32_t g_plux_count = -1;
std::vector<EevtSender*> g_plux;

bool arg_index_ok(int32_t index) { return index >= 0 && index < EEVT_ARG_SLOTS; }

// ---- senders --------------------------------------------------------------------

std::vector<NodeId> sprite_senders() {
    std::vector<NodeId> out;
    const int slot = open_current_slot();
    if (!slot) return out;
    nd_walk(nd_make_id(slot, 1), 5,
            [](NodeId icon, void* argument) {
                if (nd_get_type(icon) == ICON_SPRITE && nd_get_attr_size_bytes(icon, kAttrAssetType) > 0)
                    static_cast<std::vector<NodeId>*>(argument)->push_back(icon);
                return 1;
            },
            &out);
    return out;
}

int32_t plux_count() {
    if (g_plux_count < 0) {
        const EevtHost* h = eevt_host();
        g_plux_count = h->plux_sender_count ? std::max(h->plux_sender_count(), 0) : 0;
    }
    return g_plux_count;
}

EevtSender* plux_sender(int32_t index) {
    if (index < 0 || index >= plux_count()) return nullptr;
    if (g_plux.size() < static_cast<size_t>(g_plux_count)) g_plux.resize(static_cast<size_t>(g_plux_count), nullptr);
    if (!g_plux[index] && eevt_host()->plux_sender_create) g_plux[index] = eevt_host()->plux_sender_create(index);
    return g_plux[index];
}

// One sender of the catalogue, resolved from its index.
struct SenderRef {
    bool valid = false;
    NodeId icon = 0;                  // a sprite sender's icon
    EevtSender* sender = nullptr;     // its interface (a sprite's is released afterwards)
    bool owned = false;
    ~SenderRef() {
        if (owned) eevt_release_sender(sender);
    }
};

void resolve(int32_t index, SenderRef* out) {
    if (index < 0) return;
    const std::vector<NodeId> sprites = sprite_senders();
    if (static_cast<size_t>(index) < sprites.size()) {
        out->valid = true;
        out->icon = sprites[index];
        out->sender = eevt_host()->sprite_sender ? eevt_host()->sprite_sender(out->icon) : nullptr;
        out->owned = out->sender != nullptr;
        return;
    }
    const int64_t plux = static_cast<int64_t>(index) - static_cast<int64_t>(sprites.size());
    if (plux >= plux_count()) return;
    out->valid = true;
    out->sender = plux_sender(static_cast<int32_t>(plux));
}

// ---- event tables -----------------------------------------------------------------

// The sender's whole event table: the instance's for a sprite, else the
// class's; cut to 64000 bytes and always NUL-terminated.
std::string read_table(EevtSender* sender, NodeId icon) {
    const EevtHost* h = eevt_host();
    auto slot = icon ? h->sender_instance_events : h->sender_class_events;
    if (!sender || !slot) return "";
    // One buffer serves every read (tables are read often while argument
    // names are looked up).  Only the ends are cleared: the text read stops
    // at the first NUL or at the last byte, which is always NUL.
    static std::unique_ptr<char[]> buffer(new char[EEVT_TABLE_MAX]);
    buffer[0] = 0;
    buffer[EEVT_TABLE_MAX - 1] = 0;
    if (slot(sender, buffer.get(), EEVT_TABLE_MAX)) return "";
    buffer[EEVT_TABLE_MAX - 1] = 0;
    return buffer.get();
}

// Empties a description for the next entry (its texts by their first byte).
void clear(EventDescription* d) {
    d->name[0] = 0;
    d->description[0] = 0;
    for (auto& a : d->arg_names) a[0] = 0;
    for (int16_t& t : d->arg_types) t = 0;
    d->arg_count = 0;
}

// Each declared event of the table, in order, until `visit` answers false.
template <typename F>
void each_entry(const std::string& table, F visit) {
    const EevtHost* h = eevt_host();
    if (!h->parse_entry || table.empty()) return;
    auto d = std::make_unique<EventDescription>();
    int32_t offset = 0;
    const auto length = static_cast<int32_t>(table.size());
    for (int n = 0; n < kMaxEntries && offset < length; ++n) {
        clear(d.get());
        const int32_t before = offset;
        if (!h->parse_entry(table.c_str(), length, &offset, d.get())) break;
        d->name[EEVT_NAME_MAX - 1] = 0;
        d->description[EEVT_DESC_MAX - 1] = 0;
        for (auto& a : d->arg_names) a[EEVT_NAME_MAX - 1] = 0;
        if (!visit(*d)) break;
        if (offset <= before || offset > length) break;   // a parser that does not move on
    }
}

int32_t count_entries(const std::string& table) {
    int32_t n = 0;
    each_entry(table, [&](const EventDescription&) { return ++n, true; });
    return n;
}

bool entry_at(const std::string& table, int32_t index, EventDescription* out) {
    int32_t n = 0;
    bool found = false;
    each_entry(table, [&](const EventDescription& d) {
        if (n++ != index) return true;
        *out = d;
        found = true;
        return false;
    });
    return found;
}

// ---- the catalogue's arguments ------------------------------------------------------

int32_t arg_int(int argc, ScriptValue* argv, int k) {
    if (k >= argc) return 0;
    ScriptValue v;
    ev_value_clear(&v);
    if (ev_value_copy(&v, &argv[k])) return 0;
    ev_value_convert(&v, EV_INT);
    const int32_t n = ev_type(&v) == EV_INT ? ev_get_int(&v) : 0;
    ev_value_free(&v);
    return n;
}

ScriptValue* int_result(ScriptValue* result, int32_t n) {
    ev_value_set_int(n, result);
    return result;
}

ScriptValue* text_result(ScriptValue* result, const std::string& text) {
    ev_value_clear(result);
    ev_value_set_text(result, text.c_str());
    return result;
}

std::string sender_title(const SenderRef& s) {
    if (s.icon) {
        char title[EEVT_NAME_MAX] = {};
        nd_get_title(s.icon, title, sizeof title);
        return std::string(EEVT_ICON_PREFIX) + title;
    }
    return eevt_sender_plux_name(s.sender);
}

// The event name of (sender, event index): "" when there is no such event.
std::string event_name(const SenderRef& s, int32_t index) {
    auto d = std::make_unique<EventDescription>();
    return index >= 0 && entry_at(read_table(s.sender, s.icon), index, d.get()) ? d->name : "";
}

ScriptValue* sender_op(ScriptValue* result, int op, int argc, ScriptValue* argv) {
    SenderRef s;
    resolve(arg_int(argc, argv, 2), &s);
    const bool text = op == 1 || op == 3 || op == 4;
    if (!s.valid) return text ? text_result(result, "") : int_result(result, 0);
    const NodeId response = static_cast<NodeId>(arg_int(argc, argv, 1));
    const int32_t event = arg_int(argc, argv, 3);
    const std::string by_name = s.icon ? "" : eevt_sender_plux_name(s.sender);
    switch (op) {
        case 1: return text_result(result, sender_title(s));
        case 2: return int_result(result, count_entries(read_table(s.sender, s.icon)));
        case 3: return text_result(result, event_name(s, event));
        case 4: {
            auto d = std::make_unique<EventDescription>();
            const bool ok = event >= 0 && entry_at(read_table(s.sender, s.icon), event, d.get());
            return text_result(result, ok ? d->description : "");
        }
        case 5: return int_result(result, eevt_subscribes(response, by_name, s.icon, event_name(s, event)));
        case 6:
            eevt_change_subscription(response, by_name, s.icon, event_name(s, event), arg_int(argc, argv, 4));
            return int_result(result, 0);
        default: return int_result(result, 0);
    }
}

}  // namespace

// ---- senders ---------------------------------------------------------------------------------

std::string eevt_sender_plux_name(EevtSender* sender) {
    const EevtHost* h = eevt_host();
    if (!sender || !h->sender_name) return "";
    char name[EEVT_NAME_MAX] = {};
    if (h->sender_name(sender, name, EEVT_NAME_MAX)) return EEVT_PLUX_PREFIX;
    name[EEVT_NAME_MAX - 1] = 0;
    return std::string(EEVT_PLUX_PREFIX) + name;
}

void eevt_forget_senders() {
    for (EevtSender* s : g_plux) eevt_release_sender(s);
    g_plux.clear();
    g_plux_count = -1;
}

std::string eevt_arg_name(EevtSender* sender, NodeId sender_icon, const std::string& sender_name,
                          const std::string& event_name, int32_t index) {
    if (!arg_index_ok(index)) return "";
    const uint32_t who = eevt_symbol(sender_name.c_str());
    const uint32_t key[4] = {who, eevt_symbol(event_name.c_str()), sender_icon, static_cast<uint32_t>(index)};
    uint32_t name = 0;
    if (!eevt_cache_find(eevt_arg_cache(), key, &name)) {
        each_entry(read_table(sender, sender_icon), [&](const EventDescription& d) {
            const uint32_t event = eevt_symbol(d.name);
            const int32_t n = std::min(d.arg_count, static_cast<int32_t>(EEVT_ARG_SLOTS));
            for (int32_t j = 0; j < n; ++j) {
                const uint32_t k[4] = {who, event, sender_icon, static_cast<uint32_t>(j)};
                if (d.arg_names[j][0]) eevt_cache_add(eevt_arg_cache(), k, eevt_symbol(d.arg_names[j]));
            }
            return true;
        });
        // The table is read once per (sender, event, argument): a miss is kept too.
        if (!eevt_cache_find(eevt_arg_cache(), key, &name)) eevt_cache_add(eevt_arg_cache(), key, 0);
    }
    return name ? eevt_symbol_text(name) : "";
}

// ---- the catalogue -----------------------------------------------------------------------------

ScriptValue* eevt_catalogue(ScriptValue* result, int argc, ScriptValue* argv) {
    const int32_t op = arg_int(argc, argv, 0);
    const NodeId response = static_cast<NodeId>(arg_int(argc, argv, 1));
    switch (op) {
        case 0: return int_result(result, static_cast<int32_t>(sprite_senders().size()) + plux_count());
        case 1: case 2: case 3: case 4: case 5: case 6: return sender_op(result, op, argc, argv);
        case 7:
            if (nd_is_valid(response)) {
                if (arg_int(argc, argv, 4)) eevt_activate_response(response);
                else eevt_deactivate_response(response);
            }
            return int_result(result, 0);
        case 8: case 9:
            if (nd_is_valid(response)) nd_set_prop(response, EEVT_PROP_SUSPEND, op == 8 ? 1 : 0);
            return int_result(result, 0);
        default: ev_value_clear(result); return result;
    }
}
