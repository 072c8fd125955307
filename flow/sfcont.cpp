// GetIconContents and GetDispText: what an icon shows, read from its
// stored graphic (or its media attributes) by a scan of the stream.  Texts
// are decoded from their stored records and their embedded expressions
// evaluated in the icon's context, as the display would show them.
#include <cstring>
#include <string>
#include <vector>

#include "flow/sfgen.h"
#include "flow/sfpreload.h"
#include "present/ed.h"
#include "present/edpack.h"
#include "present/pig.h"
#include "script/embed.h"
#include "script/evsf.h"
#include "script/list.h"
#include "script/sfstrint.h"
#include "script/sfsvc.h"
#include "shell/str.h"
#include "shell/symd.h"
#include "store/clib.h"
#include "store/rm.h"

namespace {

// Names of the entries' properties and symbols (string group 64).
enum : int {
    // symbol_of subtracts the group number 64 from these to get the string's index within the
    // group: kType 73 is string 9 and kExternal 65 is string 1.
    kType = 73, kText = 74, kImage = 75, kOle = 76, kLineArt = 77, kRect = 78, kFilename = 79, kInternal = 80,
    kStorage = 81, kExternal = 65, kSound = 82, kMovie = 83, kLinkedIcon = 84, kIconId = 85, kBrokenLink = 86,
};
constexpr int kNameGroup = 64;

// Where an embedded record's payload starts, and its rect.
constexpr uint32_t kEmbeddedPayload = 14, kEmbeddedRect = 6;
// The two bitmap records hold their rect at offsets of their own. In the text, picture and OLE
// records it takes the eight bytes from 6 to 13, directly before a text's payload at 14.
constexpr uint32_t kBitmapRect = 18, kStoredBitmapRect = 22;
// A picture's media data starts here and not at offset 14, although its rect is at the embedded
// offset 6.
constexpr uint32_t kPictureData = 46;
// Tried in this order by movie_entry; the first attribute that yields a size wins.
constexpr uint16_t kMovieSizeAttrs[] = {28, 33};
constexpr uint16_t kFirstSoundRef = 1700, kLastSoundRef = 1999;
constexpr int kPathSize = 261;

// Turns one of the ids above into a symbol value: kText 74 loads string 10 of group 64 and interns
// that name.
ScriptValue symbol_of(int id) {
    char name[64] = {};
    str_load(name, sizeof name, kNameGroup, id - kNameGroup);
    ScriptValue v;
    ev_value_set_symbol(symd_string_to_symbol(name, 1), &v);
    return v;
}

// One property list being built; values passed in are owned and freed.
struct Entry {
    ScriptValue props;
    // False when the list could not be created. The put and append calls then add nothing and the
    // destructor frees nothing, so callers need not test it.
    bool ok;
    Entry() { ok = list_value_new(EV_PROPLIST, 0, &props) != nullptr; }
    ~Entry() {
        if (ok) ev_value_free(&props);
    }
    // The destructor frees props, so a copied entry would free the same list twice.
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    void put(const ScriptValue& name, ScriptValue value) {
        if (ok) list_value_add_prop(&props, &name, &value);
        // Freed even when the entry could not be built, so a caller hands the value over in every
        // case and must not use or free it afterwards.
        ev_value_free(&value);
    }
    void put(int name, ScriptValue value) { put(symbol_of(name), value); }
    void put_text(const ScriptValue& name, const char* text) {
        ScriptValue v;
        ev_value_set_text(&v, text);
        put(name, v);
    }
    void put_rect(const Rect& r) {
        ScriptValue v;
        // If the rect value cannot be made, the entry simply goes on without that property.
        if (!list_value_new(EV_RECT, 4, &v)) return;
        const int32_t c[4] = {r.left, r.top, r.right, r.bottom};
        list_value_set_coords(&v, c);
        put(kRect, v);
    }
    void put_type(int kind) { put(kType, symbol_of(kind)); }
    // The entry keeps its own hold on props and still frees it in the destructor, so it must be
    // complete before this call but needs no care after it.
    void append_to(const ScriptValue* list) {
        if (ok) list_value_append(list, &props);
    }
};

ScriptValue literal_name(const char* name) {
    ScriptValue v;
    ev_value_set_text(&v, name);
    return v;
}

// The format part of a reader's class name: after its first "_".
std::string format_of(const char* class_name) {
    // Cuts at the first underscore only: "A_B_C" gives "B_C". A name without an underscore, or
    // with nothing after it, gives "UNK".
    const char* cut = std::strchr(class_name, '_');
    return cut && cut[1] ? std::string(cut + 1) : std::string("UNK");
}

// filename, storage and Format of a media payload (null: the icon's own).
void put_media(Entry& e, NodeId icon, const uint8_t* data, uint32_t size, const char* format) {
    const SfServices& s = evsf_services();
    char path[kPathSize] = {};
    // Without the hook, or when it finds no external file, the media counts as internal and its
    // filename is the empty string.
    const int external = s.xfsp_extfile_get_text && s.xfsp_extfile_get_text(icon, data, size, path, sizeof path);
    e.put_text(symbol_of(kFilename), external ? path : "");
    e.put(kStorage, symbol_of(external ? kExternal : kInternal));
    std::string f = format ? format : "UNK";
    char name[128] = {};
    // The reader is asked only when the caller gave no format. If the hook is absent or yields no
    // name, f keeps "UNK".
    if (!format && s.media_reader_class_name && s.media_reader_class_name(icon, data, size, name, sizeof name))
        f = format_of(name);
    e.put(literal_name("Format"), literal_name(f.c_str()));
}

// ---- the graphic's scan ----

struct Scan {
    NodeId icon = 0;
    Rect offset{};              // the icon's position attribute
    // Null in a GetDispText scan, so a handler that adds entries must return early when want_text
    // is set.
    const ScriptValue* list = nullptr;
    bool line_art = false;
    int want_text = 0;          // GetDispText: the text wanted (1-based)
    // Counts the text records whose rect could be read; a record failing that test takes no
    // number.
    int texts = 0;
    // The decoded block, which passes to the caller of sfgen_display_text.
    MemHandle text = 0;
};

// Relies on scan_graphic having set user before the scan runs; each handler reaches its state this
// way.
Scan* scan_of(PigStream* s) { return static_cast<Scan*>(static_cast<PigScan*>(s->reader)->user); }

// Shifts both corners by the same point, so the size is kept: (10, 20, 110, 70) with offset (5, 8)
// becomes (15, 28, 115, 78).
Rect moved(const Scan* sc, Rect r) {
    r.left += sc->offset.left;
    r.right += sc->offset.left;
    r.top += sc->offset.top;
    r.bottom += sc->offset.top;
    return r;
}

// A text record's text with its embedded expressions shown, as a new
// block (0 when the record is damaged).
MemHandle decode_text(PigStream* s, NodeId icon) {
    // A record of 14 bytes or fewer has no payload, and the subtraction below would wrap for a
    // shorter one.
    if (s->record_size <= kEmbeddedPayload) return 0;
    return sfgen_decode_text(s->record + kEmbeddedPayload, s->record_size - kEmbeddedPayload, icon, 1);
}

int on_text(PigStream* s) {
    Scan* sc = scan_of(s);
    if (!pig_field_ok(s, kEmbeddedRect, 8)) return 0;
    ++sc->texts;
    // In a GetDispText scan nothing is listed and only the wanted text is decoded. For the second
    // text, the first record is counted and passed over, the second decoded, and later ones only
    // counted.
    if (sc->want_text) {
        if (sc->texts == sc->want_text && !sc->text) sc->text = decode_text(s, sc->icon);
        return 0;
    }
    Entry e;
    e.put_rect(moved(sc, pig_rect(s, kEmbeddedRect)));
    e.put_type(kText);
    MemHandle text = decode_text(s, sc->icon);
    // p points into the locked block, so the property has to be set before the unlock and free
    // below. A record that cannot be decoded still gets its entry, with an empty text.
    const char* p = text ? static_cast<const char*>(mem_lock(text)) : "";
    e.put_text(symbol_of(kText), p ? p : "");
    if (text) {
        mem_unlock(text);
        mem_free(text);
    }
    e.append_to(sc->list);
    return 0;
}

// Shared by the bitmap and picture handlers, which differ in where the rect lies and in what
// put_media is told. A fixed format such as "BMP" keeps the media reader from being asked.
void image_entry(PigStream* s, uint32_t rect_at, const uint8_t* data, uint32_t size, const char* format) {
    Scan* sc = scan_of(s);
    if (sc->want_text || !pig_field_ok(s, rect_at, 8)) return;
    Entry e;
    e.put_rect(moved(sc, pig_rect(s, rect_at)));
    e.put_type(kImage);
    put_media(e, sc->icon, data, size, format);
    e.append_to(sc->list);
}

int on_bitmap(PigStream* s) {
    image_entry(s, kBitmapRect, nullptr, 0, "BMP");
    return 0;
}
int on_stored_bitmap(PigStream* s) {
    image_entry(s, kStoredBitmapRect, nullptr, 0, "BMP");
    return 0;
}
int on_picture(PigStream* s) {
    // With no bytes past offset 46 there is no payload to describe, so null is passed and
    // put_media asks about the icon's own media instead.
    if (s->record_size <= kPictureData) image_entry(s, kEmbeddedRect, nullptr, 0, nullptr);
    else image_entry(s, kEmbeddedRect, s->record + kPictureData, s->record_size - kPictureData, nullptr);
    return 0;
}

int on_ole(PigStream* s) {
    Scan* sc = scan_of(s);
    if (sc->want_text || !pig_field_ok(s, kEmbeddedRect, 8)) return 0;
    Entry e;
    e.put_rect(moved(sc, pig_rect(s, kEmbeddedRect)));
    e.put_type(kOle);
    e.append_to(sc->list);
    return 0;
}

int on_line_art(PigStream* s) {
    // Only a flag is set: however many shapes the graphic holds, sfgen_icon_contents adds one
    // line-art entry, after the scan and so behind the others, and without a rect.
    scan_of(s)->line_art = true;
    return 0;
}

void scan_graphic(Scan* sc) {
    // Loads the icon's graphic and runs its records through the handlers, which leave their
    // findings in sc. No graphic, or one that fails to load or open, leaves sc as it was.
    const uint32_t object = sfpreload_graphic_object(sc->icon);
    MemHandle block = object ? rm_load_object(object) : 0;
    if (!block) return;
    PigScan scan;
    if (pig_scan_open(&scan, block, 0) == 0) {
        // Must be set before the run, since the handlers cast this pointer without testing it.
        scan.user = sc;
        PigHandler* t = scan.table.slot;
        t[PIG_OP_TEXT] = on_text;
        t[PIG_OP_BITMAP] = on_bitmap;
        t[PIG_OP_STORED_BITMAP] = on_stored_bitmap;
        t[PIG_OP_PICTURE] = on_picture;
        t[PIG_OP_OLE] = on_ole;
        for (int op : {PIG_OP_RECT, PIG_OP_LINE, PIG_OP_ELLIPSE, PIG_OP_ROUND_RECT, PIG_OP_PIE, PIG_OP_ARC,
                       PIG_OP_POLYGON})
            t[op] = on_line_art;
        pig_scan_run(&scan);
        pig_scan_close(&scan);
    }
    // Balances rm_load_object, and is therefore reached even when the scan could not be opened.
    rm_unlock_object(object, 0);
}

Rect position_of(NodeId icon) {
    int32_t p[2] = {0, 0};
    if (!nd_get_attr_point(icon, ND_ATTR_POSITION, p)) return Rect{};
    // The point is stored in both corners; moved reads only left and top. Without a position
    // attribute the zero rect shifts nothing.
    return Rect{p[0], p[1], p[0], p[1]};
}

// ---- the kinds of icon ----

void linked_entry(NodeId icon, const ScriptValue* list) {
    // A zero target means the link leads nowhere, and the entry then carries only the broken-link
    // type.
    const NodeId target = clib_get_linked_icon(icon);
    Entry e;
    if (target) {
        e.put_type(kLinkedIcon);
        ScriptValue id;
        ev_value_set_int(static_cast<int32_t>(target), &id);
        e.put(kIconId, id);
    } else {
        e.put_type(kBrokenLink);
    }
    e.append_to(list);
}

void movie_entry(NodeId icon, const ScriptValue* list) {
    // Stays 0 by 0 when neither attribute holds a size, so the entry still has a rect.
    int32_t size[2] = {0, 0};
    for (uint16_t attr : kMovieSizeAttrs)
        if (nd_get_attr_size(icon, attr, size)) break;
    Entry e;
    e.put_rect(Rect{0, 0, size[0], size[1]});
    e.put_type(kMovie);
    put_media(e, icon, nullptr, 0, nullptr);
    e.append_to(list);
}

bool has_sound_ref(NodeId icon) {
    // Both ends are included, so an icon without a reference costs 300 lookups; the first one
    // found ends the loop.
    for (uint16_t tag = kFirstSoundRef; tag <= kLastSoundRef; ++tag)
        if (nd_get_attr_size_bytes(icon, tag)) return true;
    return false;
}

void sound_entry(NodeId icon, const ScriptValue* list) {
    Entry e;
    e.put_type(kSound);
    // With a sound reference the null format lets the media reader name it; without one the fixed
    // "UNK" skips that question.
    put_media(e, icon, nullptr, 0, has_sound_ref(icon) ? nullptr : "UNK");
    e.append_to(list);
}

// Besides being valid, an icon needs a number above 6 in its low 16 bits: 0x10006 is refused,
// while 0x10007 passes if the node is valid.
bool valid_icon(NodeId icon) { return icon && nd_is_valid(icon) && (icon & 0xFFFF) > 6; }
bool shows_graphic(int type) { return type == ICON_DISPLAY || type == ICON_INTERACTION; }

ScriptValue* sf_get_icon_contents(ScriptValue* result, int argc, ScriptValue* argv) {
    const NodeId icon = static_cast<NodeId>(sfstr_int_arg(argc, argv, 0, 0));
    if (!valid_icon(icon)) {
        // A refused icon answers the integer 0, whereas a valid icon with nothing to show answers
        // an empty list.
        ev_value_set_int(0, result);
        return result;
    }
    sfgen_icon_contents(icon, result);
    return result;
}

MemHandle sf_get_disp_text(int argc, ScriptValue* argv) {
    const NodeId icon = static_cast<NodeId>(sfstr_int_arg(argc, argv, 0, 0));
    if (!valid_icon(icon)) return 0;
    return sfgen_display_text(icon, sfstr_int_arg(argc, argv, 1, 0));
}

}  // namespace

