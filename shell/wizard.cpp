// The target link between player windows.
#include "shell/wizard.h"

#include <cctype>
#include <cstring>

#include "platform/sys/clock.h"
#include "platform/win/win.h"
#include "shell/ini.h"
#include "shell/mainwnd.h"
#include "shell/msg.h"
#include "shell/quit.h"

using namespace pf;

namespace {

// Holds this player's own main window when no target was named, and 0 after wizard_free.
HWND g_target = 0;
int32_t g_icon = 0;
UINT g_notice_timeout = 10000;

// The call being sent: only its target may answer it, and only once.
struct PendingCall {
    int active = 0;
    HWND target = 0;
    uint32_t serial = 0;
    int answered = 0;
    // Set when the right target answered with the wrong number of values; wizard_call_target
    // returns it.
    int error = 0;
    uint32_t result = 0;
    std::vector<WizValue> values;
    DWORD process = 0;   // the target's process: an answer must come from it
};
// Shared state, because the answer comes in as a message of its own while wizard_call_target is
// still inside its send.
PendingCall g_pending;
uint32_t g_next_serial = 0x5A17;

// Low byte first whatever the alignment: 0x12345678 is stored as 78 56 34 12.
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get32(const uint8_t* p) {
    // The top byte is widened to unsigned first, since shifting a value of 0x80 or more by 24
    // would overflow an int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
// Values of these types travel as text behind the records; the others fit in the record itself.
bool is_text_type(uint8_t t) { return t == 0 || t == 19 || t == 20; }

// Stops at the first character that is not a digit, and gives 0 when there is none. The limit in
// the loop keeps v from overflowing, and the result wraps to 32 bits, so 4294967295 becomes -1 and
// a large unsigned handle keeps its bits.
int32_t to_int(const char* s) {
    int64_t v = 0;
    int sign = 1;
    while (*s == ' ') ++s;
    if (*s == '-') sign = -1, ++s;
    while (*s >= '0' && *s <= '9' && v < 0x100000000LL) v = v * 10 + (*s++ - '0');
    return static_cast<int32_t>(static_cast<uint32_t>(v * sign));
}

}  // namespace

int wizard_parse_command_line(const char* command_line) {
    win_accept_from_elsewhere(WIZ_MSG_NOTICE);   // a player working for this one tells it so
    // Holds 512 characters and the end mark; anything longer is cut. It is upper-cased so that the
    // options match in any case.
    char upper[513];
    size_t n = 0;
    for (; command_line && command_line[n] && n < 512; ++n)
        upper[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(command_line[n])));
    upper[n] = 0;
    char value[12];
    main_get_option_value("-TARGETWINDOW", upper, value, sizeof value);
    // Without the option the target is this player itself, which wizard_handover and
    // wizard_call_target treat as having no target.
    g_target = value[0] ? static_cast<HWND>(to_int(value)) : main_get_window();
    main_get_option_value("-TARGETICON", upper, value, sizeof value);
    g_icon = value[0] ? to_int(value) : 0;
    // A player working for a target icon keeps its settings apart from the
    // ordinary player's: the settings file, read next, is "L65WIZARD.INI".
    ini_set_target_icon(g_icon != 0);
    return 1;
}

void wizard_free() {
    g_target = 0;
    g_icon = 0;
    ini_set_target_icon(0);
}

HWND wizard_target_window() { return g_target; }
int32_t wizard_target_icon() { return g_icon; }

// The match is exact, including case. A handle that is 0 or stale gives 0.
int wizard_window_has_class(HWND hwnd, const char* class_name) {
    char name[64];
    if (!IsWindow(hwnd) || GetClassName(hwnd, name, sizeof name) <= 0) return 0;
    return std::strcmp(name, class_name) == 0;
}

int wizard_window_shown(HWND hwnd) {
    return IsWindow(hwnd) && IsWindowVisible(hwnd) && !IsIconic(hwnd);
}

void wizard_set_notice_timeout(UINT ms) { g_notice_timeout = ms; }

// The order decides when several bits are set: 0x18 gives 4, because 0x10 is tested before 0x8. A
// timeout reaches this as 0 and gives 1.
int wizard_answer_variant(uint32_t flags) {
    if (flags == 0 || (flags & 0x2)) return 1;
    if (flags & 0x4) return 3;
    if (flags & 0x10) return 4;
    if (flags & 0x8) return 2;
    return 0;
}

