// Host interface objects and the built-in class table.
//
// Every interface the host hands out is a small object of its own (table,
// owning instance, count) taken from the owner's allocator; it holds one
// reference on its owner for its life and one per reference on itself.
// One process-wide count of live interface objects tells whether the
// built-in classes can be "unloaded".  The class table describes the ten
// classes the host implements; the runtime reads it through the five entry
// operations of a built-in provider, as it reads a Plux.
#pragma once
#include <cstdint>

#include "plugin/include/vea.h"
#include "shell/syserr.h"

// A 16-byte identifier from its text form "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX".
constexpr uint8_t vea_hex_digit(char c) {
    return static_cast<uint8_t>(c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c - 'a' + 10);
}
constexpr uint32_t vea_hex(const char* s, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 4) | vea_hex_digit(s[i]);
    return v;
}
constexpr VeaGuid vea_guid(const char* s) {
    VeaGuid g{vea_hex(s, 8), static_cast<uint16_t>(vea_hex(s + 9, 4)), static_cast<uint16_t>(vea_hex(s + 14, 4)), {}};
    g.data4[0] = static_cast<uint8_t>(vea_hex(s + 19, 2));
    g.data4[1] = static_cast<uint8_t>(vea_hex(s + 21, 2));
    for (int i = 0; i < 6; ++i) g.data4[2 + i] = static_cast<uint8_t>(vea_hex(s + 24 + 2 * i, 2));
    return g;
}

// ---- interface objects -------------------------------------------------------

// A new interface object of the owner with the table: one reference, two
// on the owner.  VEA_E_OUT_OF_MEMORY (and null) when the owner's allocator
// has no room.
VeaResult vea_iface_create(VeaClassInstance* owner, const void* table, void** out);
// The generic slots every host table starts with.
VeaResult vea_iface_query(void* self, const VeaGuid* iid, void** out);
uint32_t vea_iface_add_ref(void* self);
uint32_t vea_iface_release(void* self);
inline VeaClassInstance* vea_iface_owner(void* self) { return static_cast<VeaInterface*>(self)->owner; }
// Interface objects that exist now (all built-in classes together).
int32_t vea_iface_live_count();

// A slot of a service the player does not offer.
VeaResult vea_not_offered();
// The method table of an interface that is listed but not offered: every
// slot past the first three answers VEA_E_NOT_OFFERED.
const void* vea_iface_not_offered_table();

// ---- the door between plug-in and host --------------------------------------

// Runs a host method a plug-in called.  An internal error raised inside it
// must not unwind through the plug-in's frames: it is kept, the plug-in is
// answered `fail` (VEA_E_NOT_READY for a result), and the error is raised
// again by vea_door_rethrow once control is back in host code.
void vea_door_keep(const SyserrJump& jump);
template <class R, class F>
R vea_door(R fail, F&& body) {
    try {
        return body();
    } catch (const SyserrJump& jump) {
        vea_door_keep(jump);
        return fail;
    }
}
// Raises a kept internal error; nothing when none is kept.
void vea_door_rethrow();

// ---- the class table -----------------------------------------------------------

// The five entry operations of the built-in provider.
VeaResult vea_builtin_class_object(const VeaGuid* class_id, const VeaGuid* iid, void** out);
VeaResult vea_builtin_interface(VeaClassInstance* instance, const VeaGuid* class_id, const VeaGuid* iid, void** out);
VeaResult vea_builtin_class_form(const VeaGuid* class_id, uint32_t* size, VeaInitFn* init, VeaDestroyFn* destroy);
VeaResult vea_builtin_can_unload();
VeaResult vea_builtin_class_info(VeaAllocator* allocator, VeaClassInfo** out);

// Later subsystems fill their class's row: the instance form and the
// tables of its interfaces (an interface left unset answers
// VEA_E_NOT_OFFERED in its slots).  VEA_E_NO_CLASS / VEA_E_NO_INTERFACE
// for a class or interface not in the table.
VeaResult vea_set_class_form(const VeaGuid* class_id, uint32_t size, VeaInitFn init, VeaDestroyFn destroy);
VeaResult vea_set_interface_table(const VeaGuid* class_id, const VeaGuid* iid, const void* table);

// Counts of the table, for its tests.
int vea_class_count();
int vea_interface_count();
