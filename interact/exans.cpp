// Responses (see exans.h).  The handler table is filled by the response
// types; the perpetual list and the dispatcher are empty until then.
#include "interact/exans.h"

namespace {
ExansHandler g_handlers[14] = {};
}

void exans_set_handler(int type, ExansHandler handler) {
    if (type >= 0 && type < 14) g_handlers[type] = handler;
}

int exans_send_to_response_type(NodeId response, ResponseMessage* msg) {
    int type = msg->code == RMSG_MATCH ? msg->judge.kind : nd_get_response_type(response);
    if (type < 0 || type >= 14 || !g_handlers[type]) return 1;
    return g_handlers[type](response, msg);
}

int exans_dispatch(NodeId, int) { return 0; }
int exans_is_perpetual_active(NodeId) { return 0; }
void exans_for_each_perpetual(int (*)(int, void*), void*) {}
void exans_deactivate_within(NodeId) {}
int exans_object_in_list(NodeId, int, int, int) { return 0; }

int exans_get_response_rect(NodeId, pf::RECT* out) {
    if (out) *out = pf::RECT{};
    return 0;
}
