// Imported-media objects (see mimp.h): the record, the source factory,
// the plain operations and placement.
#include "playback/mimp.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "playback/mimpint.h"

namespace {

// Implements imported media: an object owning a source, which supplies the content, and an
// optional block of extra data. Calls go through the table in kPlain, whose entries mostly forward
// to the source and answer 0 without one. load and write convert between the object and a flat
// record of header, source and data, with write_size giving the buffer size. The
// media_imported_use functions build a new source and hand it to media_imported_set_source, which
// frees the old one. media_imported_place stands apart and computes rectangles from its arguments
// alone.
int zero(ImportedMedia*) { return 0; }

// Reads a record's length from its header alone. The sum is made in 64 bits and held at 0xFFFFFFFF
// instead of wrapping; a null or short record gives 0. The pad byte isn't counted.
uint32_t stored_size(ImportedMedia*, const uint8_t* record, uint32_t length) {
    if (!record || length < MIMP_HEADER) return 0;
    const uint64_t n = static_cast<uint64_t>(mem_get_u32(record + MIMP_OFF_SOURCE_SIZE)) +
                       mem_get_u32(record + MIMP_OFF_SOURCE) + mem_get_u32(record + MIMP_OFF_DATA_LENGTH);
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
}

// The record's parts lie where its header says and inside its bytes.
bool parts_inside(const uint8_t* record, uint32_t length) {
    if (mem_get_u32(record + MIMP_OFF_SOURCE) != MIMP_HEADER) return false;
    // Summed in 64 bits, because a 32-bit offset of 0xFFFFFFFF plus a length of 2 would wrap to 1
    // and pass the check.
    const uint64_t source_end = static_cast<uint64_t>(MIMP_HEADER) + mem_get_u32(record + MIMP_OFF_SOURCE_SIZE);
    const uint64_t data_end =
        static_cast<uint64_t>(mem_get_u32(record + MIMP_OFF_DATA)) + mem_get_u32(record + MIMP_OFF_DATA_LENGTH);
    return source_end <= length && data_end <= length;
}

// Replaces the object's contents with those of a record. The checks come first, so a damaged
// record leaves the object as it was; a later failure leaves it partly filled, still fit for
// media_imported_done.
int load(ImportedMedia* o, const uint8_t* record, uint32_t length) {
    if (!record) return MOBJ_ERR_NULL;
    if (length < MIMP_HEADER || !parts_inside(record, length)) return MOBJ_ERR_DAMAGED;
    media_imported_set_source(o, nullptr, 1);
    if (o->data) mem_free(o->data);
    o->data = 0;
    o->data_length = 0;
    o->record_word = mem_get_u32(record);
    // Read as signed, so 0xFFFF becomes -1 and is reported as damaged when no source can be made.
    const int type = static_cast<int16_t>(mem_get_u16(record + MIMP_OFF_TYPE));
    if (type != 0) {
        MediaObject* source = mobj_new(type);
        // No object for type 5, a negative type or one above 6 means a bad record; for the other
        // types it means memory ran out.
        if (!source) return type == 5 || type < 0 || type > 6 ? MOBJ_ERR_DAMAGED : MOBJ_ERR_NO_MEMORY;
        if (const int r = source->ops->init(source, o->icon, 0)) {
            // The object doesn't own the source yet, so it is freed here. Once assigned below, a
            // failing load leaves it for media_imported_done.
            mobj_free(source);
            return r;
        }
        o->source = source;
        const int r = source->ops->load(source, record + MIMP_HEADER, mem_get_u32(record + MIMP_OFF_SOURCE_SIZE));
        if (r) return r;
    }
    // The stored name may fill its field without a closing zero, so the scan stops at
    // MIMP_NAME_MAX and the zero is added afterwards.
    size_t n = 0;
    while (n < MIMP_NAME_MAX && record[4 + n]) ++n;
    std::memcpy(o->name, record + 4, n);
    o->name[n] = 0;
    const uint32_t m = mem_get_u32(record + MIMP_OFF_DATA_LENGTH);
    if (m) {
        // A copy is taken, so the object's data doesn't depend on the record buffer.
        o->data = mem_alloc_copy(record + mem_get_u32(record + MIMP_OFF_DATA), static_cast<int32_t>(m));
        if (!o->data) return MOBJ_ERR_NO_MEMORY;
        o->data_length = m;
    }
    o->mode = record[MIMP_OFF_MODE];
    o->align = record[MIMP_OFF_ALIGN];
    return 0;
}

uint32_t source_write_size(ImportedMedia* o, int mode) {
    return o->source ? o->source->ops->write_size(o->source, mode) : 0;
}

// Gives the buffer size that write needs for the same mode, rounded up to even: 101 becomes 102
// and 100 stays.
uint32_t write_size(ImportedMedia* o, int mode) {
    const uint32_t n = source_write_size(o, mode) + o->data_length + MIMP_HEADER;
    return (n + 1) & ~1u;
}

// The caller provides at least write_size bytes for the same mode. The layout is header, source,
// data and a pad byte if needed, with the source directly behind the header as parts_inside
// demands.
int write(ImportedMedia* o, uint8_t* buffer, int mode) {
    if (!buffer) return MOBJ_ERR_NULL;
    const uint32_t n = source_write_size(o, mode);
    // Zeroing the header also pads a short name and ends it.
    std::memset(buffer, 0, MIMP_HEADER);
    // Written as 2 whatever first word load kept in record_word.
    mem_put_u32(buffer, 2);
    std::memcpy(buffer + 4, o->name, strnlen(o->name, MIMP_NAME_MAX));
    const int type = o->source ? o->source->ops->type_code(o->source) : 0;
    buffer[MIMP_OFF_TYPE] = static_cast<uint8_t>(type);
    buffer[MIMP_OFF_TYPE + 1] = 0;
    mem_put_u32(buffer + MIMP_OFF_SOURCE_SIZE, n);
    mem_put_u32(buffer + MIMP_OFF_SOURCE, MIMP_HEADER);
    mem_put_u32(buffer + MIMP_OFF_DATA_LENGTH, o->data_length);
    mem_put_u32(buffer + MIMP_OFF_DATA, n + MIMP_HEADER);
    buffer[MIMP_OFF_MODE] = o->mode;
    buffer[MIMP_OFF_ALIGN] = o->align;
    if (o->source)
        if (const int r = o->source->ops->write(o->source, buffer + MIMP_HEADER, mode)) return r;
    if (o->data_length) {
        std::memcpy(buffer + MIMP_HEADER + n, mem_lock(o->data), o->data_length);
        mem_unlock(o->data);
    }
    // The pad byte of an odd record.
    if ((n + o->data_length) & 1) buffer[MIMP_HEADER + n + o->data_length] = 0;
    return 0;
}

int set_icon(ImportedMedia* o, NodeId icon) {
    o->icon = icon;
    return 0;
}

// Bit 0 of flag says whether the object itself is deleted too; without it only the contents go,
// for storage the caller manages.
void destroy(ImportedMedia* o, int flag) {
    media_imported_done(o);
    if (flag & 1) delete o;
}

int watch_file_name(ImportedMedia* o) { return o->icon ? static_cast<int>(nd_get_prop(o->icon, MIMP_PROP_WATCH) & 0xFFFF) : 0; }

int preload(ImportedMedia* o, int flag) { return o->source ? o->source->ops->preload(o->source, flag) : 0; }
int unload(ImportedMedia* o) { return o->source ? o->source->ops->unload(o->source) : 0; }
int prefetch(ImportedMedia* o) { return o->source ? o->source->ops->prefetch(o->source) : 0; }
uint32_t record_word(ImportedMedia* o) { return o->record_word; }
// The plain object has no fallback and passes the failure on unchanged.
int attach_failed(ImportedMedia*, uint8_t*, int32_t, int status) { return status; }
int32_t play_rate(ImportedMedia*) { return MIMP_RATE_ONE; }
int32_t play_count(ImportedMedia*) { return 1; }

// Without a source this succeeds with size 0; only a null out is an error.
int data_size(ImportedMedia* o, uint32_t* out, int flag) {
    if (!out) return MOBJ_ERR_NULL;
    *out = 0;
    return o->source ? o->source->ops->data_size(o->source, out, flag) : 0;
}

// Filled by position, so the order must match the fields of MimpOps; moving an entry would call
// the wrong operation.
constexpr MimpOps kPlain = {zero,          zero,         stored_size, load,       write_size, write,
                            zero,          set_icon,     zero,        destroy,    watch_file_name,
                            preload,       unload,       prefetch,    mimp_attach_to_display,
                            record_word,   attach_failed, play_rate,  play_count, data_size};

// ---- placement ----------------------------------------------------------------------------

int32_t width(const Rect& r) { return r.right - r.left; }
int32_t height(const Rect& r) { return r.bottom - r.top; }

// Alignments 0 to 8 number a three-by-three grid row by row, and this takes the column. For 100
// spare units, 3 gives 0, 4 gives 50 and 5 gives 100. Values outside the grid give 0.
int16_t hshift(int align, int32_t diff) {
    if (align == 1 || align == 4 || align == 7) return static_cast<int16_t>(diff / 2);
    if (align == 2 || align == 5 || align == 8) return static_cast<int16_t>(diff);
    return 0;
}

// Takes the grid's row: 0 to 2 top, 3 to 5 middle, 6 to 8 bottom.
int16_t vshift(int align, int32_t diff) {
    if (align >= 3 && align <= 5) return static_cast<int16_t>(diff / 2);
    if (align >= 6 && align <= 8) return static_cast<int16_t>(diff);
    return 0;
}

Rect moved(const Rect& r, int32_t x, int32_t y) {
    return Rect{x, y, x + width(r), y + height(r)};
}

void offset(Rect* r, int32_t dx, int32_t dy) {
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
}

}  // namespace

