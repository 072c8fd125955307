// Making the video drivers usable: finding the configured types, opening
// the devices, the check before a Video icon plays (with its alerts), and
// the shut-down.
#include <cstring>

#include "media/vdo.h"
#include "shell/msg.h"
#include "shell/str.h"

namespace {

int g_failed_at = VDO_PLAYER_FAILED;

bool both_missing(const VideoDriverState* s) {
    return s->player_entry == vdo_missing_device && s->overlay_entry == vdo_missing_device;
}

intptr_t arg(void* p) { return reinterpret_cast<intptr_t>(p); }

// Gives up after a failure at `part` (4 or 5) and returns `result`.
int fail(VideoDriverState* s, int part, int result) {
    g_failed_at = part;
    vdo_give_up(s);
    return result;
}

// Opens the player on its port, then the overlay, and reads whether the
// overlay has a chroma key.
int open_devices(VideoDriverState* s) {
    int r = vdo_player_command(s, VDO_OPEN, arg(s->port));
    if (r != 0) return fail(s, VDO_PLAYER_FAILED, r);
    r = vdo_overlay_command(s, VDO_OVERLAY_OPEN, 0);
    if (r != 0) return fail(s, VDO_OVERLAY_FAILED, r);
    VdoOverlayInfo info{};
    info.index = s->overlay_type;
    vdo_overlay_command(s, VDO_OVERLAY_INFO, arg(&info));
    vdo_note_chroma_key(info.chroma_key);
    return 0;
}

// Alert 18 or 208 answered: "Setup Video" runs the dialog, anything else
// goes on without video.
int ask_user(VideoDriverState* s, int alert, int variant) {
    const int button = alert == 18 ? msg_alert(alert, variant) : msg_alert(alert);
    if (button == 1) return vdo_setup_dialog(s);
    vdo_give_up(s);
    return VDO_WITHOUT_VIDEO;
}

}  // namespace

int vdo_failed_at() { return g_failed_at; }

int vdo_find_type(VdoEntryFn entry, void* context, int kind, const char* name) {
    if (entry == vdo_no_device) return 1;
    if (!entry) return 0;
    VdoInfo info{};
    entry(context, VDO_INFO, arg(&info));
    if (info.version != VDO_VERSION) return 0;
    const int count = kind == VDO_KIND_PLAYER ? info.player_types : info.overlay_types;
    for (int i = count; i >= 1; --i) {
        VdoTypeName t{};
        t.index = static_cast<int16_t>(i);
        t.kind = static_cast<int16_t>(kind);
        entry(context, VDO_TYPE_NAME, arg(&t));
        char got[VDO_NAME_SIZE];
        std::memcpy(got, t.name, VDO_NAME_CHARS);
        got[VDO_NAME_CHARS] = 0;
        if (str_compare_bytes_nocase(got, name) == 0) return i;
    }
    return 0;
}

void vdo_give_up(VideoDriverState* s) {
    if (s->player_entry) vdo_player_command(s, VDO_CLOSE, 0);
    if (s->overlay_entry) vdo_overlay_command(s, VDO_OVERLAY_CLOSE, 0);
    vdo_unload_drivers(s);
    s->player_entry = vdo_missing_device;
    s->overlay_entry = vdo_missing_device;
}

// A driver that cannot be loaded, or that does not offer the configured
// type, is given up like one that cannot be opened, and reported as the
// failure of that driver (4 player, 5 overlay): a later check then answers
// "no video" instead of finding the stand-in driver ready.
int vdo_ensure_open(VideoDriverState* s) {
    if (s->player_entry) return 0;
    vdo_unload_drivers(s);
    vdo_read_settings(s);
    const int loaded = vdo_load_drivers(s);
    if (loaded != 0) return fail(s, loaded, loaded);
    s->player_type = static_cast<int16_t>(vdo_find_type(s->player_entry, s->player_context, VDO_KIND_PLAYER,
                                                        s->player_name));
    if (s->player_type == 0) return fail(s, VDO_PLAYER_FAILED, VDO_PLAYER_FAILED);
    s->overlay_type = static_cast<int16_t>(vdo_find_type(s->overlay_entry, s->overlay_context,
                                                         VDO_KIND_OVERLAY, s->overlay_name));
    if (s->overlay_type == 0) return fail(s, VDO_OVERLAY_FAILED, VDO_OVERLAY_FAILED);
    return open_devices(s);
}

int vdo_check(int ask) {
    VideoDriverState* s = vdo_state();
    if (!s->player_entry) vdo_read_settings(s);
    if (!vdo_is_configured(s)) {
        if (both_missing(s) || !ask) return VDO_NO_VIDEO;
        return ask_user(s, 208, 0);
    }
    if (both_missing(s)) return VDO_NO_VIDEO;
    if (vdo_ensure_open(s) == 0) {
        int16_t out = 0;
        if (vdo_player_command(s, VDO_READY, arg(&out)) == 0) return VDO_READY_OK;
        g_failed_at = VDO_PLAYER_FAILED;
    }
    if (!ask) return VDO_NO_VIDEO;
    return ask_user(s, 18, g_failed_at == VDO_OVERLAY_FAILED ? 2 : 1);
}

int vdo_shutdown() {
    VideoDriverState* s = vdo_state();
    int status = 0;
    if (s->player_entry) {
        int16_t out = 0;
        status = vdo_player_command(s, VDO_READY, arg(&out));
        if (status == 0) {
            vdo_player_command(s, VDO_STOP, 0);
            vdo_player_command(s, VDO_PICTURE, 0);
        }
        vdo_player_command(s, VDO_CLOSE, 0);
    }
    if (s->overlay_entry) vdo_overlay_command(s, VDO_OVERLAY_CLOSE, 0);
    vdo_unload_drivers(s);
    s->video_icon = 0;
    return status;
}
