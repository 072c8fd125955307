// Stored file references: the set of location items, the stored form
// {u32 1, u32 n, n x (u32 size, item bytes)} and the older form (three
// sized items for locations 0, 1 and 2), and making a spec.
#include "store/fref.h"

#include "shell/mem.h"
#include "store/fsp.h"
#include "store/frefint.h"

namespace {

// The first room in the item array and the step it grows by.
constexpr uint32_t CAPACITY = 10, STEP = 10;

// Null means that the location has no item; callers rely on this for gaps between used positions.
LocationItem* item_at(StoredFileRef* ref, uint32_t location) {
    return static_cast<LocationItem*>(list_array_get(&ref->items, location));
}

// Gives 0 for a word that does not lie wholly inside the data, so xfsp_fileref_read can look at
// its first three words before it knows the length is enough.
uint32_t word_at(const uint8_t* data, uint32_t length, uint32_t at) {
    return at + 4 <= length ? mem_get_u32(data + at) : 0;
}

// Reads one sized item at `*at`: its size, then its bytes.
int read_sized(StoredFileRef* ref, uint32_t location, const uint8_t* data, uint32_t length, uint32_t* at,
               bool older) {
    if (*at + 4 > length) return FREF_ERR_TOO_LONG;
    uint32_t size = mem_get_u32(data + *at);
    *at += 4;
    // A size of 0 is a location without an item: only its 4 bytes are passed over, and the next
    // size follows at once.
    if (size == 0) return 0;
    // Compared with what is left, because adding a huge size to the position could wrap round and
    // seem to fit.
    if (size > length - *at) return FREF_ERR_TOO_LONG;
    LocationItem* item = xfsp_fileref_new_item(ref, location);
    // The item goes into the reference before it is read. If reading fails it is already owned
    // there and goes when the caller frees the reference.
    if (!item || xfsp_fileref_set_location(ref, item, location)) return FREF_ERR_NO_MEMORY;
    int rc = older ? item->read_old(data + *at, size) : item->read(data + *at, size);
    *at += size;
    return rc;
}

}  // namespace

StoredFileRef* fsp_new_fileref() {
    auto* ref = new (std::nothrow) StoredFileRef;
    if (!ref) return nullptr;
    // The same reset serves new and used references, since the struct's array starts in a state
    // that can be freed.
    if (xfsp_fileref_reset(ref)) {
        fsp_free_fileref(ref);
        return nullptr;
    }
    return ref;
}

StoredFileRef* fsp_new_fileref_from_block(MemHandle block, uint32_t length) {
    StoredFileRef* ref = fsp_new_fileref();
    if (!ref) return nullptr;
    const uint8_t* p = static_cast<const uint8_t*>(mem_lock(block));
    uint32_t held = p ? static_cast<uint32_t>(mem_get_size(block)) : 0;
    // The length is cut to what the block holds, so a caller's length that is too large cannot
    // lead the reader past its end.
    int rc = p ? xfsp_fileref_read(ref, p, length < held ? length : held) : FREF_ERR_TOO_LONG;
    if (p) mem_unlock(block);
    // A reference that was read in part is dropped whole; the caller gets a complete one or null.
    if (rc) {
        fsp_free_fileref(ref);
        return nullptr;
    }
    return ref;
}

void fsp_free_fileref(StoredFileRef* ref) {
    if (!ref) return;
    xfsp_fileref_done(ref);
    delete ref;
}

// Empties the reference and gives it a fresh array. The old array must be freed before
// list_array_init overwrites its fields.
int xfsp_fileref_reset(StoredFileRef* ref) {
    ref->old_form = 0;
    list_array_free(&ref->items);
    list_array_init(&ref->items, CAPACITY, STEP, 1);
    return list_array_alloc(&ref->items) ? FREF_ERR_NO_MEMORY : 0;
}

void xfsp_fileref_done(StoredFileRef* ref) { list_array_free(&ref->items); }

