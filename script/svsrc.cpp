// System variables whose values come from modules of the player that exist
// now: constants, the clock and the locale, the session data, the keyboard,
// mouse and screen, memory, the trust word, and the node database for icon
// variables.
#include <cstdio>
#include <ctime>
#include <vector>

#include "hostlink/inet.h"
#include "platform/backend/vkeys.h"
#include "platform/win/messages.h"
#include "platform/win/win.h"
#include "script/exvars.h"
#include "script/svid.h"
#include "script/sysvar.h"
#include "shell/clk.h"
#include "shell/intl.h"
#include "shell/msg.h"
#include "shell/str.h"
#include "shell/util.h"
#include "store/experm.h"
#include "store/open.h"

namespace {

constexpr int ALERT_VARIABLE_REFUSED = 241;   // variants in the alert's order
constexpr int REFUSED_DISK_BYTES = 1;
constexpr int REFUSED_SEARCH_PATH = 3;
constexpr int REFUSED_ORIG_DIRECTORY = 4;
constexpr int REFUSED_RECORDS_LOCATION = 5;

constexpr int STR_MACHINE_NAMES = 1350;
constexpr int STR_OS_NAMES = 1360;
constexpr int STR_APP_TYPE_NAMES = 7808;
constexpr int STR_MONTH_NAMES = 1184;
constexpr int STR_DAY_NAMES = 1200;
constexpr int MACHINE_PC = 3;   // also the OS number
constexpr int APP_TYPE_32BIT = 2;

constexpr int ID_UNNAMED_ICON = 8374;   // the nameless icon variable

void set_string(ScriptValue* out, const char* text) {
    ev_value_clear(out);
    if (!ev_value_set_text(out, text)) ev_set_error(EV_ERR_OUT_OF_MEMORY);
}

void set_resource(ScriptValue* out, int base, int index) {
    char text[256];
    str_load(text, sizeof text, base, index);
    set_string(out, text);
}

void set_char(ScriptValue* out, char c) {
    const char text[2] = {c, 0};
    set_string(out, text);
}

int key_down(int vk) { return (pf::GetKeyState(vk) & 0x8000) ? 1 : 0; }

// Location variables in non-trusting mode: read empty, most with an alert
// naming the variable.  1 when the variable is one of them.
int read_refused(int id, ScriptValue* out) {
    int variant = 0;
    switch (id) {
        case SVID_DiskBytes:
            msg_alert(ALERT_VARIABLE_REFUSED, REFUSED_DISK_BYTES);
            ev_value_set_int(-1, out);
            return 1;
        case SVID_RecordsLocation: variant = REFUSED_RECORDS_LOCATION; break;
        case SVID_OrigWorkingDirectory: variant = REFUSED_ORIG_DIRECTORY; break;
        case SVID_SearchPath: variant = REFUSED_SEARCH_PATH; break;
        case SVID_FileLocation:
        case SVID_UserApplicationData: break;
        default: return 0;
    }
    if (variant) msg_alert(ALERT_VARIABLE_REFUSED, variant);
    ev_value_clear(out);
    return 1;
}

int read_constant(int id, ScriptValue* out) {
    switch (id) {
        case SVID_Pi: ev_value_set_real(3.1415926536, out); return 1;
        case SVID_e: ev_value_set_real(2.718281828459045, out); return 1;
        case SVID_Tab: set_char(out, '\t'); return 1;
        case SVID_Return: set_char(out, '\r'); return 1;
        case SVID_ListSeparator: set_char(out, intl_list_char()); return 1;
        case SVID_DecimalCharacter: set_char(out, intl_decimal_char()); return 1;
        case SVID_Machine:
        case SVID_OSNumber: ev_value_set_int(MACHINE_PC, out); return 1;
        case SVID_MachineName: set_resource(out, STR_MACHINE_NAMES, MACHINE_PC); return 1;
        case SVID_OSName: set_resource(out, STR_OS_NAMES, MACHINE_PC); return 1;
        case SVID_AppType: ev_value_set_int(APP_TYPE_32BIT, out); return 1;
        case SVID_AppTypeName: set_resource(out, STR_APP_TYPE_NAMES, APP_TYPE_32BIT); return 1;
        case SVID_OSVersion: set_string(out, util_get_os_version()->description); return 1;
        case SVID_NetConnected: ev_value_set_int(1, out); return 1;
        default: return 0;
    }
}

// The current date and time, as texts of the locale and as fields of the
// local time.
// The clock and the time zone are asked only for these variables: other
// system variables pass through here on their way to their reader.
int read_time(int id, ScriptValue* out) {
    char text[128];
    switch (id) {
        case SVID_SystemSeconds: ev_value_set_real(clk_get_ticks() / 1000.0, out); return 1;
        case SVID_Date: intl_format_short_date(text, sizeof text, intl_get_now()); set_string(out, text); return 1;
        case SVID_FullDate: intl_format_long_date(text, sizeof text, intl_get_now()); set_string(out, text); return 1;
        case SVID_Time: intl_format_time(text, sizeof text, intl_get_now(), 0); set_string(out, text); return 1;
        case SVID_FullTime: intl_format_time(text, sizeof text, intl_get_now(), 1); set_string(out, text); return 1;
        default: break;
    }
    struct tm local {};
    switch (id) {
        case SVID_Day: case SVID_Month: case SVID_Year: case SVID_Hour: case SVID_Minute:
        case SVID_Sec: case SVID_DayName: case SVID_MonthName: break;
        default: return 0;
    }
    intl_to_local(intl_get_now(), &local);
    switch (id) {
        case SVID_Day: ev_value_set_int(local.tm_mday, out); break;
        case SVID_Month: ev_value_set_int(local.tm_mon + 1, out); break;
        case SVID_Year: ev_value_set_int(local.tm_year + 1900, out); break;
        case SVID_Hour: ev_value_set_int(local.tm_hour, out); break;
        case SVID_Minute: ev_value_set_int(local.tm_min, out); break;
        case SVID_Sec: ev_value_set_int(local.tm_sec, out); break;
        case SVID_DayName: set_resource(out, STR_DAY_NAMES, local.tm_wday); break;
        default: set_resource(out, STR_MONTH_NAMES, local.tm_mon); break;
    }
    return 1;
}

// Seconds as hours and minutes, "h:mm".
void set_hours_minutes(ScriptValue* out, uint32_t seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds % 3600 / 60));
    set_string(out, text);
}

