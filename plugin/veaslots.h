// Building the tables of host interfaces: the three generic slots typed
// for an interface, and a table of untyped slots for interfaces whose
// reserved slots take varying arguments.
#pragma once
#include "plugin/veaiface.h"

#define VEA_GENERIC_SLOTS(T)                                                          \
    reinterpret_cast<VeaResult (*)(T*, const VeaGuid*, void**)>(vea_iface_query),     \
        reinterpret_cast<uint32_t (*)(T*)>(vea_iface_add_ref),                         \
        reinterpret_cast<uint32_t (*)(T*)>(vea_iface_release)

// A slot of a table written as an array: any function, called through the
// typed table a plug-in sees.
using VeaSlot = void (*)();
template <class F>
VeaSlot vea_slot(F f) {
    return reinterpret_cast<VeaSlot>(f);
}

// A slot that takes its arguments and answers 0.
inline VeaResult vea_ignored() { return VEA_OK; }
