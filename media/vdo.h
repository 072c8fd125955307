// Video overlay drivers: the player driver that runs a videodisc player
// over a serial port, and the overlay driver that mixes its picture into
// the presentation window.  Both are "vdr" libraries in the program's
// folder named by the "Video" settings; built-in drivers stand in when
// none is chosen ("None") or a chosen one cannot be used.  Video icons and
// the Video functions reach the devices only through here.
#pragma once
#include <cstdint>

#include "media/include/vdo.h"
#include "platform/sys/module.h"

constexpr int VDO_PATH_SIZE = 261;
constexpr int VDO_NAME_SIZE = VDO_NAME_CHARS + 1;
constexpr int VDO_PORT_SIZE = 5;

struct VideoDriverState {
    char player_path[VDO_PATH_SIZE];    // "" when no driver file is named
    char overlay_path[VDO_PATH_SIZE];
    char player_name[VDO_NAME_SIZE];    // the chosen type's name, "None" for none
    char overlay_name[VDO_NAME_SIZE];
    char port[VDO_PORT_SIZE];           // "Com1" ...
    uint8_t player_context[VDO_CONTEXT_SIZE];
    int16_t player_type;                // index within its driver
    uint8_t overlay_context[VDO_CONTEXT_SIZE];
    int16_t overlay_type;
    int32_t video_icon;                 // the Video icon in charge, 0 none
    VdoEntryFn player_entry;
    VdoEntryFn overlay_entry;
    pf::HMODULE player_library;
    pf::HMODULE overlay_library;
};

// Results of loading and opening.
constexpr int VDO_PLAYER_FAILED = 4;
constexpr int VDO_OVERLAY_FAILED = 5;

// Results of vdo_check.
constexpr int VDO_READY_OK = 0;
constexpr int VDO_NO_VIDEO = 1;
constexpr int VDO_WITHOUT_VIDEO = 2;

// The program's one driver state.
VideoDriverState* vdo_state();

int vdo_init();          // clears the state; always 1
void vdo_read_settings(VideoDriverState* s);
void vdo_write_settings(const VideoDriverState* s);
int vdo_load_drivers(VideoDriverState* s);    // 0, 4 or 5
void vdo_unload_drivers(VideoDriverState* s);
// The type index of the configured name within the entry's driver (1 for
// the no-device driver), 0 when the driver does not offer it.
int vdo_find_type(VdoEntryFn entry, void* context, int kind, const char* name);
int vdo_ensure_open(VideoDriverState* s);     // 0 when usable
int vdo_check(int ask);                       // 0 ready, 1 no video, 2 without video, else the dialog's
// Closes, unloads and puts the missing-device driver in both entries.
void vdo_give_up(VideoDriverState* s);
int vdo_shutdown();

int vdo_player_command(VideoDriverState* s, int command, intptr_t argument);
int vdo_overlay_command(VideoDriverState* s, int command, intptr_t argument);
int vdo_play_to(VideoDriverState* s, int32_t frame, int normal, int reverse);
int vdo_set_chroma_key(VideoDriverState* s, uint16_t palette_index, uint32_t rgb);
int vdo_place_overlay(VideoDriverState* s, const VdoPlace* place);
int vdo_hide_overlay(VideoDriverState* s);
int vdo_is_configured(const VideoDriverState* s);
// The overlay said it has no chroma key (key requests are then skipped).
int vdo_no_chroma_key();
void vdo_note_chroma_key(uint32_t word);   // command 27's word after opening
// Which driver the last failed open or check failed at: 4 player, 5 overlay.
int vdo_failed_at();

// The setup dialog (dialog 221): its result when not 0 (2 after Cancel),
// else that of vdo_ensure_open.
int vdo_setup_dialog(VideoDriverState* s);

// The built-in drivers.
int16_t vdo_no_device(void* context, int32_t command, intptr_t argument);
int16_t vdo_missing_device(void* context, int32_t command, intptr_t argument);
inline bool vdo_is_builtin(VdoEntryFn e) { return e == vdo_no_device || e == vdo_missing_device; }
