/*
 * Passes a record's items to the caller's callback without their first two bytes; Walk carries
 * that callback through fg_enumerate_items.
 */
#include "store/rgrp.h"

#include "store/fg.h"

namespace {

struct Walk {
    RgrpVisit callback;
    void* user;
};

int visit(uint16_t tag, uint8_t* data, uint16_t length, void* argument, int*) {
    auto* w = static_cast<Walk*>(argument);
    // Below two bytes, length - 2 would wrap to a huge uint16_t.
    if (length < 2) return 1;
    return w->callback(tag, data + 2, static_cast<uint16_t>(length - 2), w->user);
}

}  // namespace

int rgrp_enumerate(uint32_t record_id, RgrpVisit callback, void* user) {
    if (!callback) return 0;
    Walk w{callback, user};
    return fg_enumerate_items(record_id, visit, &w);
}