// This session and all sessions of the user record file, on the tick clock.
int read_session(int id, ScriptValue* out) {
    SessionRecord r = experm_get_record();
    uint32_t session_ms = clk_get_ticks() - r.start_tick;
    char text[128];
    switch (id) {
        case SVID_Sessions: ev_value_set_int(r.count, out); return 1;
        case SVID_FirstDate:
            intl_format_short_date(text, sizeof text, r.first_date);
            set_string(out, text);
            return 1;
        case SVID_StartTime:
            intl_format_time(text, sizeof text, r.current_date, 0);
            set_string(out, text);
            return 1;
        case SVID_TotalTime: set_hours_minutes(out, experm_get_total_seconds()); return 1;
        case SVID_SessionTime: set_hours_minutes(out, session_ms / 1000); return 1;
        case SVID_TotalHours: ev_value_set_real(experm_get_total_seconds() / 3600.0, out); return 1;
        case SVID_SessionHours: ev_value_set_real(session_ms / 3600000.0, out); return 1;
        case SVID_ElapsedDays: {
            DateTime now = intl_get_now();
            double days = r.first_date ? (static_cast<double>(now) - r.first_date) / 86400.0 : 0.0;
            ev_value_set_real(days, out);
            return 1;
        }
        // Measured from the last click; the click tracker keeps that once
        // it exists, and without a click it is the session start.
        case SVID_ClickSeconds: ev_value_set_real(session_ms / 1000.0, out); return 1;
        default: return 0;
    }
}

int read_input(int id, ScriptValue* out) {
    pf::POINT p{};
    switch (id) {
        case SVID_ShiftDown: ev_value_set_int(key_down(pf::VK_SHIFT), out); return 1;
        case SVID_ControlDown:
        case SVID_CommandDown: ev_value_set_int(key_down(pf::VK_CONTROL), out); return 1;
        case SVID_AltDown: ev_value_set_int(key_down(pf::VK_MENU), out); return 1;
        case SVID_MouseDown: ev_value_set_int(key_down(pf::VK_LBUTTON), out); return 1;
        case SVID_RightMouseDown: ev_value_set_int(key_down(pf::VK_RBUTTON), out); return 1;
        case SVID_MiddleMouseDown: ev_value_set_int(key_down(pf::VK_MBUTTON), out); return 1;
        case SVID_CapsLock: ev_value_set_int(pf::GetKeyState(pf::VK_CAPITAL) & 1, out); return 1;
        // Without a presentation window the cursor stays in screen
        // coordinates; the presentation maps it once it exists.
        case SVID_CursorX: pf::GetCursorPos(&p); ev_value_set_int(p.x, out); return 1;
        case SVID_CursorY: pf::GetCursorPos(&p); ev_value_set_int(p.y, out); return 1;
        case SVID_ScreenWidth: ev_value_set_int(pf::GetSystemMetrics(pf::SM_CXSCREEN), out); return 1;
        case SVID_ScreenHeight: ev_value_set_int(pf::GetSystemMetrics(pf::SM_CYSCREEN), out); return 1;
        case SVID_MemoryAvailable: ev_value_set_int(mem_get_available(), out); return 1;
        default: return 0;
    }
}

// Variables that describe their resolved icon from the node database.
int read_icon(int id, NodeId icon, ScriptValue* out) {
    char title[256];
    switch (id) {
        case SVID_IconID:
        case SVID_ExecutingIconID:
        case ID_UNNAMED_ICON: ev_value_set_int(static_cast<int32_t>(icon), out); return 1;
        case SVID_IconTitle:
        case SVID_MatchedIconTitle:
        case SVID_ExecutingIconTitle:
            if (nd_get_title(icon, title, sizeof title) < 0) title[0] = 0;
            set_string(out, title);
            return 1;
        case SVID_ChoiceNumber:
        case SVID_PathSelected: ev_value_set_int(nd_get_child_index(icon), out); return 1;
        case SVID_ChoiceCount:
        case SVID_PageCount: ev_value_set_int(nd_count_children(icon, 2), out); return 1;
        case SVID_ResponseType: ev_value_set_int(nd_get_response_type(icon) - 1, out); return 1;
        default: return 0;
    }
}

// SearchPath with nothing assigned: the text the file locator searches
// along, built from the piece's own path and the settings.
int read_search_path(int id, ScriptValue* out) {
    if (id != SVID_SearchPath) return 0;
    ScriptValue stored;
    if (exvar_get_stored_value(0, id, &stored) && !ev_value_is_empty(&stored)) return 0;
    std::vector<char> text(OPEN_SEARCH_PATH_LIMIT + 1);
    open_search_path(text.data(), static_cast<int>(text.size()));
    set_string(out, text.data());
    return 1;
}

}  // namespace

int sysvar_read_source(int id, NodeId icon, ScriptValue* out) {
    if (inet_get_trust_mode() == 1 && read_refused(id, out)) return 1;
    if (icon && read_icon(id, icon, out)) return 1;
    return read_constant(id, out) || read_time(id, out) || read_session(id, out) || read_input(id, out) ||
           read_search_path(id, out);
}
