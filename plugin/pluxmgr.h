// The Plux cache manager's making: the runtime object makes one through
// these hooks (the default ones of veak_set_manager_hooks).
#pragma once
#include "plugin/veakrt.h"

const VeakManagerHooks* plux_manager_hooks();