const MimpOps* media_imported_plain_ops() { return &kPlain; }

// Overwrites without releasing, so an object in use must go through media_imported_done first.
void media_imported_init(ImportedMedia* o) {
    *o = ImportedMedia{};
    o->ops = &kPlain;
}

ImportedMedia* media_imported_new() {
    auto* o = new (std::nothrow) ImportedMedia;
    if (o) media_imported_init(o);
    return o;
}

// Leaves the object empty with its pointers cleared, so a second call finds nothing to free.
void media_imported_done(ImportedMedia* o) {
    media_imported_set_source(o, nullptr, 1);
    if (o->data) mem_free(o->data);
    o->data = 0;
    o->data_length = 0;
}

// The object takes ownership of source. Setting the same one again frees nothing, and with
// destroy_old 0 the previous source is left to the caller.
void media_imported_set_source(ImportedMedia* o, MediaObject* source, int destroy_old) {
    if (o->source && o->source != source && destroy_old) mobj_free(o->source);
    o->source = source;
}

// Returns whether a rectangle is set; without one, out stays untouched. A null out just asks.
int media_imported_get_rect(ImportedMedia* o, Rect* out) {
    if (out && o->has_rect) *out = o->rect;
    return o->has_rect;
}

void media_imported_set_rect(ImportedMedia* o, const Rect* rect) {
    o->has_rect = rect ? 1 : 0;
    o->rect = rect ? *rect : Rect{};
}