// The new item is not yet part of the reference: the caller must pass it to
// xfsp_fileref_set_location or delete it.
LocationItem* xfsp_fileref_new_item(StoredFileRef*, uint32_t location) {
    LocationItem* item = fref_new_item_of(location);
    if (item && item->init()) {
        delete item;
        return nullptr;
    }
    return item;
}

// Takes over the item whatever the result: on failure it is deleted here, so the caller must not
// touch it again. Setting the item that is already there changes nothing, which keeps it from
// being emptied and removed as its own predecessor.
int xfsp_fileref_set_location(StoredFileRef* ref, LocationItem* item, uint32_t location) {
    if (LocationItem* old = item_at(ref, location)) {
        if (old == item) return 0;
        old->init();
        list_array_remove(&ref->items, location);
    }
    list_array_set(&ref->items, location, item);
    // Reading the position back is how a failed set is noticed.
    if (item_at(ref, location) != item) {
        delete item;   // the array could not take it
        return FREF_ERR_NO_MEMORY;
    }
    return 0;
}

LocationItem* xfsp_fileref_get_location(StoredFileRef* ref, uint32_t location) { return item_at(ref, location); }

// Counts an 8-byte head and 4 bytes for each position, used or not. With two positions, the first
// empty and the second of 20 bytes, that is 8 + 4 + 4 + 20 = 36.
uint32_t xfsp_fileref_stored_size(StoredFileRef* ref, int flag) {
    uint32_t size = 8;
    for (uint32_t i = 0; i < ref->items.used; ++i) {
        LocationItem* item = item_at(ref, i);
        size += 4 + (item ? item->stored_size_for(flag) : 0);
    }
    return size;
}

// The buffer must hold xfsp_fileref_stored_size bytes for the same flag, since both walk the
// positions with the same sizes.
int xfsp_fileref_write(StoredFileRef* ref, uint8_t* out, int flag) {
    if (!out) return 0;
    mem_put_u32(out, FREF_STORED_FORM);
    mem_put_u32(out + 4, ref->items.used);
    uint8_t* p = out + 8;
    int first_error = 0;
    for (uint32_t i = 0; i < ref->items.used; ++i) {
        LocationItem* item = item_at(ref, i);
        uint32_t size = item ? item->stored_size_for(flag) : 0;
        // A gap is written as a size of 0, because an item's location is known only by its place
        // in the sequence.
        mem_put_u32(p, size);
        if (item && size) {
            int rc = item->write(p + 4, flag);
            // The walk goes on after an error so that the later items still land in their places;
            // the first error is the one returned.
            if (rc && !first_error) first_error = rc;
        }
        p += 4 + size;
    }
    return first_error;
}

// This form has no head or count, so the order alone gives the locations. All three sizes must be
// present, even when they are 0.
int xfsp_fileref_read_old(StoredFileRef* ref, int, const uint8_t* data, uint32_t length) {
    uint32_t at = 0;
    for (uint32_t location = 0; location < 3; ++location)
        if (int rc = read_sized(ref, location, data, length, &at, true)) return rc;
    return 0;
}

int xfsp_fileref_read(StoredFileRef* ref, const uint8_t* data, uint32_t length) {
    uint64_t w0 = word_at(data, length, 0), w1 = word_at(data, length, 4), w2 = word_at(data, length, 8);
    // The current form starts with 1, and its length does not meet the sum: one item of 20 bytes
    // makes 32 bytes, against 1 + 1 + 20 + 12 = 34. The words are held in 64 bits so that large
    // values cannot wrap round to a matching length.
    if (length == w0 + w1 + w2 + 12 || w0 != FREF_STORED_FORM) {
        int rc = xfsp_fileref_read_old(ref, 0, data, length);
        if (!rc) ref->old_form = 1;
        return rc;
    }
    uint32_t at = 8;
    int rc = length < 8 ? FREF_ERR_TOO_LONG : 0;
    // Each location takes at least its 4-byte size, so the count is bounded
    // by the block even when it says more.
    for (uint32_t location = 0; !rc && location < w1; ++location)
        rc = read_sized(ref, location, data, length, &at, false);
    return rc;
}

