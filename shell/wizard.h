// The target link: a player started for another player's window
// ("-TARGETWINDOW", "-TARGETICON") tells that window when its run starts and
// ends (message 1228), keeps it directly behind its own window, and calls
// into it with packets carried by WM_COPYDATA (code 1226, answered by
// packets of code 1227).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/win.h"

constexpr pf::UINT WIZ_MSG_NOTICE = pf::WM_USER + 204;   // 1228
constexpr uint32_t WIZ_CODE_CALL = 1226;
constexpr uint32_t WIZ_CODE_ANSWER = 1227;

int wizard_parse_command_line(const char* command_line);   // always 1
void wizard_free();
pf::HWND wizard_target_window();
int32_t wizard_target_icon();

// The start (starting 1) or end notice; the target's answer, 0 when none
// was sent.  At start an answer other than 1 shows alert 259 and posts the
// close request.
pf::LRESULT wizard_handover(pf::HWND main_window, int starting);
int wizard_answer_variant(uint32_t flags);
// How long the notice waits for the target's answer: 10000 ms; tests of
// the time-out shorten it.
void wizard_set_notice_timeout(pf::UINT ms);
int wizard_window_shown(pf::HWND hwnd);
int wizard_window_has_class(pf::HWND hwnd, const char* class_name);
// 1 when it took the message (its result in *result).
int wizard_filter_message(pf::HWND hwnd, pf::UINT msg, pf::WPARAM wp, pf::LPARAM lp, pf::LRESULT* result);

// ---- packets ----

// One value of a packet: the 16-byte value record's type and payload.
// Strings (type 0), symbols sent as text (20) and other values sent in
// their text form (19) carry `text`; integers `integer`; reals `real`;
// type 17 its 14 payload bytes as they are.
struct WizValue {
    uint8_t type = 0;
    uint8_t charset = 0;
    int32_t integer = 0;
    double real = 0;
    uint8_t raw[14] = {};
    std::string text;
};
struct WizPacket {
    uint32_t call = 0;     // call number, or the answer's result word
    uint32_t serial = 0;   // which call an answer belongs to
    std::vector<WizValue> values;
};

constexpr int WIZ_PACKET_HEADER = 24;
constexpr int WIZ_VALUE_SIZE = 16;
// 0, or 52 for a type that cannot travel.
int wizard_build_packet(const WizPacket& packet, std::vector<uint8_t>* out);
// 0, or 18 for a damaged packet (sizes, counts or text offsets outside it).
int wizard_parse_packet(const uint8_t* bytes, size_t size, WizPacket* out);

// CallTarget's sender side: 0 with the answer's result word and values, or
// 18 (no main window, send failed), 48 (no usable target), 52 (a type that
// cannot travel).
int wizard_call_target(uint32_t call, const std::vector<WizValue>& values, uint32_t* result,
                       std::vector<WizValue>* answer);
// How many times a busy target (answer 57) is asked again at most.
constexpr int WIZ_MAX_RESENDS = 20;
constexpr pf::UINT WIZ_SEND_TIMEOUT_MS = 60000;
