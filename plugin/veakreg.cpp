/*
 * Keeps class registrations in hash chains and settles which provider wins when several offer the
 * same class. A provider's table is counted first, then inserted record by record: a class-wide
 * pass clears or refuses by class precedence, and then the exact pair is replaced, kept or added.
 * Entries point at the class info and the provider without owning them, so both must outlive the
 * registry.
 */
#include "plugin/veakreg.h"

#include <cstring>

#include "plugin/veakalloc.h"

namespace {

const VeaGuid kClassFactory = VEA_IID_CLASS_FACTORY;
const VeaGuid kGeneric = VEA_CLSID_GENERIC;
const VeaGuid kZero = {};

int chain_of(const VeaGuid* c, const VeaGuid* i) {
    // First fields of 1000 and 50 give 1050 % 1021, chain 29. Different pairs can share a chain,
    // so find_pair compares the full ids.
    return static_cast<int>((c->data1 + i->data1) % VEAK_REG_CHAINS);
}

// The class-wide pass: a registration with a class precedence removes every
// lower one of its class, whatever the interface, and is itself dropped by
// a higher one.  False when N is to be dropped.
bool class_wide_pass(VeaClassRegistry* t, const VeaClassInfo* n, VeaAllocator* a, bool* dup) {
    // The interface takes part in the hash, so records of one class are spread over the chains and
    // all of them must be visited.
    for (VeaRegEntry*& head : t->chains) {
        // Walks by the address of the link, so the first entry is unlinked like any other.
        for (VeaRegEntry** at = &head; *at;) {
            VeaRegEntry* e = *at;
            const VeaClassInfo* ei = e->info;
            if (ei->class_precedence == 0 || !veak_guid_equal(&ei->class_id, &n->class_id)) {
                at = &e->next;
                continue;
            }
            // Stored entries of a class with a non-zero precedence all share one value. With 5
            // stored, a 3 is refused here, while a 7 removes every 5.
            if (n->class_precedence < ei->class_precedence) return false;
            if (n->class_precedence > ei->class_precedence) {
                *at = e->next;
                veak_free(a, e);
                // The link already leads to the next entry, so it must not advance.
                continue;
            }
            if (veak_guid_equal(&n->interface_id, &kClassFactory) && veak_guid_equal(&ei->interface_id, &kClassFactory) &&
                ei->interface_precedence == n->interface_precedence)
                *dup = true;
            at = &e->next;
        }
    }
    return true;
}

VeaRegEntry* find_pair(VeaClassRegistry* t, const VeaGuid* c, const VeaGuid* i) {
    for (VeaRegEntry* e = t->chains[chain_of(c, i)]; e; e = e->next)
        if (veak_guid_equal(&e->info->class_id, c) && veak_guid_equal(&e->info->interface_id, i)) return e;
    return nullptr;
}

}  // namespace

VeaResult veak_reg_new(VeaClassRegistry** out, VeaAllocator* a) {
    *out = static_cast<VeaClassRegistry*>(veak_alloc(a, sizeof(VeaClassRegistry)));
    return *out ? VEA_OK : VEA_E_OUT_OF_MEMORY;
}

int32_t veak_class_info_count(const VeaClassInfo* table) {
    if (!table) return -1;
    for (int32_t i = 0; i < VEA_CLASS_INFO_MAX; ++i)
        if (veak_guid_equal(&table[i].class_id, &kZero)) return i;
    return -1;
}

bool veak_reg_insert(VeaClassRegistry* t, VeaRegEntry* n, VeaAllocator* a) {
    bool dup = false;
    const VeaClassInfo* ni = n->info;
    // A class precedence of 0 takes no part in this pass, either as the new record or as a stored
    // one.
    if (ni->class_precedence != 0 && !class_wide_pass(t, ni, a, &dup)) {
        veak_free(a, n);
        return dup;
    }
    if (VeaRegEntry* e = find_pair(t, &ni->class_id, &ni->interface_id)) {
        const VeaClassInfo* ei = e->info;
        // Both precedences must be at least as high. Against a stored class 0, interface 2, a new
        // class 5, interface 1 loses. On a full tie the later record wins, and it is reported here
        // only if both values are non-zero.
        if (ni->class_precedence >= ei->class_precedence && ni->interface_precedence >= ei->interface_precedence) {
            if (ni->class_precedence != 0 && ni->class_precedence == ei->class_precedence &&
                ni->interface_precedence != 0 && ni->interface_precedence == ei->interface_precedence)
                dup = true;
            // The ids are equal, so the entry can stay in its chain and only change what it points
            // at.
            e->info = ni;
            e->provider = n->provider;
        }
        // The new entry is freed whether it won or lost; only one linked into a chain lives on.
        veak_free(a, n);
        return dup;
    }
    VeaRegEntry*& head = t->chains[chain_of(&ni->class_id, &ni->interface_id)];
    n->next = head;
    head = n;
    return dup;
}

VeaResult veak_reg_add_provider(VeaClassRegistry* t, VeaAllocator* a, const VeaClassInfo* table,
                                PluxLibrary* provider, bool* duplicate) {
    *duplicate = false;
    int32_t count = veak_class_info_count(table);
    if (count < 0) return VEA_E_INVALID_ARG;
    for (int32_t i = 0; i < count; ++i) {
        auto* n = static_cast<VeaRegEntry*>(veak_alloc(a, sizeof(VeaRegEntry)));
        // Records inserted before the failure stay in the registry.
        if (!n) return VEA_E_OUT_OF_MEMORY;
        n->info = &table[i];
        n->provider = provider;
        if (veak_reg_insert(t, n, a)) *duplicate = true;
    }
    return VEA_OK;
}

PluxLibrary* veak_reg_lookup(VeaClassRegistry* t, const VeaGuid* class_id, const VeaGuid* iid,
                             const VeaGuid** matched) {
    if (matched) *matched = nullptr;
    if (!t || !class_id || !iid) return nullptr;
    VeaRegEntry* e = find_pair(t, class_id, iid);
    // The generic class is tried only when the exact pair has no entry.
    if (!e) e = find_pair(t, &kGeneric, iid);
    if (!e) return nullptr;
    if (matched) *matched = &e->info->class_id;
    return e->provider;
}

int veak_reg_enumerate(VeaClassRegistry* t, VeakRegFn fn, void* data) {
    for (VeaRegEntry* head : t->chains)
        for (VeaRegEntry* e = head; e;) {
            // Read before the call, as the entry is not touched again after it.
            VeaRegEntry* next = e->next;
            if (int r = fn(&e->info->class_id, &e->info->interface_id, e->provider, data)) return r;
            e = next;
        }
    return 0;
}

void veak_reg_free(VeaClassRegistry** t, VeaAllocator* a) {
    if (!t || !*t) return;
    for (VeaRegEntry* head : (*t)->chains)
        for (VeaRegEntry* e = head; e;) {
            // Must be read before the entry is freed.
            VeaRegEntry* next = e->next;
            veak_free(a, e);
            e = next;
        }
    veak_free(a, *t);
    *t = nullptr;
}
