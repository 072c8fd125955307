// The Sound icon and the one sound that plays: Sound icons, button sounds
// and the media functions all go through one play state (which icon
// plays, whether the flow waits for it, how often it repeats, its rate,
// whether it is paused) and a 100 ms polling task that notices the
// sound's start and its end.  The sound itself plays through a device
// table (the media provider's sound player over one voice); this module
// owns the decisions around it.
#pragma once
#include <cstdint>

#include "flow/exk.h"
#include "script/ev.h"
#include "shell/keyset.h"
#include "shell/mem.h"
#include "store/exmsg.h"
#include "store/nd.h"

struct ImportedMedia;

// Sound icon properties: rate in percent, start-when, times to play,
// until, the stored sound record; the icon-type part's repeat kind,
// concurrency (0 wait, 2 perpetual) and wait-for-previous bits.
constexpr uint16_t EXSOUND_EXPR_RATE = 1020, EXSOUND_EXPR_START = 1021, EXSOUND_EXPR_TIMES = 1022,
                   EXSOUND_EXPR_UNTIL = 1023;
constexpr uint16_t EXSOUND_ATTR_RECORD = 54;
// Where a sound kept in an external file is referred to: the first stored
// file reference among these attributes.
constexpr uint16_t EXSOUND_ATTR_FIRST_FILE = 1700, EXSOUND_ATTR_LAST_FILE = 1999;
constexpr uint32_t EXSOUND_PROP_REPEAT = 0x2020430;
constexpr uint32_t EXSOUND_PROP_CONCURRENCY = 0x20206C0;
constexpr int EXSOUND_PERPETUAL = 2;
constexpr int32_t EXSOUND_RATE_ONE = 0x10000;
constexpr int32_t EXSOUND_POLL_MS = 100;
constexpr int EXSOUND_ALERT = 90;
constexpr int EXSOUND_ERR_NULL = 8004, EXSOUND_ERR_REFUSED = 8006;
// The format record (exsound_get_format) and the header it may come from.
constexpr int EXSOUND_FORMAT_SIZE = 24;
constexpr int EXSOUND_HEADER_SIZE = 48;

// What the device starts: the icon's sound, or the caller's media or
// data, at a rate (16.16) and a loop count (0: until stopped).
struct ExsoundStart {
    NodeId icon = 0;
    ImportedMedia* media = nullptr;   // lent
    MemHandle data = 0;               // lent
    uint32_t data_format = 0;
    int32_t rate = EXSOUND_RATE_ONE;
    int32_t loops = 1;
};

// The player's operations over its one voice.  Unset operations answer
// as a player without sound: start fails with 8006, status says ended.
struct ExsoundDevice {
    int (*start)(const ExsoundStart* request) = nullptr;   // 0 or an error
    int (*service)() = nullptr;          // nonzero: audible since the last call
    int (*status)() = nullptr;           // 1 while playing
    int (*position)(int32_t* out) = nullptr;   // nonzero on success (samples)
    int (*seek)(int32_t samples) = nullptr;    // nonzero on success
    int (*pause)() = nullptr;            // nonzero on success
    int (*resume)() = nullptr;           // nonzero on success
    void (*stop)() = nullptr;
    void (*set_rate)(int32_t rate) = nullptr;
    // Drops the stream and the sound's display objects.
    void (*release)() = nullptr;
    // The wave output devices.
    int (*devices)() = nullptr;
    // The media-information record (24 bytes) of the icon's stored sound
    // record: 1 when it had one.
    int (*info)(NodeId icon, uint8_t out[EXSOUND_FORMAT_SIZE]) = nullptr;
    // The size in bytes that the media information of the icon's stored
    // sound record gives: 1 when it had one.
    int (*info_bytes)(NodeId icon, uint32_t* out) = nullptr;
};
// Installs the operations that are set (null: every one cleared).
void exsound_set_device(const ExsoundDevice* device);
// The player's device: the media provider's sound objects and the
// viewer's sound player.  Dropping it releases the player and the object.
void exsound_use_provider();
void exsound_drop_provider();

// ---- the play state ----
int exsound_init();
void exsound_shutdown();
int exsound_play_icon(NodeId icon, int wait);
// Takes `data` (a block the caller hands over: freed when the sound
// finishes); the same block as the playing one is kept, not freed.
int exsound_play(NodeId icon, ImportedMedia* media, MemHandle data, uint32_t data_format, int wait, int start_now,
                 int concurrency, int repeat_kind);
void exsound_stop(int force);
void exsound_stop_perpetual();
NodeId exsound_get_playing_icon();
void exsound_poll();
int exsound_is_playing();
int exsound_sound_playing();
void exsound_wait_for_sound();
void exsound_queue_after(NodeId icon);
// The periodic task's work (also for tests).
void exsound_poll_task();

// ---- media functions ----
int exsound_pause(int pause);
int exsound_seek(int32_t samples);
int exsound_get_position(int32_t* out);
int exsound_get_rate(NodeId icon, int32_t* out);
// The icon's format record (at most `size` bytes of it): its content is
// read from `chunks` when given (the caller's chunk list, kept), else from
// the icon's own chunks after its library link.
int exsound_get_format(NodeId icon, uint8_t* out, int size, LongList chunks);
int exsound_get_length(NodeId icon, int32_t* out);
int exsound_samples_to_ms(NodeId icon, int32_t samples, int32_t* out);
int exsound_ms_to_samples(NodeId icon, int32_t ms, int32_t* out);
int32_t exsound_get_file_size(NodeId icon);
int exsound_devices();

// ---- formats and rates ----
// The format record from a sound content's first bytes: 8006 (record
// zeroed) when fewer than 48 bytes are given.
int exsound_format_from_header(const uint8_t* header, int32_t length, uint8_t out[EXSOUND_FORMAT_SIZE]);
// Samples per second of a rate code times the factor: 1 for codes 1-6,
// else the double of the two words (bytes 28-35) times it and 0.
int exsound_rate_from_code(double* out, int code, uint32_t low, uint32_t high, double factor);
// Percent to 16.16, truncated and held to 1..0x7FFFFFFF.
int32_t exsound_rate_from_percent(double percent);

// ---- triggers, module state, alerts ----
void exsound_trigger_handler(NodeId icon, int property, const ScriptValue* value, int32_t data);
int exsound_module_state(ModuleStateMessage* message);
// Alert 90 for the icon and the error, unless the learner switched it off.
void exsound_alert(NodeId icon, int error);
int exsound_alerts_off();
// For tests: the alerts come back.
void exsound_reset_alerts();

// ---- button sounds ----
// Plays a button state's sound from the record group of the file: the
// description item (an imported-media record: the button's media, which
// says how the data is read) and the data item, as the root icon's sound.
void exsound_play_button_sound(int file, uint16_t group, int description_item, int data_item);

// ---- the Sound icon's executor ----
int exnodes_sound(KernelMessage* message);

// The start-up step's part: the hooks of the layers below.
int exsound_install();
void exsound_uninstall();
