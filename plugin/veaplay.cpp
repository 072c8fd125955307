// IVeaPlayer, IVeaHostInfo, IVeaAlert and IVeaProgress.
#include "plugin/veaplay.h"

#include <cstring>

#include "platform/sys/folders.h"
#include "plugin/veahost.h"
#include "plugin/veakrt.h"
#include "plugin/veaslots.h"
#include "script/sfsvc.h"
#include "shell/mnsys.h"
#include "shell/msg.h"
#include "shell/str.h"
#include "shell/therm.h"
#include "store/open.h"

namespace {

// Serves four small host interfaces, each a static function table, and veaplay_install enters all
// four under the host callback class. The methods hold no state of their own: they check or
// shorten their arguments and pass them to the shell's alert and progress functions, the sound
// hook or the string loader. Progress calls share the one window that progress_open opens and
// progress_close closes, and amounts are scaled in veaplay_progress_value on the way.
constexpr int kProgressDialog = 230;
// Both the range given to therm_open and the full value of veaplay_progress_value, so bar and
// values always agree.
constexpr int32_t kProgressScale = 1000;
// Captions and text lines take the first 63 bytes of what they are given.
constexpr int kLineBytes = 64;
constexpr int kAlertText = 200;
constexpr int kHostTextBytes = 1024;

// ---- IVeaPlayer -------------------------------------------------------------------

VeaResult get_piece(IVeaPlayer*, IVeaPiece** out) {
    return vea_door(VEA_E_NOT_READY, [&] {
        if (!out) return VEA_E_INVALID_ARG;
        *out = nullptr;
        // Making the piece object needs a piece in the current slot and the host callback that
        // creates it; without either, out stays null.
        if (!open_current_slot() || !vea_get_callback()) return VEA_E_NOT_FOUND;
        const VeaGuid cls = VEA_CLSID_PIECE_ACCESS, iid = VEA_IID_PIECE;
        // Starts as null because it is copied to out whatever the creation returns.
        void* made = nullptr;
        const VeaResult r = veak_create_instance(vea_get_callback(), &cls, &iid, &made);
        *out = static_cast<IVeaPiece*>(made);
        return r;
    });
}

// The sound layer fills the stop hook; until it does there is no sound
// to stop.
VeaResult stop_sound(IVeaPlayer*) {
    return vea_door(VEA_E_NOT_READY, [&] {
        // With no hook set the call still succeeds.
        if (auto stop = evsf_services().exsound_stop) stop(1);
        return VEA_OK;
    });
}

const IVeaPlayerVtbl kPlayer = {VEA_GENERIC_SLOTS(IVeaPlayer), get_piece, stop_sound};

// ---- IVeaHostInfo -------------------------------------------------------------------

// Host kinds 0, 2 and 3 have no text here; the others name the player.
// The whole text is had first, so that a short buffer gets it cut rather
// than a failure.
bool host_text(int32_t kind, char* text, int size) {
    switch (kind) {
    case 1: return str_load(text, size, 7888, 7) > 0;
    // A module handle of 0 asks for the path of the running program's own file.
    case 4: return pf::GetModuleFileNameA(0, text, static_cast<pf::DWORD>(size)) > 0;
    case 5: return str_load(text, size, 0, 0) > 0;
    case 6: config_get_version_text(text, size); return text[0] != '\0';
    default: text[0] = '\0'; return true;
    }
}

VeaResult get_text(IVeaHostInfo*, int32_t kind, char* buffer, int32_t size) {
    return vea_door(VEA_E_NOT_READY, [&] {
        if (!buffer || size <= 0) return VEA_E_INVALID_ARG;
        // Kinds 0, 2 and 3 lie inside the range and succeed with an empty text; 7 or -1 is an
        // error.
        if (kind < 0 || kind > 6) return VEA_E_RANGE;
        char text[kHostTextBytes] = {};
        // Emptied first, so that a text that can't be had leaves an empty string and not old
        // bytes.
        buffer[0] = '\0';
        if (!host_text(kind, text, sizeof text)) return VEA_E_NOT_READY;
        // The size includes the NUL: a buffer of 4 gets at most 3 bytes of the text.
        str_copy(buffer, text, size);
        return VEA_OK;
    });
}

const IVeaHostInfoVtbl kHostInfo = {VEA_GENERIC_SLOTS(IVeaHostInfo), get_text};

// ---- IVeaAlert ------------------------------------------------------------------------

VeaResult show_alert(IVeaAlert*, const char* text) {
    return vea_door(VEA_E_NOT_READY, [&] {
        if (!text) return VEA_E_INVALID_ARG;
        msg_alert(kAlertText, text);
        return VEA_OK;
    });
}

const IVeaAlertVtbl kAlert = {VEA_GENERIC_SLOTS(IVeaAlert), show_alert};

// ---- IVeaProgress ------------------------------------------------------------------------

VeaResult progress_open(VeaProgress*, int32_t show_cancel) {
    return vea_door(VEA_E_NOT_READY, [&] {
        // The program has one progress window, so a failure to open it is reported as still in
        // use. The title starts empty and the bar runs from 0 to kProgressScale.
        return therm_open("", 0, kProgressScale, show_cancel ? 1 : 0, kProgressDialog) ? VEA_OK
                                                                                      : VEA_E_STILL_IN_USE;
    });
}

// The first 63 bytes of a text, NUL-terminated (a cut double-byte
// character is dropped whole).
void first_line(const char* text, char* out) { str_copy(out, text ? text : "", kLineBytes); }

VeaResult progress_title(VeaProgress*, const char* text) {
    return vea_door(VEA_E_NOT_READY, [&] {
        char line[kLineBytes];
        first_line(text, line);
        therm_set_title(line);
        return VEA_OK;
    });
}

VeaResult progress_text(VeaProgress*, const char* text) {
    return vea_door(VEA_E_NOT_READY, [&] {
        char line[kLineBytes];
        first_line(text, line);
        therm_set_text(line);
        return VEA_OK;
    });
}

VeaResult progress_value(VeaProgress*, uint32_t done, uint32_t total) {
    return vea_door(VEA_E_NOT_READY, [&] {
        therm_set_value(veaplay_progress_value(done, total), nullptr);
        return VEA_OK;
    });
}

int32_t progress_poll(VeaProgress*) {
    return vea_door(0, [&] { return therm_pump() ? 1 : 0; });
}

VeaResult progress_close(VeaProgress*) {
    return vea_door(VEA_E_NOT_READY, [&] {
        therm_close();
        return VEA_OK;
    });
}

const VeaProgressVtbl kProgress = {VEA_GENERIC_SLOTS(VeaProgress), progress_open,  progress_title, progress_text,
                                   progress_value,                  progress_poll, progress_close};

}  // namespace

// Rounds down, so the bar is full only when done reaches the total: 1 of 3 gives 333 and 1999 of
// 2000 gives 999. With 5 of 4 the division gives 1250, which is cut to 1000.
int32_t veaplay_progress_value(uint32_t done, uint32_t total) {
    if (total == 0) return 0;
    // More done than the total fills the bar.
    const uint64_t value = static_cast<uint64_t>(done) * kProgressScale / total;
    return static_cast<int32_t>(value < kProgressScale ? value : kProgressScale);
}

// All four interfaces go under one class, so a plug-in holding the host callback can ask it for
// each of them.
void veaplay_install() {
    const VeaGuid host = VEA_CLSID_HOST_CALLBACK;
    const VeaGuid player = VEA_IID_PLAYER, info = VEA_IID_HOST_INFO, alert = VEA_IID_ALERT,
                  progress = VEA_IID_PROGRESS;
    vea_set_interface_table(&host, &player, &kPlayer);
    vea_set_interface_table(&host, &info, &kHostInfo);
    vea_set_interface_table(&host, &alert, &kAlert);
    vea_set_interface_table(&host, &progress, &kProgress);
}