LRESULT wizard_handover(HWND main_window, int starting) {
    if (g_target == main_window || !wizard_window_has_class(g_target, "LMWMainClass")) return 0;
    ULONG_PTR answer = 0;
    // The timeout keeps a target that has stopped responding from blocking this player for good.
    if (!SendMessageTimeout(g_target, WIZ_MSG_NOTICE, main_window, starting ? 1 : 0, SMTO_NORMAL, g_notice_timeout,
                            &answer))
        answer = 0;
    // At the start only the answer 1 lets this player go on; anything else, a timeout included,
    // shows an alert and asks for a close.
    if (starting && answer != 1) {
        msg_alert(259, wizard_answer_variant(static_cast<uint32_t>(answer)));
        quit_post_close();
    }
    return static_cast<LRESULT>(answer);
}

// ---- packets ----

int wizard_build_packet(const WizPacket& packet, std::vector<uint8_t>* out) {
    // The first pass measures the texts and refuses unknown types with 52 before *out is touched.
    // The packet is the header, then the records, then the texts with their end marks.
    size_t n = packet.values.size();
    size_t texts = 0;
    for (const WizValue& v : packet.values) {
        if (is_text_type(v.type)) texts += v.text.size() + 1;
        else if (v.type != 1 && v.type != 2 && v.type != 17) return 52;
    }
    // An empty call still carries room for one record, because wizard_parse_packet rejects
    // anything shorter. The stored count stays 0.
    size_t size = WIZ_PACKET_HEADER + WIZ_VALUE_SIZE * std::max<size_t>(n, 1) + texts;
    if (size > 0x7FFFFFFF) return 52;
    // The zero fill supplies the end mark of each text and the unused bytes of each record.
    out->assign(size, 0);
    uint8_t* p = out->data();
    put32(p + 0, packet.call);
    put32(p + 4, static_cast<uint32_t>(size));
    put32(p + 8, static_cast<uint32_t>(n));
    put32(p + 12, packet.serial);
    size_t text_at = WIZ_PACKET_HEADER + WIZ_VALUE_SIZE * std::max<size_t>(n, 1);
    for (size_t i = 0; i < n; ++i) {
        const WizValue& v = packet.values[i];
        uint8_t* r = p + WIZ_PACKET_HEADER + WIZ_VALUE_SIZE * i;
        r[1] = v.type;
        if (is_text_type(v.type)) {
            r[2] = 5;   // text at an offset in the block
            r[3] = v.charset;
            put32(r + 4, static_cast<uint32_t>(v.text.size() + 1));
            put32(r + 8, static_cast<uint32_t>(text_at));
            std::memcpy(p + text_at, v.text.data(), v.text.size());
            text_at += v.text.size() + 1;
        } else if (v.type == 1) {
            put32(r + 2, static_cast<uint32_t>(v.integer));
        } else if (v.type == 2) {
            std::memcpy(r + 2, &v.real, 8);
        } else {
            std::memcpy(r + 2, v.raw, 14);
        }
    }
    return 0;
}

// Returns 0, or 18 for a malformed packet. A failure partway leaves the values read so far in
// *out, so callers must discard it.
int wizard_parse_packet(const uint8_t* bytes, size_t size, WizPacket* out) {
    if (!bytes || size < WIZ_PACKET_HEADER + WIZ_VALUE_SIZE) return 18;
    uint32_t total = get32(bytes + 4), n = get32(bytes + 8);
    // Dividing the space instead of multiplying n keeps a huge count from overflowing the check.
    if (total != size || n > (size - WIZ_PACKET_HEADER) / WIZ_VALUE_SIZE) return 18;
    out->call = get32(bytes);
    out->serial = get32(bytes + 12);
    out->values.clear();
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* r = bytes + WIZ_PACKET_HEADER + WIZ_VALUE_SIZE * i;
        WizValue v;
        v.type = r[1];
        if (is_text_type(v.type)) {
            if (r[2] != 5) return 18;
            v.charset = r[3];
            uint32_t length = get32(r + 4), at = get32(r + 8);
            // The text and its NUL lie inside the packet, past the records.
            if (length == 0 || at < WIZ_PACKET_HEADER + WIZ_VALUE_SIZE * n || at > size ||
                length > size - at || bytes[at + length - 1] != 0)
                return 18;
            // The text ends at its first NUL, even if the stated length goes further.
            v.text.assign(reinterpret_cast<const char*>(bytes + at), std::strlen(reinterpret_cast<const char*>(bytes + at)));
        } else if (v.type == 1) {
            v.integer = static_cast<int32_t>(get32(r + 2));
        } else if (v.type == 2) {
            std::memcpy(&v.real, r + 2, 8);
        } else {
            std::memcpy(v.raw, r + 2, 14);
        }
        out->values.push_back(std::move(v));
    }
    return 0;
}

