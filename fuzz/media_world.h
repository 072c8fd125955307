// The media provider's world of the media fuzz targets: strings, memory,
// the dictionaries and lists, the fake clock, a run that trusts no host
// (so no registration cache file is read or written) and the plug-in host
// with the provider's classes registered.  Taken down in reverse.
#pragma once
#include <cstdlib>

#include "hostlink/inet.h"
#include "playback/mview.h"
#include "playback/mprov.h"
#include "platform/backend/wave.h"
#include "platform/sys/clock.h"
#include "plugin/veahost.h"
#include "plugin/viewer.h"
#include "script/list.h"
#include "shell/mem.h"
#include "shell/str.h"
#include "shell/symd.h"

inline void media_world_up() {
    str_init(0, 7);
    mem_init_budget();
    symd_create_global();
    list_store_init();
    pf::clock_use_fake(1000);
    inet_test_set_trust_mode(1);
    mprov_register();
    if (vea_start_host() != VEA_OK) std::abort();
}

inline void media_world_down() {
    vea_stop_host();
    vea_clear_builtin_providers();
    list_store_free();
    symd_free_global();
}

// The sound targets' world: the media world on the headless backend and
// the viewer's sound player, released with the world at exit.
inline SoundPlayer* media_sound_world_up() {
    static SoundPlayer* player = nullptr;
    setenv("L6_BACKEND", "headless", 1);
    media_world_up();
    auto* viewer = reinterpret_cast<MviewIface*>(viewer_get());
    if (!viewer || viewer->vt->SoundServices(viewer, &player) != VEA_OK) std::abort();
    std::atexit([] {
        player->vt->Release(player);
        pf::wave_reset();
        media_world_down();
    });
    return player;
}
