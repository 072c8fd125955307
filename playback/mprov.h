// The player's own media provider: the classes that plug-ins would
// otherwise supply (media viewers and readers, the local-file class, the
// network transport), offered as a second built-in provider.  Its classes
// carry precedence 0, so an installed Plux of the same class replaces one
// of them without a duplicate.
#pragma once
#include <cstdint>

#include "plugin/include/vea.h"

// One interface of a class: its id, its slot count and its method table
// (null: the interface is listed but answers "not offered" in every slot).
struct MprovIface {
    VeaGuid iid;
    int slots;
    const void* table;
};

// One class: its id, its instance size (header included), its init and
// destroy, and its interfaces.
struct MprovClass {
    VeaGuid id;
    uint32_t size;
    VeaInitFn init;
    VeaDestroyFn destroy;
    const MprovIface* ifaces;
    int count;
};

// The instance size of a class whose own fields take `bytes`.
constexpr uint32_t mprov_size(uint32_t bytes) {
    return static_cast<uint32_t>(sizeof(VeaClassInstance)) + ((bytes + 7) & ~7u);
}

// The provider's entries, as the Vea host calls them.
VeaResult mprov_class_object(const VeaGuid* class_id, const VeaGuid* iid, void** out);
VeaResult mprov_interface(VeaClassInstance* instance, const VeaGuid* class_id, const VeaGuid* iid, void** out);
VeaResult mprov_class_form(const VeaGuid* class_id, uint32_t* size, VeaInitFn* init, VeaDestroyFn* destroy);
VeaResult mprov_can_unload();
VeaResult mprov_class_info(VeaAllocator* allocator, VeaClassInfo** out);

// Registers the provider with the Vea host; called before the host starts.
VeaResult mprov_register();

// The class table (for tests and the registration).
const MprovClass* mprov_find_class(const VeaGuid* class_id);
int mprov_class_count();
const MprovClass* mprov_class_at(int index);
