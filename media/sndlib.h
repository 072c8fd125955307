// The sound libraries, libsndfile and FluidSynth, opened when a sound
// first needs them: linked into the program they would be loaded, with the
// dozens of libraries they bring, at every start of the player, most of
// which play no such sound.  Only the decoders include this header.
#pragma once
#include <fluidsynth.h>
#include <sndfile.h>

#define L6_SNDFILE_FUNCTIONS(X) X(sf_open_virtual) X(sf_readf_short) X(sf_seek) X(sf_close) X(sf_command) X(sf_error)

#define L6_FLUID_FUNCTIONS(X)                                                                                        \
    X(new_fluid_settings) X(delete_fluid_settings) X(fluid_settings_setnum) X(fluid_settings_setstr)                 \
    X(fluid_settings_setint) X(new_fluid_synth) X(delete_fluid_synth) X(fluid_synth_sfload)                          \
    X(fluid_synth_system_reset) X(fluid_synth_write_s16) X(new_fluid_player) X(delete_fluid_player)                  \
    X(fluid_player_add_mem) X(fluid_player_seek) X(fluid_player_play) X(fluid_player_stop)                           \
    X(fluid_set_log_function) X(fluid_is_soundfont)

#define L6_SNDLIB_SLOT(name) decltype(&::name) name = nullptr;

struct SndfileApi {
    L6_SNDFILE_FUNCTIONS(L6_SNDLIB_SLOT)
};
struct FluidApi {
    L6_FLUID_FUNCTIONS(L6_SNDLIB_SLOT)
};

#undef L6_SNDLIB_SLOT

// Each library's functions, the library opened on the first call; null
// when it cannot be opened or lacks one of them (asked once a run).
const SndfileApi* sndlib_sndfile();
const FluidApi* sndlib_fluid();
