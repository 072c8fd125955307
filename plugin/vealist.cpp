// List services.  The plug-in's list record is only read: its entry keeps
// the list and its one reference through the call, so the record ends as
// it came in.  Elements, names and values go in as copies and come out as
// new values.
#include "plugin/vealist.h"

#include "plugin/veah.h"
#include "plugin/veaiface.h"
#include "plugin/veaval.h"
#include "script/list.h"

namespace {

// Backs the three function tables through which a plug-in makes, reads and changes script lists.
// The tables' lambdas only settle the list kind, the argument order and the choice between adding,
// setting and inserting, so the tables share one set of helpers. In each helper, list_of turns the
// plug-in's record into the script's own list value or refuses it, Arg converts what comes in, and
// give converts what goes out. Positions count from 1, which leaves 0 free to mean that a search
// found nothing.
enum Need { kAny, kLinear, kProperty };

// The list a list value refers to, when it is of the kind needed.
const ScriptValue* list_of(const VeaValue* v, Need need) {
    if (!v) return nullptr;
    if (v->type != VEA_VALUE_LIST && v->type != VEA_VALUE_PROPLIST) return nullptr;
    // kAny skips both of these tests, so it lets either kind through.
    if (need == kLinear && v->type != VEA_VALUE_LIST) return nullptr;
    if (need == kProperty && v->type != VEA_VALUE_PROPLIST) return nullptr;
    const ScriptValue* list = veah_list(v->payload);
    // The record holds a handle and not the list, so the handle is looked up on each call and a
    // list that is no longer current is refused.
    if (!list || !list_value_is_current(list)) return nullptr;
    uint8_t t = ev_type(list);
    bool linear = t == EV_LIST;
    // The type in the record must agree with the list behind it. A record marked
    // VEA_VALUE_PROPLIST whose payload leads to an EV_LIST compares false with true and gives
    // null, so no caller runs a property call on a linear list.
    return (v->type == VEA_VALUE_LIST) == linear ? list : nullptr;
}

// Every code other than 0 and EV_ERR_BAD comes out as out of memory.
VeaResult map(int code) { return code == 0 ? VEA_OK : code == EV_ERR_BAD ? VEA_E_INVALID_ARG : VEA_E_OUT_OF_MEMORY; }

// An argument as a script value of its own (a copy).
struct Arg {
    ScriptValue sv{};
    // Stays in force when the pointer is null, so callers need just the one test of r for a
    // missing and for an unconvertible argument.
    VeaResult r = VEA_E_INVALID_ARG;
    explicit Arg(const VeaValue* v) {
        // Cleared before the first return, because the destructor frees sv even when nothing was
        // converted.
        ev_value_clear(&sv);
        if (!v) return;
        // The conversion takes a record it may write to, while the caller's is const, so it works
        // on a copy of the record.
        VeaValue copy = *v;
        r = vea_value_to_runtime(&copy, &sv, 0);
    }
    ~Arg() { ev_value_free(&sv); }
    // A copied Arg would free the same script value twice.
    Arg(const Arg&) = delete;
    Arg& operator=(const Arg&) = delete;
};

// A result handed out as a new value; freed when that cannot be done.
VeaResult give(ScriptValue* sv, VeaValue* out) {
    // After this call the caller must not free sv: it has either passed to out or been freed here.
    VeaResult r = vea_value_from_runtime(sv, out, 1);
    if (r != VEA_OK) ev_value_free(sv);
    return r;
}

// On an empty list the count is 0, so every position is refused.
bool in_range(const ScriptValue* list, int32_t i) { return i >= 1 && i <= list_value_count(list); }

VeaResult new_list(uint8_t kind, VeaValue* out) {
    return vea_door(VEA_E_NOT_READY, [&] {
        if (!out) return VEA_E_INVALID_ARG;
        ScriptValue sv;
        // sv is filled by list_value_new, and nothing is freed when that fails.
        if (!list_value_new(kind, 0, &sv)) return VEA_E_OUT_OF_MEMORY;
        return give(&sv, out);
    });
}

// Answers 0 for an empty list and also for a record that is no usable list, so the caller can't
// tell the two apart.
int32_t count(VeaValue* v) {
    return vea_door(0, [&] {
        const ScriptValue* l = list_of(v, kAny);
        return l ? list_value_count(l) : 0;
    });
}

VeaResult append(VeaValue* v, const VeaValue* value) {
    return vea_door(VEA_E_NOT_READY, [&] {
        const ScriptValue* l = list_of(v, kLinear);
        if (!l) return VEA_E_INVALID_ARG;
        Arg a(value);
        // Tests like this one rely on VEA_OK being zero.
        if (a.r) return a.r;
        return map(list_value_append(l, &a.sv));
    });
}

VeaResult get_at(VeaValue* v, int32_t i, VeaValue* out, Need need) {
    return vea_door(VEA_E_NOT_READY, [&] {
        const ScriptValue* l = list_of(v, need);
        if (!l || !out || !in_range(l, i)) return VEA_E_INVALID_ARG;
        ScriptValue sv;
        ev_value_clear(&sv);
        // A property list is read by position here too, but gives only the value; get_pair_at
        // gives the name with it.
        int code = need == kLinear ? list_value_get_at(l, i, &sv) : list_value_value_at(l, i, &sv);
        if (code) return map(code);
        return give(&sv, out);
    });
}

VeaResult set_at(VeaValue* v, int32_t i, const VeaValue* value) {
    return vea_door(VEA_E_NOT_READY, [&] {
        const ScriptValue* l = list_of(v, kLinear);
        // Setting never lengthens the list: in a list of three, position 4 is refused here, though
        // insert_at takes it.
        if (!l || !in_range(l, i)) return VEA_E_INVALID_ARG;
        Arg a(value);
        if (a.r) return a.r;
        return map(list_value_set_at(l, i, &a.sv));
    });
}

VeaResult add_prop(VeaValue* v, const VeaValue* name, const VeaValue* value, bool set) {
    return vea_door(VEA_E_NOT_READY, [&] {
        const ScriptValue* l = list_of(v, kProperty);
        if (!l) return VEA_E_INVALID_ARG;
        // Both arguments are converted before either is tested. Their destructors free them on
        // each way out, and when both are bad the name's error is the one reported.
        Arg n(name), a(value);
        if (n.r) return n.r;
        if (a.r) return a.r;
        int code = set ? list_value_set_prop(l, &n.sv, &a.sv) : list_value_add_prop(l, &n.sv, &a.sv);
        // Does not go through map: here EV_ERR_BAD is reported as out of memory as well.
        return code ? VEA_E_OUT_OF_MEMORY : VEA_OK;
    });
}

VeaResult get_prop(VeaValue* v, const VeaValue* name, VeaValue* out) {
    return vea_door(VEA_E_NOT_READY, [&] {
        const ScriptValue* l = list_of(v, kProperty);
        if (!l || !out) return VEA_E_INVALID_ARG;
        Arg n(name);
        if (n.r) return n.r;
        ScriptValue sv;
        ev_value_clear(&sv);
        if (int code = list_value_get_prop(l, &n.sv, &sv)) return map(code);
        return give(&sv, out);
    });
}

VeaResult find(VeaValue* v, const VeaValue* value, int32_t* out, Need need) {
    return vea_door(VEA_E_NOT_READY, [&] {
        // Zeroed before the list is checked, so a refused call also leaves 0 in out.
        if (out) *out = 0;
        const ScriptValue* l = list_of(v, need);
        if (!l || !out) return VEA_E_INVALID_ARG;
        // For a property list the last argument of the search below is 1 and the pairs' values are
        // searched; delete_prop passes 0 to look for a name.
        Arg a(value);
        if (a.r) return a.r;
        *out = list_value_find(l, &a.sv, need == kProperty ? 1 : 0);
        // A value that isn't in the list gives the same result as a bad argument.
        return *out ? VEA_OK : VEA_E_INVALID_ARG;
    });
}

// With three elements, positions 1 to 4 are taken and 0 and 5 are refused; an empty list takes
// only position 1.
VeaResult insert_at(VeaValue* v, int32_t i, const VeaValue* value) {
    return vea_door(VEA_E_NOT_READY, [&] {
        const ScriptValue* l = list_of(v, kLinear);
        // One past the end appends.
        if (!l || i < 1 || i > list_value_count(l) + 1) return VEA_E_INVALID_ARG;
        Arg a(value);
        if (a.r) return a.r;
        return map(list_value_insert_at(l, i, &a.sv));
    });
}

VeaResult delete_at(VeaValue* v, int32_t i, Need need) {
    return vea_door(VEA_E_NOT_READY, [&] {
        const ScriptValue* l = list_of(v, need);
        if (!l || !in_range(l, i)) return VEA_E_INVALID_ARG;
        return map(list_value_delete_at(l, i));
    });
}

// Writes value and name only once both halves are converted, so a failure leaves the plug-in's two
// records as they were.
VeaResult get_pair_at(VeaValue* v, int32_t i, VeaValue* value, VeaValue* name) {
    return vea_door(VEA_E_NOT_READY, [&] {
        const ScriptValue* l = list_of(v, kProperty);
        if (!l || !value || !name || !in_range(l, i)) return VEA_E_INVALID_ARG;
        ScriptValue sv, sn;
        ev_value_clear(&sv);
        ev_value_clear(&sn);
        if (int code = list_value_value_at(l, i, &sv)) return map(code);
        if (int code = list_value_name_at(l, i, &sn)) {
            // The value was already fetched and has no other owner yet.
            ev_value_free(&sv);
            return map(code);
        }
        VeaValue got_value, got_name;
        // On failure give has freed sv itself, so only the name is left to free.
        if (VeaResult r = give(&sv, &got_value)) {
            ev_value_free(&sn);
            return r;
        }
        if (VeaResult r = give(&sn, &got_name)) {
            // The value is a plug-in value by now, so it is freed with vea_value_free and not with
            // ev_value_free.
            vea_value_free(&got_value);
            return r;
        }
        *value = got_value;
        *name = got_name;
        return VEA_OK;
    });
}

VeaResult pair_at(VeaValue* v, int32_t i, const VeaValue* name, const VeaValue* value, bool insert) {
    return vea_door(VEA_E_NOT_READY, [&] {
        const ScriptValue* l = list_of(v, kProperty);
        int32_t n = l ? list_value_count(l) : 0;
        // With two pairs, setting takes positions 1 and 2, and inserting takes 1 to 3, where 3
        // adds at the end.
        if (!l || i < 1 || i > n + (insert ? 1 : 0)) return VEA_E_INVALID_ARG;
        Arg an(name), av(value);
        if (an.r) return an.r;
        if (av.r) return av.r;
        return map(insert ? list_value_insert_pair_at(l, i, &an.sv, &av.sv)
                          : list_value_set_pair_at(l, i, &an.sv, &av.sv));
    });
}

VeaResult delete_prop(VeaValue* v, const VeaValue* name) {
    return vea_door(VEA_E_NOT_READY, [&] {
        const ScriptValue* l = list_of(v, kProperty);
        if (!l) return VEA_E_INVALID_ARG;
        Arg n(name);
        if (n.r) return n.r;
        // The search gives one position, so one call deletes one pair.
        int32_t i = list_value_find(l, &n.sv, 0);
        if (!i) return VEA_E_INVALID_ARG;
        return map(list_value_delete_at(l, i));
    });
}

// The three slots that begin each table. The functions are the same for all interfaces, and the
// casts only give them the interface's own pointer type.
#define GENERIC(T)                                                                     \
    reinterpret_cast<VeaResult (*)(T*, const VeaGuid*, void**)>(vea_iface_query),     \
        reinterpret_cast<uint32_t (*)(T*)>(vea_iface_add_ref),                         \
        reinterpret_cast<uint32_t (*)(T*)>(vea_iface_release)

using S = IVeaListServices;
// The slots are filled by position, so their order must stay that of the interface's declaration.
const IVeaListServicesVtbl kServices = {
    GENERIC(S),
    [](S*, VeaValue* out) { return new_list(EV_LIST, out); },
    [](S*, VeaValue* l, const VeaValue* v) { return append(l, v); },
    [](S*, VeaValue* l) { return count(l); },
    [](S*, VeaValue* l, int32_t i, VeaValue* out) { return get_at(l, i, out, kLinear); },
    [](S*, VeaValue* l, int32_t i, const VeaValue* v) { return set_at(l, i, v); },
    [](S*, VeaValue* out) { return new_list(EV_PROPLIST, out); },
    [](S*, VeaValue* l, const VeaValue* n, const VeaValue* v) { return add_prop(l, n, v, false); },
    [](S*, VeaValue* l, const VeaValue* n, VeaValue* out) { return get_prop(l, n, out); },
    [](S*, VeaValue* l, const VeaValue* n, const VeaValue* v) { return add_prop(l, n, v, true); },
    [](S*, VeaValue* l, int32_t i, VeaValue* out) { return get_at(l, i, out, kProperty); },
};

using L = IVeaLinearLists;
const IVeaLinearListsVtbl kLinearTable = {
    GENERIC(L),
    [](L*, VeaValue* out) { return new_list(EV_LIST, out); },
    [](L*, VeaValue* l) { return count(l); },
    [](L*, VeaValue* l, int32_t i, VeaValue* out) { return get_at(l, i, out, kLinear); },
    [](L*, VeaValue* l, int32_t i, const VeaValue* v) { return set_at(l, i, v); },
    [](L*, VeaValue* l, const VeaValue* v) { return append(l, v); },
    [](L*, VeaValue* l, const VeaValue* v, int32_t* out) { return find(l, v, out, kLinear); },
    [](L*, VeaValue* l, int32_t i, const VeaValue* v) { return insert_at(l, i, v); },
    [](L*, VeaValue* l, int32_t i) { return delete_at(l, i, kLinear); },
};

using P = IVeaPropertyLists;
// The slot that sets a pair gets the value before the name, while the one that inserts a pair gets
// the name first. Both are pointers of the same type, so the compiler would not notice a swap; the
// lambdas bring them into the order pair_at expects.
const IVeaPropertyListsVtbl kPropertyTable = {
    GENERIC(P),
    [](P*, VeaValue* out) { return new_list(EV_PROPLIST, out); },
    [](P*, VeaValue* l) { return count(l); },
    [](P*, VeaValue* l, int32_t i, VeaValue* v, VeaValue* n) { return get_pair_at(l, i, v, n); },
    [](P*, VeaValue* l, int32_t i, const VeaValue* v, const VeaValue* n) { return pair_at(l, i, n, v, false); },
    [](P*, VeaValue* l, const VeaValue* n, const VeaValue* v) { return add_prop(l, n, v, false); },
    [](P*, VeaValue* l, const VeaValue* n, VeaValue* out) { return get_prop(l, n, out); },
    [](P*, VeaValue* l, const VeaValue* n, const VeaValue* v) { return add_prop(l, n, v, true); },
    [](P*, VeaValue* l, const VeaValue* v, int32_t* out) { return find(l, v, out, kProperty); },
    [](P*, VeaValue* l, int32_t i, const VeaValue* n, const VeaValue* v) { return pair_at(l, i, n, v, true); },
    [](P*, VeaValue* l, int32_t i) { return delete_at(l, i, kProperty); },
    [](P*, VeaValue* l, const VeaValue* n) { return delete_prop(l, n); },
};

}  // namespace

// The pointer is untyped and leads to a static table: it stays valid and is not to be freed.
const void* vealist_services_table() { return &kServices; }
const void* vealist_linear_table() { return &kLinearTable; }
const void* vealist_property_table() { return &kPropertyTable; }
