// Stored font records: reading the three versions and their byte order.
#include <cstring>

#include "present/font.h"
#include "present/fname.h"
#include "shell/mem.h"
#include "store/swap.h"

namespace {

// Decodes stored font records into FontRecord and converts their byte order in place. The readers
// pass through usable_version, which rejects unknown versions and short buffers before any field
// is touched. They take words as they stand, so a record in the other byte order must go through
// font_swap_stored first. A loaded record is then measured again on this display.
constexpr int kVersionAt = 0, kStyleAt = 2, kFlagsAt = 4, kLeadAt = 6;

// In version 1 the metrics start inside the 20 lead bytes (6 to 25), so the last lead word and the
// metric height share bytes 24 and 25.
int metrics_at(int version) { return version == 1 ? 24 : 26; }

void read_metrics(const uint8_t* p, FontMetrics* m) {
    auto i16 = [&](int at) { return static_cast<int16_t>(mem_get_u16(p + at)); };
    m->height = i16(0);
    m->measured = p[2];
    m->truetype = p[3];
    m->scalable = p[4];
    std::memcpy(m->zero, p + 5, sizeof m->zero);
    m->tm_height = i16(10);
    m->ascent = i16(12);
    m->descent = i16(14);
    m->internal_leading = i16(16);
    m->external_leading = i16(18);
    m->max_char_width = i16(20);
    m->pitch_family = p[22];
    m->charset = p[23];
    m->overhang = i16(24);
    m->otm_size = i16(26);
    m->otm_box_bottom = i16(28);
    m->otm_mac_ascent = i16(30);
    m->otm_mac_descent = i16(32);
}

// The 20 bytes after the flags become record bytes 0 to 19.
void read_lead(const uint8_t* p, FontRecord* r) {
    auto i16 = [&](int at) { return static_cast<int16_t>(mem_get_u16(p + at)); };
    r->pixel_size = i16(0);
    r->cleared = p[2];
    std::memcpy(r->kept3, p + 3, sizeof r->kept3);
    r->px_ascent = i16(10);
    r->px_descent = i16(12);
    r->px_leading = i16(14);
    r->kept16 = i16(16);
    r->kept18 = i16(18);
}

// A record of a known version lying wholly in `avail` bytes.
int usable_version(const uint8_t* stored, int avail) {
    // The version word itself needs two bytes before it can be read.
    if (avail < 2) return 0;
    int v = mem_get_u16(stored + kVersionAt);
    return v >= 1 && v <= 3 && avail >= font_stored_size(v) ? v : 0;
}

// Words of the record after the version that change with the byte order:
// 1-3 and 6-11, then in the metrics 0, 3-10 and 12-16 (and 17, the size,
// in version 3); the pitch and character-set bytes stay.
void swap_body(uint8_t* stored, int version) {
    // Word 12 is left out: in version 1 it is the metric height, swapped below, and a second swap
    // would undo the first.
    for (int w : {1, 2, 3, 6, 7, 8, 9, 10, 11}) swap_fix_u16(stored + 2 * w);
    uint8_t* m = stored + metrics_at(version);
    swap_fix_u16(m);
    for (int w = 3; w <= 10; ++w) swap_fix_u16(m + 2 * w);
    for (int w = 12; w <= 16; ++w) swap_fix_u16(m + 2 * w);
    if (version == 3) swap_fix_u16(m + 34);
}

}  // namespace

// Any other version also gets 62, so the version needs its own check.
int font_stored_size(int version) { return version == 1 || version == 2 ? 60 : 62; }

// Reads two bytes without a length check; the caller guarantees them.
int font_stored_version_ok(const uint8_t* stored) {
    int v = mem_get_u16(stored + kVersionAt);
    return v >= 1 && v <= 3;
}

int font_stored_points(const uint8_t* stored, int avail, int* pixels) {
    *pixels = 0;
    int v = usable_version(stored, avail);
    if (!v) return 0;
    if (mem_get_u16(stored + kFlagsAt) & FONT_FLAG_PIXELS) {
        *pixels = 1;
        return static_cast<int16_t>(mem_get_u16(stored + kLeadAt));
    }
    const uint8_t* m = stored + metrics_at(v);
    if (v == 3) return static_cast<int16_t>(mem_get_u16(m + FONT_METRICS_SIZE));
    FontMetrics fm;
    read_metrics(m, &fm);
    // Versions 1 and 2 store no points, so they are derived from the metrics, or 0 if these were
    // never measured.
    return fm.measured ? font_points_of_metrics(&fm) : 0;
}

int font_record_from_stored(const uint8_t* stored, int avail, uint16_t font_name_id, FontRecord* r) {
    int v = usable_version(stored, avail);
    if (!v) return 0;
    *r = FontRecord{};
    fname_get(font_name_id, FNAME_THIS, r->face, sizeof r->face);
    r->style = mem_get_u16(stored + kStyleAt);
    r->flags = mem_get_u16(stored + kFlagsAt);
    read_lead(stored + kLeadAt, r);
    const uint8_t* m = stored + metrics_at(v);
    read_metrics(m, &r->metrics);
    if (v == 3)
        r->points = static_cast<int16_t>(mem_get_u16(m + FONT_METRICS_SIZE));
    else
        r->points = r->metrics.measured ? static_cast<int16_t>(font_points_of_metrics(&r->metrics)) : 0;
    // In version 1 this word was really the metric height.
    r->kept18 = 0;
    // Runs after the points are set, since it replaces the stored metrics and may need the points
    // to find a missing height.
    font_record_refresh(r, font_name_id);
    return 1;
}

int font_swap_stored(uint8_t* stored, int avail, int foreign) {
    if (avail < 2) return 0;
    // Reading swaps the version first, as version 2 would otherwise appear as 512. Writing swaps
    // it last, after it has selected the layout.
    if (foreign) swap_fix_u16(stored);
    int v = mem_get_u16(stored);
    if (v < 1 || v > 3 || avail < font_stored_size(v)) {
        // Undoes the first swap so that a rejected record is left unchanged.
        if (foreign) swap_fix_u16(stored);
        return 0;
    }
    swap_body(stored, v);
    if (!foreign) swap_fix_u16(stored);
    return v;
}
