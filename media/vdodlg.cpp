// The video setup dialog (221): lists the player and overlay types of the
// "vdr" drivers in the program's folder and the serial ports that can be
// used, tries the chosen drivers on OK, and keeps the choice in the
// settings.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "media/vdo.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/comport.h"
#include "platform/sys/file.h"
#include "platform/sys/lasterror.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dlg.h"
#include "shell/dlg.h"
#include "shell/dll.h"
#include "shell/ini.h"
#include "shell/msg.h"
#include "shell/str.h"

namespace {

constexpr int kDialog = 221;
constexpr int kItemIcon = 5, kItemFrame1 = 6, kItemFrame2 = 7;
constexpr int kOverlayList = 9, kPlayerList = 11, kPortList = 13;
constexpr int kItemHelp = 3, kItemEdit = 4;
constexpr int kPortNameId = 1456;
constexpr int kFileChars = 12;   // a driver file name kept in a type record

// One type a driver offers; the "None" records lead both lists.
struct TypeRecord {
    char player_name[VDO_NAME_SIZE];
    char player_file[kFileChars + 1];
    int16_t player_type;
    char overlay_name[VDO_NAME_SIZE];
    char overlay_file[kFileChars + 1];
    int16_t overlay_type;
    uint32_t hide;
};

VideoDriverState* g_state = nullptr;
std::vector<TypeRecord> g_types;

intptr_t arg(void* p) { return reinterpret_cast<intptr_t>(p); }

std::string program_folder() {
    char folder[VDO_PATH_SIZE] = {};
    ini_get_program_folder(folder, sizeof folder, 1);
    return folder;
}

void copy_name(char* out, const char* in) {
    std::memcpy(out, in, VDO_NAME_CHARS);
    out[VDO_NAME_CHARS] = 0;
}

// The types of one driver of either kind, added to their lists unless
// hidden.
void add_types(pf::HWND d, VdoEntryFn entry, const char* file, int kind, int count) {
    for (int i = count; i >= 1; --i) {
        VdoTypeName t{};
        t.index = static_cast<int16_t>(i);
        t.kind = static_cast<int16_t>(kind);
        entry(nullptr, VDO_TYPE_NAME, arg(&t));
        TypeRecord r{};
        if (kind == VDO_KIND_PLAYER) {
            VdoPlayerInfo info{};
            info.index = static_cast<int16_t>(i);
            entry(nullptr, VDO_PLAYER_INFO, arg(&info));
            copy_name(r.player_name, t.name);
            str_copy(r.player_file, file, sizeof r.player_file);
            r.player_type = static_cast<int16_t>(i);
            r.hide = info.hide;
        } else {
            VdoOverlayInfo info{};
            info.index = static_cast<int16_t>(i);
            entry(nullptr, VDO_OVERLAY_INFO, arg(&info));
            copy_name(r.overlay_name, t.name);
            str_copy(r.overlay_file, file, sizeof r.overlay_file);
            r.overlay_type = static_cast<int16_t>(i);
            r.hide = info.hide;
        }
        g_types.push_back(r);
        if (r.hide) continue;
        const char* name = kind == VDO_KIND_PLAYER ? r.player_name : r.overlay_name;
        dlg_add_list_item(d, kind == VDO_KIND_PLAYER ? kPlayerList : kOverlayList, name, g_types.size() - 1);
    }
}

// One driver file: its types when it has the entry and speaks version 2.
void scan_driver(pf::HWND d, const std::string& folder, const char* file) {
    if (std::strlen(file) > kFileChars) return;
    pf::HMODULE m = dll_load((folder + file).c_str());
    DllBinding b{};
    if (m && dll_get_proc(&b, m, VDO_ENTRY_NAME) == 0) {
        auto entry = reinterpret_cast<VdoEntryFn>(dll_get_binding_address(&b));
        VdoInfo info{};
        entry(nullptr, VDO_INFO, arg(&info));
        if (info.version == VDO_VERSION) {
            add_types(d, entry, file, VDO_KIND_PLAYER, info.player_types);
            add_types(d, entry, file, VDO_KIND_OVERLAY, info.overlay_types);
        }
    }
    dll_free(m);
}

// Both "None" records, then every driver's types; 0 without memory.
int build_type_lists(pf::HWND d) {
    try {
        g_types.clear();
        TypeRecord none{};
        str_copy(none.player_name, "None", sizeof none.player_name);
        g_types.push_back(none);
        dlg_add_list_item(d, kPlayerList, "None", 0);
        none = TypeRecord{};
        str_copy(none.overlay_name, "None", sizeof none.overlay_name);
        g_types.push_back(none);
        dlg_add_list_item(d, kOverlayList, "None", 1);
        const std::string folder = program_folder();
        pf::WIN32_FIND_DATAA found{};
        pf::HANDLE h = pf::FindFirstFileA((folder + "*.vdr").c_str(), &found);
        if (h == pf::INVALID_HANDLE_VALUE) return 1;
        do {
            scan_driver(d, folder, found.cFileName);
        } while (pf::FindNextFileA(h, &found));
        pf::FindClose(h);
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// The usable ports: those that open, and one held elsewhere (183) only
// when it is the configured one.
int add_ports(pf::HWND d) {
    int added = 0;
    char format[32] = {};
    if (str_load(format, sizeof format, kPortNameId, 0) <= 0) str_copy(format, "Com%d", sizeof format);
    for (int n = 1; n <= 4; ++n) {
        char device[16];
        std::snprintf(device, sizeof device, "COM%d", n);
        const uint32_t e = pf::sys_probe_com_port(device);
        const bool configured = g_state->port[3] == static_cast<char>('0' + n);
        if (e != 0 && !(e == pf::ERROR_ALREADY_EXISTS && configured)) continue;
        char name[32];
        std::snprintf(name, sizeof name, format, n);
        dlg_add_list_item(d, kPortList, name, static_cast<uintptr_t>(n));
        ++added;
    }
    return added;
}

// Selects the entry whose text (or type name) matches, else the first.
void select_matching(pf::HWND d, int list, const char* want) {
    const int count = static_cast<int>(pf::SendDlgItemMessage(d, list, pf::CB_GETCOUNT, 0, 0));
    int pick = 1;
    for (int i = 1; i <= count; ++i) {
        char text[64] = {};
        pf::SendDlgItemMessage(d, list, pf::CB_GETLBTEXT, static_cast<pf::WPARAM>(i - 1), arg(text));
        if (str_compare_bytes_nocase(text, want) == 0) {
            pick = i;
            break;
        }
    }
    dlg_set_list_selection(d, list, pick);
}

// Ends the dialog at once with the no-device drivers after alert 17.
void end_without_video(pf::HWND d, int variant) {
    msg_alert(17, variant);
    vdo_unload_drivers(g_state);
    g_state->player_entry = vdo_no_device;
    g_state->overlay_entry = vdo_no_device;
    pf::EndDialog(d, 0);
}

void init_dialog(pf::HWND d) {
    dlg_show_item(d, kItemHelp, 0);
    dlg_show_item(d, kItemEdit, 0);
    if (!build_type_lists(d)) return end_without_video(d, 2);
    if (g_types.size() <= 2) return end_without_video(d, 3);
    if (add_ports(d) == 0) return end_without_video(d, 1);
    select_matching(d, kPortList, g_state->port);
    select_matching(d, kPlayerList, g_state->player_name);
    select_matching(d, kOverlayList, g_state->overlay_name);
}

void use_type(VideoDriverState* n, const TypeRecord& r, bool player) {
    const std::string folder = program_folder();
    const char* file = player ? r.player_file : r.overlay_file;
    char* path = player ? n->player_path : n->overlay_path;
    if (file[0] && folder.size() + std::strlen(file) < VDO_PATH_SIZE) {
        str_copy(path, folder.c_str(), VDO_PATH_SIZE);
        str_append(path, file, VDO_PATH_SIZE);
    }
    str_copy(player ? n->player_name : n->overlay_name, player ? r.player_name : r.overlay_name, VDO_NAME_SIZE);
    (player ? n->player_type : n->overlay_type) = player ? r.player_type : r.overlay_type;
}

const TypeRecord* chosen(pf::HWND d, int list) {
    const int sel = dlg_get_list_selection(d, list);
    if (sel < 1) return nullptr;
    const uintptr_t i = dlg_get_list_data(d, list, sel);
    return i < g_types.size() ? &g_types[i] : nullptr;
}

// Loads and opens the chosen drivers once to see that they answer; 0, or
// after an alert 1.  Whatever was opened is closed again before the
// libraries go: the next need opens them for real.
int try_drivers(VideoDriverState* n) {
    const int loaded = vdo_load_drivers(n);
    if (loaded != 0) {
        msg_alert(19, 3, loaded == VDO_PLAYER_FAILED ? n->player_path : n->overlay_path);
        vdo_unload_drivers(n);
        return 1;
    }
    int16_t ready = 0;
    int failed = 0;
    if (vdo_player_command(n, VDO_OPEN, arg(n->port)) != 0) {
        failed = 1;
    } else if (vdo_player_command(n, VDO_READY, arg(&ready)) != 0) {
        vdo_player_command(n, VDO_CLOSE, 0);
        failed = 1;
    }
    if (failed) {
        msg_alert(19, 2, n->player_name);
        vdo_unload_drivers(n);
        return 1;
    }
    VdoOverlayInfo info{};
    info.index = n->overlay_type;
    if (vdo_overlay_command(n, VDO_OVERLAY_OPEN, 0) != 0 ||
        vdo_overlay_command(n, VDO_OVERLAY_INFO, arg(&info)) != 0) {
        vdo_player_command(n, VDO_CLOSE, 0);
        msg_alert(19, 2, n->overlay_name);
        vdo_unload_drivers(n);
        return 1;
    }
    vdo_overlay_command(n, VDO_OVERLAY_CLOSE, 0);
    vdo_player_command(n, VDO_CLOSE, 0);
    vdo_unload_drivers(n);
    return 0;
}

void on_ok(pf::HWND d) {
    pf::HCURSOR old = pf::SetCursor(pf::LoadCursor(0, pf::IDC_WAIT));
    const TypeRecord* player = chosen(d, kPlayerList);
    const TypeRecord* overlay = chosen(d, kOverlayList);
    const int port = dlg_get_list_selection(d, kPortList);
    if (!player || !overlay || port < 1) {
        pf::SetCursor(old);
        msg_alert(19, 1);
        return;
    }
    VideoDriverState n{};
    char port_text[32] = {};
    pf::SendDlgItemMessage(d, kPortList, pf::CB_GETLBTEXT, static_cast<pf::WPARAM>(port - 1), arg(port_text));
    str_copy(n.port, port_text, VDO_PORT_SIZE);
    use_type(&n, *player, true);
    use_type(&n, *overlay, false);
    // The current drivers go; a failure leaves the stand-in drivers.
    vdo_give_up(g_state);
    const int failed = try_drivers(&n);
    pf::SetCursor(old);
    if (failed) return;
    *g_state = n;
    vdo_write_settings(g_state);
    pf::EndDialog(d, 0);
}

void draw_item(const pf::DRAWITEMSTRUCT* di) {
    pf::RECT r = di->rcItem;
    if (di->CtlID == kItemIcon) pf::FillRect(di->hDC, &r, static_cast<pf::HBRUSH>(pf::GetStockObject(pf::WHITE_BRUSH)));
    pf::FrameRect(di->hDC, &r, pf::GetSysColorBrush(pf::COLOR_BTNSHADOW));
}

intptr_t setup_proc(pf::HWND d, pf::UINT msg, pf::WPARAM wp, pf::LPARAM lp) {
    dlg_registry_hook(d, msg, wp, lp);
    switch (msg) {
    case pf::WM_INITDIALOG:
        dlg_apply_dbcs_font(d);
        init_dialog(d);
        return pf::TRUE;
    case pf::WM_DRAWITEM: {
        const auto* di = reinterpret_cast<const pf::DRAWITEMSTRUCT*>(lp);
        if (di->CtlID == kItemIcon || di->CtlID == kItemFrame1 || di->CtlID == kItemFrame2) draw_item(di);
        return pf::TRUE;
    }
    case pf::WM_COMMAND: {
        const int id = pf::LOWORD(wp);
        if (id == pf::IDOK || (id == kPlayerList && pf::HIWORD(wp) == pf::CBN_DBLCLK)) on_ok(d);
        else if (id == pf::IDCANCEL) pf::EndDialog(d, 2);
        return pf::TRUE;
    }
    default:
        return pf::FALSE;
    }
}

}  // namespace

// The drivers are closed while the dialog runs.  When it ends without a
// new choice (Cancel) they stay closed, so they are given up: a later
// check must not find closed devices ready.
int vdo_setup_dialog(VideoDriverState* s) {
    if (s->overlay_entry) vdo_overlay_command(s, VDO_OVERLAY_CLOSE, 0);
    if (s->player_entry) vdo_player_command(s, VDO_CLOSE, 0);
    g_state = s;
    const intptr_t r = dlg_run_modal(kDialog, 0, setup_proc, 0);
    g_state = nullptr;
    g_types.clear();
    if (r == 0) return vdo_ensure_open(s);
    if (!vdo_is_builtin(s->player_entry) || !vdo_is_builtin(s->overlay_entry)) {
        vdo_unload_drivers(s);
        s->player_entry = s->overlay_entry = vdo_missing_device;
    }
    return static_cast<int>(r);
}