// ---- messages ----

namespace {

// Takes an answer just from the window and process that were called, while a call is pending and
// unanswered; the rest gets 18.
LRESULT take_answer(WPARAM sender, const COPYDATASTRUCT* cds) {
    if (!g_pending.active || g_pending.answered || static_cast<HWND>(sender) != g_pending.target ||
        win_message_sender() != g_pending.process)
        return 18;
    WizPacket packet;
    if (wizard_parse_packet(static_cast<const uint8_t*>(cds->lpData), cds->cbData, &packet) != 0) return 18;
    // A late answer to an earlier call has another serial and leaves the present call open.
    if (packet.serial != g_pending.serial) return 18;
    // Set before the values are checked, so a malformed answer also uses up the call. In an answer
    // the call field carries the result.
    g_pending.answered = 1;
    g_pending.result = packet.call;
    if (packet.values.size() != 3) {
        g_pending.error = 18;
        return 18;
    }
    g_pending.values = std::move(packet.values);
    return 0;
}

void keep_behind(HWND main) {
    if (!g_icon || !wizard_window_has_class(g_target, "LMWMainClass") || !wizard_window_shown(g_target)) return;
    // Already directly behind, so nothing moves. Without this test each move could bring on
    // another position change.
    if (GetWindow(main, GW_HWNDNEXT) == g_target) return;
    SetWindowPos(g_target, main, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

}  // namespace

int wizard_filter_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    if (msg == WM_WINDOWPOSCHANGED) {
        if (!g_icon || !wizard_window_has_class(g_target, "LMWMainClass") || !wizard_window_shown(g_target) ||
            GetWindow(hwnd, GW_HWNDNEXT) == g_target)
            return 0;
        keep_behind(hwnd);
        *result = 0;
        return 1;
    }
    if (msg != WM_COPYDATA || !lp) return 0;
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
    if (cds->dwData == WIZ_CODE_CALL) {
        *result = 0;
        return 1;
    }
    if (cds->dwData == WIZ_CODE_ANSWER) {
        *result = take_answer(wp, cds);
        return 1;
    }
    return 0;
}

int wizard_call_target(uint32_t call, const std::vector<WizValue>& values, uint32_t* result,
                       std::vector<WizValue>* answer) {
    HWND main = main_get_window();
    if (!main) return 18;
    if (!wizard_window_has_class(g_target, "LMWMainClass") || g_target == main) return 48;
    if (g_pending.active) return 18;   // one call at a time
    WizPacket packet;
    packet.call = call;
    // The low 16 bits come from the counter alone, so successive calls differ even within one
    // clock tick.
    packet.serial = ++g_next_serial ^ (GetTickCount() << 16);
    packet.values = values;
    std::vector<uint8_t> bytes;
    if (int e = wizard_build_packet(packet, &bytes)) return e;
    // Must be in place before the send, because the answer can arrive before the send returns.
    g_pending = PendingCall{1, g_target, packet.serial, 0, 0, 0, {}, 0};
    GetWindowThreadProcessId(g_target, &g_pending.process);
    COPYDATASTRUCT cds;
    cds.dwData = WIZ_CODE_CALL;
    cds.cbData = static_cast<DWORD>(bytes.size());
    cds.lpData = bytes.data();
    ULONG_PTR sent = 0;
    BOOL ok = FALSE;
    // A busy target (57) is asked again, a bounded number of times.
    for (int tries = 0; tries <= WIZ_MAX_RESENDS; ++tries) {
        ok = SendMessageTimeout(g_target, WM_COPYDATA, main, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL,
                                WIZ_SEND_TIMEOUT_MS, &sent);
        // Resends just while the target says it is busy and no answer has come. With a limit of 3
        // that makes at most 4 sends.
        if (!ok || sent != 57 || g_pending.answered) break;
    }
    SetWindowPos(main, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(main);
    // Taken out and cleared ahead of the returns below, so that the next call is not refused as a
    // second one.
    PendingCall done = std::move(g_pending);
    g_pending = PendingCall{};
    if (!ok) return 18;
    // Without an answer the target's own reply code is returned, with a lasting 57 turned into 18.
    // If that code is 0, *result and *answer are left untouched.
    if (!done.answered) return sent == 57 ? 18 : static_cast<int>(sent);
    if (done.error) return done.error;
    if (result) *result = done.result;
    if (answer) *answer = std::move(done.values);
    return 0;
}
