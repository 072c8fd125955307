// The interaction record: ten texts sent with operation 47 when a tracked
// Interaction icon is left - when, which interaction and objective, its
// type, the correct and the given responses, the result, the weighting
// and the time spent in it.
#include <cstdio>
#include <string>

#include "script/cmiint.h"
#include "script/exbr.h"
#include "script/exeval.h"
#include "script/exstate.h"
#include "script/exvar.h"
#include "script/exvars.h"
#include "script/title.h"
#include "shell/lmpr.h"
#include "shell/str.h"

namespace {

constexpr uint16_t ATTR_INTERACTION_ID = 1052;
constexpr uint16_t ATTR_OBJECTIVE_ID = 1053;
constexpr uint16_t ATTR_WEIGHTING = 1054;
constexpr uint16_t ATTR_TYPE = 1055;
constexpr uint32_t PROP_TRACKING_TYPE = 0x20904F0;
constexpr uint32_t PROP_RESPONSE_STATUS = 0x100020C;
constexpr int STATUS_CORRECT = 1, STATUS_WRONG = 2;
constexpr int TITLE_SIZE = 100;
// The correct responses fill at most this many bytes.
constexpr size_t CORRECT_LIMIT = 999;

std::string title_of(NodeId icon) {
    char title[TITLE_SIZE];
    title_get_icon_title(icon, title, sizeof title);
    return title;
}

// The attribute's expression evaluated and converted: 0, or 1000 (and "")
// when the icon has no such attribute.
int attr_text(NodeId icon, uint16_t attribute, std::string* text) {
    ScriptValue v;
    int rc = exeval_eval_property(icon, attribute, &v, icon);
    ev_value_convert(&v, EV_STRING);
    *text = exvar_lock_text(&v);
    exvar_unlock_text(&v);
    ev_value_free(&v);
    return rc;
}

std::string interaction_id(NodeId icon) {
    std::string id;
    return attr_text(icon, ATTR_INTERACTION_ID, &id) == EXEVAL_NO_EXPRESSION ? title_of(icon) : id;
}

std::string interaction_type(NodeId icon, uint32_t type) {
    std::string text;
    if (type == 0) return "C";
    if (type == 1) return "F";
    if (type == 2) attr_text(icon, ATTR_TYPE, &text);
    return text;
}

// Positions (counted over all children) or titles of the correct responses.
std::string correct_responses(NodeId icon, uint32_t type) {
    std::string out;
    if (type > 2) return out;
    int position = 0;
    for (NodeId child = nd_get_first_child(icon); child; child = nd_get_next(child)) {
        ++position;
        if (nd_get_prop(child, PROP_RESPONSE_STATUS) != STATUS_CORRECT) continue;
        if (!out.empty()) {
            if (out.size() >= CORRECT_LIMIT) break;
            out += ',';
        }
        std::string piece = type == 1 ? title_of(child) : std::to_string(position);
        int room = static_cast<int>(CORRECT_LIMIT - out.size());
        out.append(piece, 0, static_cast<size_t>(str_fit_length(piece.c_str(), room)));
    }
    return out;
}

std::string student_response(NodeId icon) {
    const char* list = exvar_lock_response_list(icon);
    std::string text = list;
    exvar_unlock_response_list(icon, list);
    return text;
}

// C when a matched response is correct, else W when one is wrong, else N.
std::string result_of(NodeId icon) {
    bool correct = false, wrong = false;
    for (NodeId child = nd_get_first_child(icon); child; child = nd_get_next(child)) {
        if ((exdata_get_word2(child) & 0xFF) == 0) continue;
        uint32_t status = nd_get_prop(child, PROP_RESPONSE_STATUS);
        correct |= status == STATUS_CORRECT;
        wrong |= status == STATUS_WRONG;
    }
    return correct ? "C" : wrong ? "W" : "N";
}

std::string weighting(NodeId icon) {
    ScriptValue v;
    char text[64];
    if (exeval_eval_property(icon, ATTR_WEIGHTING, &v, icon) == EXEVAL_NO_EXPRESSION) {
        lmpr_format(text, sizeof text, "0");
    } else if (ev_type(&v) == EV_INT) {
        lmpr_format(text, sizeof text, "%ld", ev_get_int(&v));
    } else {
        ev_value_convert(&v, EV_REAL);
        // The formatter has no real directive: one decimal, as "%.1lf".
        std::snprintf(text, sizeof text, "%.1f", ev_get_real(&v));
    }
    ev_value_free(&v);
    return text;
}

std::string latency(NodeId icon) {
    uint32_t seconds = exbr_get_time_in_icon(icon) / 1000;
    char text[16];
    lmpr_format(text, sizeof text, "%02ld:%02ld:%02ld", seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
    return text;
}

}  // namespace

void cmi_send_record(NodeId icon, DateTime now) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    intl_split_date_time(&year, &month, &day, &hour, &minute, &second, now);
    char date[16], time[16];
    lmpr_format(date, sizeof date, "%02d/%02d/%02d", day, month, year % 100);
    lmpr_format(time, sizeof time, "%02d:%02d:%02d", hour, minute, second);
    uint32_t type = nd_get_prop(icon, PROP_TRACKING_TYPE);
    std::string objective;
    attr_text(icon, ATTR_OBJECTIVE_ID, &objective);
    const std::string fields[10] = {
        date, time, interaction_id(icon), objective, interaction_type(icon, type), correct_responses(icon, type),
        student_response(icon), result_of(icon), weighting(icon), latency(icon),
    };
    ScriptValue argv[10], result;
    for (int i = 0; i < 10; ++i) {
        ev_value_clear(&argv[i]);
        ev_value_set_text(&argv[i], fields[i].c_str());
    }
    cmi_call(&result, 10, CMI_AddInteraction, argv);
    ev_value_free(&result);
    for (ScriptValue& v : argv) ev_value_free(&v);
}

void cmi_add_interaction_record(NodeId interaction) { cmi_send_record(interaction, intl_get_now()); }
