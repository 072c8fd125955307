// Stored positions and sizes of icons and responses, as authoring tools
// read and change them.  Attributes and response parts come from the
// piece: each is used only when it is long enough, and one that is too
// short reads as absent and is never written.
#include "flow/sficon.h"
#include "script/evsf.h"
#include "script/list.h"
#include "script/sfconst.h"
#include "script/sfstrint.h"
#include "shell/mem.h"

namespace {

constexpr uint16_t kAttrPosition = ND_ATTR_POSITION;     // 5: a display's point
constexpr uint16_t kAttrEntryPoint = ND_ATTR_POSITION2;  // 7: an entry response's point
constexpr uint16_t kAttrButtonRect = ND_ATTR_RECT;       // 13: the interaction's button rectangle
constexpr uint16_t kAttrSize = ND_ATTR_SIZE;             // 75: a display's size
constexpr uint16_t kAttrMovie = 28;                      // internal movie: size at bytes 16, 18
constexpr uint16_t kAttrExternalMovie = 33;              // external movie: size at bytes 8, 10
constexpr uint32_t kPropArea = (3u << 24) | (1u << 16) | 8;
constexpr int32_t kDefaultButton[4] = {150, 150, 320, 168};

enum Kind { kNone, kDisplay, kResponse };

Kind kind_of(int argc, const ScriptValue* argv) {
    uint32_t s = argc >= 2 && ev_type(&argv[1]) == EV_SYMBOL ? ev_get_word(&argv[1]) : 0;
    if (sfconst_is(s, SFCONST_DISPLAY)) return kDisplay;
    if (sfconst_is(s, SFCONST_RESPONSE)) return kResponse;
    return kNone;
}

ScriptValue* point(int32_t x, int32_t y, ScriptValue* result) {
    const int32_t c[4] = {x, y, 0, 0};
    if (list_value_new(EV_POINT, 0, result)) list_value_set_coords(result, c);
    return result;
}

bool shows_content(int type) {
    return type == ICON_DISPLAY || type == ICON_INTERACTION || type == ICON_MOVIE || type == ICON_SPRITE;
}

// Two i16 at `at` of an attribute that holds at least at + 4 bytes.
bool attr_pair(NodeId icon, uint16_t tag, int at, int32_t out[2]) {
    uint16_t length = 0;
    uint8_t* p = nd_lock_attr(icon, tag, &length);
    if (!p) return false;
    bool ok = length >= at + 4;
    if (ok) {
        out[0] = static_cast<int16_t>(mem_get_u16(p + at));
        out[1] = static_cast<int16_t>(mem_get_u16(p + at + 2));
    }
    nd_unlock_attr(icon, tag, 0, p);
    return ok;
}

// The response's area rectangle, when its part holds one.
bool area_rect(NodeId response, int32_t rect[4]) {
    uint8_t bytes[8];
    if (!nd_read_prop_bytes(response, kPropArea, bytes)) return false;
    for (int i = 0; i < 4; ++i) rect[i] = 0;
    nd_get_response_rect(response, rect);
    return true;
}

// The interaction's button rectangle, or the default one.
void button_rect(NodeId response, int32_t rect[4]) {
    if (nd_get_attr_rect(nd_get_parent(response), kAttrButtonRect, rect)) return;
    for (int i = 0; i < 4; ++i) rect[i] = kDefaultButton[i];
}

ScriptValue* sf_get_post_point(ScriptValue* result, int argc, ScriptValue* argv) {
    ev_value_clear(result);
    auto icon = static_cast<NodeId>(sfstr_int_arg(argc, argv, 0, 0));
    if (!nd_is_valid(icon)) return result;
    int32_t p[2], r[4];
    switch (kind_of(argc, argv)) {
    case kDisplay:
        if (shows_content(nd_get_type(icon)) && nd_get_attr_point(icon, kAttrPosition, p)) point(p[0], p[1], result);
        return result;
    case kResponse:
        if (!nd_is_response(icon)) return result;
        switch (nd_get_response_type(icon)) {
        case 2: button_rect(icon, r); return point(r[0], r[1], result);
        case 3: case 4: case 7:
            if (area_rect(icon, r)) point(r[0], r[1], result);
            return result;
        case 9:
            // The entry field's point less the symbol bitmap's size, once
            // the entry field's symbol bitmaps can be measured.
            if (nd_get_attr_point(icon, kAttrEntryPoint, p)) point(p[0], p[1], result);
            return result;
        default: return result;
        }
    default: return result;
    }
}

ScriptValue* sf_get_post_size(ScriptValue* result, int argc, ScriptValue* argv) {
    ev_value_clear(result);
    auto icon = static_cast<NodeId>(sfstr_int_arg(argc, argv, 0, 0));
    if (!nd_is_valid(icon)) return result;
    int32_t p[2], r[4];
    int type = nd_get_type(icon);
    switch (kind_of(argc, argv)) {
    case kDisplay:
        if (type == ICON_MOVIE) {
            if (attr_pair(icon, kAttrMovie, 16, p) || attr_pair(icon, kAttrExternalMovie, 8, p))
                point(p[0], p[1], result);
        } else if (shows_content(type) && nd_get_attr_size(icon, kAttrSize, p)) {
            point(p[0], p[1], result);
        }
        return result;
    case kResponse:
        if (!nd_is_response(icon)) return result;
        switch (nd_get_response_type(icon)) {
        case 2: button_rect(icon, r); return point(r[2] - r[0], r[3] - r[1], result);
        case 3: case 4: case 7:
            if (area_rect(icon, r)) point(r[2] - r[0], r[3] - r[1], result);
            return result;
        default: return result;
        }
    default: return result;
    }
}

// SetPostSize(icon, #display, point).
int32_t sf_set_post_size(int argc, ScriptValue* argv) {
    auto icon = static_cast<NodeId>(sfstr_int_arg(argc, argv, 0, 0));
    int32_t c[4];
    if (!nd_is_valid(icon) || kind_of(argc, argv) != kDisplay || argc < 3 || ev_type(&argv[2]) != EV_POINT ||
        list_value_coords(&argv[2], c) != 2)
        return 0;
    int type = nd_get_type(icon);
    if (type == ICON_MOVIE) {
        uint16_t length = 0;
        uint8_t* p = nd_lock_attr(icon, kAttrExternalMovie, &length);
        if (!p) return 0;
        bool fits = length >= 12;
        if (fits) {
            mem_put_u16(p + 8, static_cast<uint16_t>(c[0]));
            mem_put_u16(p + 10, static_cast<uint16_t>(c[1]));
        }
        nd_unlock_attr(icon, kAttrExternalMovie, fits ? 1 : 0, p);
    } else if (shows_content(type)) {
        nd_set_attr_point(icon, kAttrSize, c);
    }
    return 0;
}

}  // namespace

void sfpost_install() {
    evsf_set_handler(31314, {.value = sf_get_post_point});
    evsf_set_handler(31316, {.value = sf_get_post_size});
    evsf_set_handler(31317, {.integer = sf_set_post_size});
}
