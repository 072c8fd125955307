// Video driver state: the "Video" settings, loading the driver libraries
// and sending them commands.
#include "media/vdo.h"

#include <cstring>

#include "platform/sys/file.h"
#include "shell/dll.h"
#include "shell/ini.h"
#include "shell/msg.h"
#include "shell/str.h"

namespace {

// Keeps the one driver state and carries each video request to the player or overlay driver
// through an entry pointer held in it. Settings are read into a state first, vdo_load_drivers then
// turns names and paths into entries, and the command functions call those entries with the
// context area of the same state. Play, chroma key and placement requests pack their arguments
// into a local struct and go through the same two command functions. The chroma key flag sits
// outside the state, so it applies whichever state is passed.
VideoDriverState g_state;
int g_no_chroma_key = 0;

constexpr int kDriverFileChars = 63;

// The program's folder plus a driver file name from the settings ("" when
// the setting is empty).
void read_driver_path(const char* key, char* path) {
    char file[kDriverFileChars + 1] = {};
    path[0] = 0;
    if (ini_read_string(file, sizeof file, INI_VIDEO, key, "") <= 0) return;
    char folder[VDO_PATH_SIZE] = {};
    if (ini_get_program_folder(folder, sizeof folder, 1) <= 0) return;
    // Exactly 260 characters still fit with the terminator: a folder of 200 and a file of 60 pass,
    // a file of 61 leaves path empty. No separator is inserted, so the folder must end with one.
    if (static_cast<int>(std::strlen(folder) + std::strlen(file)) >= VDO_PATH_SIZE) return;
    str_copy(path, folder, VDO_PATH_SIZE);
    str_append(path, file, VDO_PATH_SIZE);
}

// The file name of a driver path whose file exists, else "".
void write_driver_file(const char* key, const char* path) {
    const char* name = "";
    const pf::DWORD attr = path[0] ? pf::GetFileAttributesA(path) : pf::INVALID_FILE_ATTRIBUTES;
    if (attr != pf::INVALID_FILE_ATTRIBUTES && !(attr & pf::FILE_ATTRIBUTE_DIRECTORY)) {
        // Only the part after the last backslash is stored, because read_driver_path puts the
        // program's folder in front again.
        const char* cut = str_find_last_char(path, '\\');
        name = cut ? cut + 1 : path;
    }
    ini_write_string(INI_VIDEO, key, name);
}

bool is_none(const char* name) { return str_compare_bytes_nocase(name, "None") == 0; }

// One driver: "None" gives the no-device driver; a named type with its
// driver file and (for the player) the port loads the library, whose
// missing file or entry gives the missing-device driver and `failed`.
int load_one(const char* name, const char* path, bool needs_port, const char* port, VdoEntryFn* entry,
             pf::HMODULE* library, int failed) {
    if (is_none(name)) {
        *entry = vdo_no_device;
        return 0;
    }
    // An unnamed driver is no failure; the entry stays as it was, null after vdo_read_settings.
    if (!name[0]) return 0;
    if (!path[0] || (needs_port && !port[0])) return failed;
    pf::HMODULE m = dll_load(path);
    DllBinding b{};
    // The handle is recorded only once the entry is found, so a library lacking it is released
    // below and never reaches the state.
    if (m && dll_get_proc(&b, m, VDO_ENTRY_NAME) == 0) {
        *library = m;
        *entry = reinterpret_cast<VdoEntryFn>(dll_get_binding_address(&b));
        return 0;
    }
    dll_free(m);
    *entry = vdo_missing_device;
    return failed;
}

}  // namespace

VideoDriverState* vdo_state() { return &g_state; }

int vdo_no_chroma_key() { return g_no_chroma_key; }

int vdo_init() {
    g_state = VideoDriverState{};
    g_no_chroma_key = 0;
    return 1;
}

