// Responses (see exans.h).
#include "interact/exans.h"

int exans_get_response_rect(NodeId, pf::RECT* out) {
    if (out) *out = pf::RECT{};
    return 0;
}
