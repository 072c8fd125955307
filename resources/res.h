// Binary resources compiled into the program: alert templates (type 256)
// and dialog templates (type 5), addressed by type and number.
//
// Alert template (type 256): u16 icon kind (0 information, 1 exclamation,
// 2 stop, 3 question), then NUL-terminated strings: button labels 1-3, the
// text, then the "%m" variants 1, 2, 3 ...
//
// Dialog template (type 5), little-endian:
//   u32 style, u32 extended style, u16 item count, i16 x, y, cx, cy (dialog
//   units), u16 font point size, NUL-terminated caption, class ("" for the
//   standard dialog class) and font face;
//   then per item: u32 style, u32 extended style, i16 x, y, cx, cy, u16 id,
//   NUL-terminated class name and text.
#pragma once
#include <cstddef>
#include <cstdint>

struct RcResource {
    uint16_t type;
    uint16_t id;
    uint32_t size;
    const unsigned char* bytes;
};

constexpr uint16_t RC_TYPE_DIALOG = 5;
constexpr uint16_t RC_TYPE_ALERT = 256;

// The resource of that type and number, or null.
const RcResource* rc_find_resource(uint16_t type, uint16_t id);

// A table searched before the compiled one (tests give damaged or extra
// templates); null removes it.
void rc_use_resources(const RcResource* table, size_t count);