// Wipes the whole state, library handles included, so loaded drivers must be unloaded first or
// their handles are lost.
void vdo_read_settings(VideoDriverState* s) {
    *s = VideoDriverState{};
    ini_read_string(s->port, VDO_PORT_SIZE, INI_VIDEO, INI_PORT, "Printer Port");
    ini_read_string(s->player_name, VDO_NAME_SIZE, INI_VIDEO, INI_PLAYER, "None");
    ini_read_string(s->overlay_name, VDO_NAME_SIZE, INI_VIDEO, INI_OVERLAY, "None");
    read_driver_path(INI_PLAYER_DRIVER32, s->player_path);
    read_driver_path(INI_OVERLAY_DRIVER32, s->overlay_path);
}

void vdo_write_settings(const VideoDriverState* s) {
    ini_write_string(INI_VIDEO, INI_PORT, s->port);
    ini_write_string(INI_VIDEO, INI_PLAYER, s->player_name);
    write_driver_file(INI_PLAYER_DRIVER32, s->player_path);
    ini_write_string(INI_VIDEO, INI_OVERLAY, s->overlay_name);
    write_driver_file(INI_OVERLAY_DRIVER32, s->overlay_path);
}

int vdo_load_drivers(VideoDriverState* s) {
    const int player = load_one(s->player_name, s->player_path, true, s->port, &s->player_entry,
                                &s->player_library, VDO_PLAYER_FAILED);
    const int overlay = load_one(s->overlay_name, s->overlay_path, false, s->port, &s->overlay_entry,
                                 &s->overlay_library, VDO_OVERLAY_FAILED);
    // Both loads are attempted even if the first fails; when both fail, the player's code 4 hides
    // the overlay's 5.
    return player ? player : overlay;
}

void vdo_unload_drivers(VideoDriverState* s) {
    dll_free(s->player_library);
    dll_free(s->overlay_library);
    s->player_library = s->overlay_library = 0;
    // The entries may point into the libraries just freed; once null, later commands return the
    // failure codes instead of jumping there.
    s->player_entry = s->overlay_entry = nullptr;
}

int vdo_player_command(VideoDriverState* s, int command, intptr_t argument) {
    if (!s->player_entry) return VDO_PLAYER_FAILED;
    return s->player_entry(s->player_context, command, argument);
}

int vdo_overlay_command(VideoDriverState* s, int command, intptr_t argument) {
    if (!s->overlay_entry) return VDO_OVERLAY_FAILED;
    return s->overlay_entry(s->overlay_context, command, argument);
}

int vdo_play_to(VideoDriverState* s, int32_t frame, int normal, int reverse) {
    VdoPlay p{};
    // Clamped to 1..65535: -5 becomes 1 and 70000 becomes 65535.
    p.end_frame = static_cast<uint32_t>(frame < 1 ? 1 : frame > 65535 ? 65535 : frame);
    p.normal = normal ? 1u : 0u;
    p.reverse = reverse ? 1u : 0u;
    // The driver gets the address of a local, valid only until this call returns.
    return vdo_player_command(s, VDO_PLAY, reinterpret_cast<intptr_t>(&p));
}

int vdo_set_chroma_key(VideoDriverState* s, uint16_t palette_index, uint32_t rgb) {
    // Reports success without calling the overlay.
    if (g_no_chroma_key) return 0;
    VdoChromaKey k{};
    k.palette_index = palette_index;
    k.rgb = rgb;
    const int r = vdo_overlay_command(s, VDO_CHROMA_KEY, reinterpret_cast<intptr_t>(&k));
    if (r != 0) msg_alert(19, 5, s->overlay_name);
    return r;
}

int vdo_place_overlay(VideoDriverState* s, const VdoPlace* place) {
    // The driver receives a copy, so anything it writes there cannot alter the caller's const
    // struct.
    VdoPlace p = *place;
    return vdo_overlay_command(s, VDO_PLACE, reinterpret_cast<intptr_t>(&p));
}

int vdo_hide_overlay(VideoDriverState* s) {
    const VdoPlace none{};
    return vdo_place_overlay(s, &none);
}

int vdo_is_configured(const VideoDriverState* s) {
    auto set = [](const char* n) { return n[0] && !is_none(n); };
    return set(s->overlay_name) || set(s->player_name) ? 1 : 0;
}

// Set by the overlay's answer to command 27 after opening.
void vdo_note_chroma_key(uint32_t word) { g_no_chroma_key = word == 0 ? 1 : 0; }