int media_imported_get_format(ImportedMedia* o, char* buffer, int size) {
    if (!buffer || size <= 0) return MOBJ_ERR_NULL;
    buffer[0] = 0;
    return o->source ? o->source->ops->format_name(o->source, buffer, size) : MOBJ_ERR_FAILED;
}

int media_imported_source_is_file(ImportedMedia* o) {
    return o->source && o->source->ops->type_code(o->source) == MOBJ_FILE ? 1 : 0;
}

int media_imported_use_icon_data(ImportedMedia* o, NodeId icon) {
    // Set before the source is built and kept even if building fails; the old source also survives
    // a failure.
    o->ops->set_icon(o, icon);
    MediaObject* m = mobj_new(MOBJ_ICON_DATA);
    if (!m) return MOBJ_ERR_NO_MEMORY;
    if (const int r = m->ops->init(m, icon, 0)) {
        mobj_free(m);
        return r;
    }
    m->ops->set_format_name(m, "kVeaCfFormat_L3Snd");
    media_imported_set_source(o, m, 1);
    return 0;
}

namespace {

// A zero block succeeds and leaves the present source alone. The new source is installed only once
// it is complete, so an error also keeps the old one.
int use_block(ImportedMedia* o, MemHandle block, const char* format) {
    if (!block) return 0;
    MediaObject* m = mobj_new(MOBJ_MEMORY);
    if (!m) return MOBJ_ERR_NO_MEMORY;
    if (const int r = m->ops->init(m, o->icon, 0)) {
        mobj_free(m);
        return r;
    }
    m->ops->attach(m, block);
    m->ops->set_format_name(m, format);
    media_imported_set_source(o, m, 1);
    return 0;
}

}  // namespace

