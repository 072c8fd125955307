// The Sound module's shared state, between its files.
#pragma once
#include <cstdint>

#include "playback/exsound.h"

struct PlayState {
    int created = 0;
    int alerts_off = 0;
    int playing = 0;
    int paused = 0;
    int preroll_pending = 0;
    int32_t poll_task = 0;
    int in_poll = 0;
    int end_pending = 0;
    int wait_flag = 0;
    NodeId icon = 0;
    NodeId wait_icon = 0;
    NodeId next_icon = 0;
    int32_t repeat_count = 0;
    int perpetual = 0;
    int next_pending = 0;
    int32_t count_copy = 0;
    ImportedMedia* media = nullptr;
    MemHandle data = 0;
    uint32_t data_format = 0;
    int32_t rate = EXSOUND_RATE_ONE;
    // The device holds a stream of this sound.
    int started = 0;
    // exsound_poll's last service, so that polls within 100 ms serve once.
    int serviced = 0;
    uint32_t last_service = 0;
    // SoundAvailable, asked once (-1: not yet).
    int devices = -1;
};

PlayState& exsound_state();
const ExsoundDevice& exsound_device();
void exsound_finish();

// The media of the last button sound, kept while it may play; dropped
// when the next one takes its place and at shut-down.
void exsound_drop_button_media();
