// Alerts: the program's messages to the user, shown by number from their
// templates (resource type 256) in the modal alert dialog 229, with a beep,
// an icon, up to three buttons and a text.
//
// A template's text may hold "%m", replaced by one of its variants chosen
// by the next integer argument (0 and 1 both pick variant 1); variants may
// hold "%m" themselves.  The arguments that remain then fill the text's
// printf-style placeholders.
#pragma once
#include <cstdint>

#include "platform/win/types.h"
#include "shell/lmpr.h"

// A parsed alert template; the strings point into the template's bytes.
struct MsgTemplate {
    int icon;                   // 0 information, 1 exclamation, 2 stop, 3 question
    const char* label[3];       // button labels as stored (leading digit kept)
    const char* text;
    const char* variant[64];    // variants 1.. (variant[0] is variant 1)
    int variant_count;
};

// Reads a template; 0, or 5000 when it is damaged (an icon kind above 3, a
// string without its NUL, fewer than four strings).
int msg_parse_template(const uint8_t* bytes, uint32_t size, MsgTemplate* out);

// The text with its "%m"s expanded into out (300 bytes): at most 298 bytes
// are kept and the result always ends with a NUL.  Each "%m" takes the next
// of the integer arguments (a missing one counts as 0).  Returns the number
// of integer arguments used.
constexpr int MSG_TEXT_SIZE = 300;
int msg_expand_text(const MsgTemplate* t, const int32_t* m_args, int m_count, char* out);

// Button row layout of the alert dialog, in the dialog's client pixels.
struct MsgLayoutIn {
    int unit;                 // horizontal dialog base unit
    int client_width;
    pf::RECT slot[3];         // the template's three button rectangles
    int shown[3];             // button i has a label
    int label_width[3];       // its label's width in pixels
    int slot_of[3];           // its slot 0..2 (its digit less 1, else its index)
};
struct MsgLayoutOut {
    pf::RECT rect[3];         // where each shown button goes
    int widen;                // pixels to widen the dialog by (it moves left by half)
};
void msg_layout_buttons(const MsgLayoutIn* in, MsgLayoutOut* out);

// The slot a label names by its leading digit "1".."3" (0-based), or -1.
int msg_label_slot(const char* label);
// The label as shown: a leading digit 0-9 skipped.
const char* msg_label_text(const char* label);

// Shows alert `number` and returns the chosen button (1, 2 or 3), or -1
// after an internal error.  The arguments are the integers for the "%m"s
// first, then those of the printf-style placeholders.
int msg_alert_args(int number, const LmprArg* args, int count);

template <class... A>
int msg_alert(int number, const A&... args) {
    if constexpr (sizeof...(A) == 0) {
        return msg_alert_args(number, nullptr, 0);
    } else {
        const LmprArg list[] = {LmprArg(args)...};
        return msg_alert_args(number, list, static_cast<int>(sizeof...(A)));
    }
}

// What an alert shows while its dialog runs, in a block registered with the
// dialog (wnd_get_data).
struct MsgAlertRecord {
    const MsgTemplate* tmpl;
    const char* text;
};

// The window that owns alerts (the main window, once it exists); without
// one the framework's main window does.
void msg_set_owner(pf::HWND owner);
// Called before each alert is shown; the sound layer stops what plays.
using MsgBeforeFn = void (*)();
void msg_set_before_fn(MsgBeforeFn fn);
// Told of each alert as it is asked for: its number and the variant its
// "%m" takes (the first integer argument, 0 when none).  The step trace
// lists alerts this way, so that a run's refusals can be compared.
using MsgShownFn = void (*)(int number, int variant);
void msg_set_shown_fn(MsgShownFn fn);

// The alert dialog's template number and item ids.
constexpr int MSG_ALERT_DIALOG = 229;
constexpr int MSG_ITEM_TEXT = 100;
constexpr int MSG_ITEM_ICON = 101;