FileSpec* xfsp_fileref_make_spec(StoredFileRef* ref, uint32_t* old_form) {
    if (old_form) *old_form = ref->old_form;
    // The mark is handed over once: a second call reports 0 until another read sets it.
    ref->old_form = 0;
    // An Internet item decides the result alone, even when it makes no spec, and a path item does
    // the same after it. The two older kinds are tried last, by way of a temporary path item.
    if (LocationItem* url = item_at(ref, FREF_URL)) return url->make_spec();
    if (LocationItem* path = item_at(ref, FREF_PATH)) return path->make_spec();
    for (uint32_t location : {FREF_OLD_PATH, FREF_COLON}) {
        LocationItem* item = item_at(ref, location);
        if (!item) continue;
        LocationItem* temporary = item->to_path_item(0);
        if (!temporary) continue;
        FileSpec* spec = temporary->make_spec();
        delete temporary;
        return spec;
    }
    return nullptr;
}

int fsp_fileref_set_from_spec(StoredFileRef* ref, FileSpec* spec) {
    LocationItem* item = fsp_make_location_item(spec);
    if (!item) return FREF_ERR_NO_MEMORY;
    // Replaces one location and leaves the others, so an earlier path stays beside a new URL.
    return xfsp_fileref_set_location(ref, item, fsp_is_url(spec) ? FREF_URL : FREF_PATH);
}

int fsp_set_from_fileref(FileSpec* spec, StoredFileRef* ref, uint32_t location) {
    PathFileSpec* p = fsp_path_spec(spec);
    if (!p) return FSP_ERR_NULL;
    LocationItem* item = ref ? item_at(ref, location) : nullptr;
    if (!item) return 0;
    if (p->kind() == FSP_KIND_URL) {
        const std::string text = item->first_text();
        return text.empty() ? 0 : inet_urlspec_set_url(static_cast<UrlFileSpec*>(p), text.c_str());
    }
    // A disk spec borrows the spec the location makes and takes its path.
    FileSpec* made = item->make_spec();
    PathFileSpec* from = fsp_path_spec(made);
    // The path is copied into its own string before the made spec is released, because setting the
    // path comes after that.
    const std::string path = from ? from->path_string() : std::string();
    fsp_release(made);
    return path.empty() ? 0 : fsp_set_path(spec, path.c_str());
}

int fsp_new_from_fileref(StoredFileRef* ref, FileSpec** out, uint32_t location) {
    *out = nullptr;
    LocationItem* item = ref ? item_at(ref, location) : nullptr;
    // Tells a location without an item (FSP_ERR_NULL) from an item that could not make a spec
    // (FSP_ERR_FAILED). A spec in out is the caller's to release.
    if (!item) return FSP_ERR_NULL;
    *out = item->make_spec();
    return *out ? 0 : FSP_ERR_FAILED;
}

FileSpec* fsp_spec_of_stored_reference(const uint8_t* data, uint32_t length) {
    if (!data || !length) return nullptr;
    StoredFileRef* ref = fsp_new_fileref();
    if (!ref) return nullptr;
    FileSpec* spec = nullptr;
    if (xfsp_fileref_read(ref, data, length) == 0) {
        // Unlike xfsp_fileref_make_spec, this tries the URL last and goes on to the next location
        // when an item makes no spec.
        for (uint32_t location : {FREF_PATH, FREF_OLD_PATH, FREF_URL}) {
            if (fsp_new_from_fileref(ref, &spec, location) == 0 && spec) break;
            fsp_release(spec);
            spec = nullptr;
        }
    }
    fsp_free_fileref(ref);
    return spec;
}
