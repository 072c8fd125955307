// Dead tables: when an object is destroyed its table pointer is replaced by
// one whose every slot answers VEA_E_DEAD (null where a slot answers a
// pointer), so that a stale call fails instead of running freed code.  The
// slots are typed per interface, so no call goes through a function of
// another type.
#pragma once
#include <type_traits>

#include "plugin/include/vea.h"

template <typename F>
struct VeakDeadSlot;

template <typename R, typename... A>
struct VeakDeadSlot<R (*)(A...)> {
    static R call(A...) {
        if constexpr (std::is_pointer_v<R>)
            return nullptr;
        else
            return static_cast<R>(VEA_E_DEAD);
    }
};

#define VEAK_DEAD(Table, slot) VeakDeadSlot<decltype(Table::slot)>::call