void sfgen_icon_contents(NodeId icon, ScriptValue* out) {
    if (!list_value_new(EV_LIST, 0, out)) {
        ev_value_set_int(0, out);
        return;
    }
    // Tested before the type, so a linked icon yields only its link entry and its graphic or media
    // is not read.
    if (nd_get_library_ref(icon)) {
        linked_entry(icon, out);
        return;
    }
    const int type = nd_get_type(icon);
    if (shows_graphic(type)) {
        Scan sc;
        sc.icon = icon;
        sc.offset = position_of(icon);
        sc.list = out;
        scan_graphic(&sc);
        if (sc.line_art) {
            Entry e;
            e.put_type(kLineArt);
            e.append_to(out);
        }
    } else if (type == ICON_MOVIE) {
        movie_entry(icon, out);
    } else if (type == ICON_SOUND) {
        sound_entry(icon, out);
    }
}

MemHandle sfgen_display_text(NodeId icon, int n) {
    // Texts count from 1, so zero and negative numbers are refused, as are linked icons and types
    // without a graphic.
    if (n <= 0 || !shows_graphic(nd_get_type(icon)) || nd_get_library_ref(icon)) return 0;
    Scan sc;
    sc.icon = icon;
    // The list and offset stay unset because a scan with want_text returns before using them. If
    // the graphic has fewer than n texts, the answer is 0.
    sc.want_text = n;
    scan_graphic(&sc);
    return sc.text;
}

void sfgen_install_contents() {
    evsf_set_handler(31331, {.value = sf_get_icon_contents});
    evsf_set_handler(31328, {.text = sf_get_disp_text});
}

MemHandle sfgen_decode_text(const uint8_t* stored, uint32_t size, NodeId icon, int show_values) {
    if (!stored || !size) return 0;
    // Unpacking may convert the record in place: it works on a copy.
    std::vector<uint8_t> copy(stored, stored + size);
    const EdHandle h = ed_unpack_record(copy.data(), static_cast<int32_t>(copy.size()), nd_file_of(icon), 0);
    if (!h) return 0;
    // With show_values zero the embedded expressions are left unevaluated.
    if (EditRecord* r = ed_record(h); r && show_values) embed_update_text(r, icon, EMBED_SHOW);
    // The text has to be taken out before the record is destroyed; the caller frees the returned
    // block.
    MemHandle text = ed_copy_text(h, 0, ed_get_length(h));
    ed_destroy(h);
    return text;
}
