// The built-in video drivers.  "None" chosen: a driver that does nothing
// and reports a ready device with no frames.  A chosen driver that cannot
// be used: the same, except that opening fails, so a Video icon finds no
// player and goes on without video.
#include <cstring>

#include "media/vdo.h"

namespace {

// Commands 13, 14 and 16 write their out values when given somewhere to.
void answer_queries(int32_t command, intptr_t argument) {
    if (!argument) return;
    if (command == VDO_READY) {
        const int16_t one = 1;
        std::memcpy(reinterpret_cast<void*>(argument), &one, sizeof one);
    } else if (command == VDO_FRAME || command == VDO_LAST_FRAME) {
        const uint32_t v = command == VDO_FRAME ? 0u : 0xFFFFu;
        std::memcpy(reinterpret_cast<void*>(argument), &v, sizeof v);
    }
}

}  // namespace

int16_t vdo_no_device(void*, int32_t command, intptr_t argument) {
    answer_queries(command, argument);
    return 0;
}

int16_t vdo_missing_device(void* context, int32_t command, intptr_t argument) {
    if (command == VDO_OPEN) {
        // The third 16-bit word of the context area marks the failed open.
        if (context) {
            const uint16_t one = 1;
            std::memcpy(static_cast<uint8_t*>(context) + 4, &one, sizeof one);
        }
        return -3;
    }
    answer_queries(command, argument);
    return 0;
}
