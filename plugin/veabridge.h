// What the Vea host starts beside itself: the bridges of the subsystems
// that use plug-ins (each does nothing until its subsystem sets it), and
// the hooks through which the engine below reaches the host.
#pragma once
#include "plugin/include/vea.h"

// Start-up steps 3-7, in this order; shut-down stops them in the host's
// own order (sprites, scripting, assets, transitions, media).
enum VeaBridgeId { VEA_BRIDGE_ASSETS, VEA_BRIDGE_MEDIA, VEA_BRIDGE_FX, VEA_BRIDGE_SCRIPT, VEA_BRIDGE_SPRITES, VEA_BRIDGES };
struct VeaBridge {
    VeaResult (*start)() = nullptr;   // unset: success
    void (*stop)() = nullptr;
};
void vea_set_bridge(VeaBridgeId id, const VeaBridge& bridge);
// The first failing start's result.
VeaResult vea_bridges_start();
void vea_bridges_stop();

// The host callback's services and the piece access class, the value
// formatter, the notification hooks, the external events' host
// slots and the script functions' hook.
void vea_host_install_hooks();
void vea_host_remove_hooks();