int media_imported_use_block(ImportedMedia* o, MemHandle block) { return use_block(o, block, "kVeaCfFormat_L3Snd"); }

int media_imported_use_block_in_format(ImportedMedia* o, MemHandle block, const char* format) {
    return use_block(o, block, format);
}

int media_imported_use_block_same_format(ImportedMedia* o, MemHandle block) {
    char format[MOBJ_FORMAT_MAX + 2] = {};
    // The name is copied out before use_block frees the source it comes from.
    if (o->source) o->source->ops->format_name(o->source, format, MOBJ_FORMAT_MAX + 1);
    return use_block(o, block, format);
}

// Chooses which part s of the natural rectangle n is shown at which place t within d. Mode 1
// crops, mode 2 aligns at natural size and may reach outside d, and other modes map all of n onto
// all of d.
void media_imported_place(int mode, int align, const Rect& n, const Rect& d, Rect* s, Rect* t) {
    if (mode == 1) {
        // Crop: the part of N that D covers when their corners meet.
        const Rect dn = moved(d, n.left, n.top);
        // Example: n is 200 by 100 at 0,0, d is 100 by 200 at 10,10, align 4. The cut starts as
        // 0,0,100,100. Since d is narrower, the cut moves right by 50; since d is taller, the
        // target moves down by 50. The result is s 50,0,150,100 and t 10,60,110,160, equal in
        // size.
        Rect cut{std::max(n.left, dn.left), std::max(n.top, dn.top), std::min(n.right, dn.right),
                 std::min(n.bottom, dn.bottom)};
        // An overlap turned inside out becomes an empty rectangle instead of one with negative
        // size.
        if (cut.right < cut.left) cut.right = cut.left;
        if (cut.bottom < cut.top) cut.bottom = cut.top;
        Rect to = moved(cut, d.left, d.top);
        if (width(d) < width(n))
            offset(&cut, hshift(align, width(n) - width(cut)), 0);
        else
            offset(&to, hshift(align, width(d) - width(to)), 0);
        if (height(d) < height(n))
            offset(&cut, 0, vshift(align, height(n) - height(cut)));
        else
            offset(&to, 0, vshift(align, height(d) - height(to)));
        *s = cut;
        *t = to;
        return;
    }
    *s = n;
    if (mode == 2) {
        Rect to = moved(n, d.left, d.top);
        // Differences may be negative: with the same n, d and align 4, t moves left by 50 and down
        // by 50 to -40,60,160,160.
        offset(&to, hshift(align, width(d) - width(n)), vshift(align, height(d) - height(n)));
        *t = to;
        return;
    }
    *t = d;
}
