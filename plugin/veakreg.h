// The class registry: which provider supplies a (class id, interface id)
// pair.  Rebuilt from the providers' class-info tables at the end of every
// scan; competing registrations of a class are settled by their
// precedences, and an exact tie is reported as a duplicate.
#pragma once
#include <cstdint>

#include "plugin/include/vea.h"

struct VeaRegEntry {
    VeaRegEntry* next;
    const VeaClassInfo* info;   // in its provider's table
    PluxLibrary* provider;
};

constexpr int VEAK_REG_CHAINS = 1021;

struct VeaClassRegistry {
    VeaRegEntry* chains[VEAK_REG_CHAINS];
};

VeaResult veak_reg_new(VeaClassRegistry** out, VeaAllocator* a);
// Inserts every record of the table before its end record.  A table whose
// end record does not come within VEA_CLASS_INFO_MAX records is refused
// whole with VEA_E_INVALID_ARG.
VeaResult veak_reg_add_provider(VeaClassRegistry* t, VeaAllocator* a, const VeaClassInfo* table,
                                PluxLibrary* provider, bool* duplicate);
// Inserts one entry (taking it over); true when it met a duplicate.
bool veak_reg_insert(VeaClassRegistry* t, VeaRegEntry* n, VeaAllocator* a);
// The provider of the pair, falling back to the generic class; the class
// id of the record that matched goes to *matched.  Null when none.
PluxLibrary* veak_reg_lookup(VeaClassRegistry* t, const VeaGuid* class_id, const VeaGuid* iid,
                             const VeaGuid** matched);
using VeakRegFn = int (*)(const VeaGuid* class_id, const VeaGuid* iid, PluxLibrary* provider, void* data);
int veak_reg_enumerate(VeaClassRegistry* t, VeakRegFn fn, void* data);
void veak_reg_free(VeaClassRegistry** t, VeaAllocator* a);

// The number of records before the end record, or -1 when it does not come
// within VEA_CLASS_INFO_MAX records.
int32_t veak_class_info_count(const VeaClassInfo* table);
