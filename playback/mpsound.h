// The provider's sound classes (the asset, its actor and the player) share
// the voice that a sound actor last started: the player drives that one.
#pragma once
#include <cstdint>

#include "playback/mprov.h"
#include "platform/backend/wave.h"

const MprovClass* mpsound_asset_class();
const MprovClass* mpsound_actor_class();
const MprovClass* msplay_class();

// The voice the provider's sound actors last started; 0 when that actor
// has been released (its voice closed) or none started yet.
pf::WaveVoice mpsound_current_voice();
// Hands every sound that is decoded as it plays the frames its voice has
// room for (the sound player's service and status calls do it).
void mpsound_feed();
