// The sound player that the media services object (the viewer) makes in
// its slot 20: it drives the one voice that the provider's sound actors
// last started (sound actors start their voice when made and stop it when
// released).  Slots counted from 0: 2 release; 3 service; 5 position;
// 6 seek; 7 resume; 8 status; 9 stop; 10 pause.
#pragma once
#include <cstdint>

#include <cstddef>

#include "plugin/include/vea.h"
#include "plugin/veaiface.h"

struct SoundPlayer;
struct SoundPlayerVtbl {
    VEA_IFACE_HEAD(SoundPlayer);
    // Non-zero once when a voice has become audible since the last call.
    int32_t (*Service)(SoundPlayer* self);
    int32_t (*Reserved4)(SoundPlayer* self);
    // The frame reached in the current pass into *out; non-zero on success.
    int32_t (*GetPosition)(SoundPlayer* self, int32_t reserved, int32_t* out);
    // Moves to a frame of a sound that still plays; non-zero on success.
    int32_t (*Seek)(SoundPlayer* self, int32_t reserved, int32_t position);
    int32_t (*Resume)(SoundPlayer* self, int32_t reserved);
    // 1 while the voice still plays (paused counts as playing), else 0.
    int32_t (*Status)(SoundPlayer* self, int32_t reserved);
    int32_t (*Stop)(SoundPlayer* self, int32_t reserved);
    int32_t (*Pause)(SoundPlayer* self, int32_t reserved);
};
struct SoundPlayer {
    const SoundPlayerVtbl* vt;
};
static_assert(offsetof(SoundPlayerVtbl, Service) == 3 * sizeof(void*));
static_assert(offsetof(SoundPlayerVtbl, GetPosition) == 5 * sizeof(void*));
static_assert(offsetof(SoundPlayerVtbl, Pause) == 10 * sizeof(void*));

// The provider's sound player class and its interface.
inline constexpr VeaGuid MSPLAY_CLSID = vea_guid("7E1A0201-0000-4000-8000-00000000B5D1");
inline constexpr VeaGuid MSPLAY_IID = vea_guid("7E1A0202-0000-4000-8000-00000000B5D2");
