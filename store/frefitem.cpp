// Location items: the path item and its older one-text form, the colon
// path of the older systems, the Internet item and the item kept as bytes;
// what each shows the user and how one kind converts into another.
#include <cstring>

#include "shell/str.h"
#include "store/fref.h"
#include "store/fsp.h"
#include "store/frefint.h"

namespace {

// A text stored as its characters and a NUL, filling exactly `length`.
int read_text(const uint8_t* data, uint32_t length, std::string* out) {
    // Cleared first, so a failure leaves an empty text and not the old one. The text ends at the
    // first NUL: the four bytes A, B, NUL, x give "AB". Data with no NUL inside length is refused,
    // while a length of 0 is a valid empty text.
    out->clear();
    if (length == 0) return 0;
    const void* nul = std::memchr(data, 0, length);
    if (!nul) return FREF_ERR_TOO_LONG;
    out->assign(reinterpret_cast<const char*>(data), static_cast<const uint8_t*>(nul) - data);
    return 0;
}

// Counts the closing NUL, so "AB" takes 3 bytes and an empty text 1.
uint32_t text_size(const std::string& s) { return static_cast<uint32_t>(s.size()) + 1; }

// Returns the place just after the NUL, where the next field of a path item is written.
uint8_t* put_text(uint8_t* out, const std::string& s) {
    std::memcpy(out, s.c_str(), s.size() + 1);
    return out + s.size() + 1;
}

// Gives null for an empty text or one that fsp_new_from_path refuses, releasing whatever the
// failed call put into spec.
FileSpec* disk_spec(const std::string& text) {
    if (text.empty()) return nullptr;
    FileSpec* spec = nullptr;
    if (fsp_new_from_path(text.c_str(), &spec) != 0) {
        fsp_release(spec);
        return nullptr;
    }
    return spec;
}

// Declared ahead because the convert() methods below make kinds whose classes or helpers come
// later.
LocationItem* colon_item(const std::string& text);
LocationItem* old_path_item(const std::string& text);

// The older item with a single path and no inner sizes. An empty path still takes its NUL, so the
// item is stored with a size of 1 and not as a gap.
class OldPathItem : public LocationItem {
public:
    std::string path;
    uint32_t stored_size() override { return text_size(path); }
    int read(const uint8_t* d, uint32_t n) override { return read_text(d, n, &path); }
    int write(uint8_t* out, int) override { put_text(out, path); return 0; }
    int init() override { path.clear(); return 0; }
    std::string first_text() override { return path; }
    LocationItem* to_path_item(int) override { return fref_new_path_item(path, ""); }
    FileSpec* make_spec() override { return disk_spec(path); }
    std::string shown() override { return path; }
    LocationItem* convert(uint32_t kind) override {
        if (kind == FREF_PATH) return fref_new_path_item(path, "");
        if (kind == FREF_COLON) return colon_item(path);
        return nullptr;
    }
    int set_text(const char* text) override { path = text; return 0; }
};

// Stored as a u32 size and the path with its NUL, then a u32 size and the portable form with its
// NUL. The inner sizes count the NUL; a portable size of 0 means there is none.
class PathItem : public LocationItem {
public:
    std::string path, portable;
    uint32_t stored_size() override {
        // Size 0 makes the reference write this location as a gap, so a portable form without a
        // path is not kept.
        if (path.empty()) return 0;
        // A path of 4 characters with a portable form of 1 takes 4 + 5 + 4 + 2 = 15 bytes.
        return 4 + text_size(path) + 4 + (portable.empty() ? 0 : text_size(portable));
    }
    int read(const uint8_t* d, uint32_t n) override {
        path.clear();
        portable.clear();
        if (n == 0) return 0;
        if (n < 4) return FREF_ERR_DAMAGED;
        uint32_t first = mem_get_u32(d);
        // The test for 4 bytes above keeps n - 4 from wrapping, so a large stored size fails here
        // and does not reach read_text.
        if (first > n - 4) return FREF_ERR_DAMAGED;
        if (int rc = read_text(d + 4, first, &path)) return rc;
        uint32_t at = 4 + first;
        // Data that ends right after the path is accepted and leaves the portable form empty.
        if (at == n) return 0;
        if (n - at < 4) return FREF_ERR_DAMAGED;
        uint32_t second = mem_get_u32(d + at);
        // At least 4 bytes are known to remain, so this subtraction cannot wrap either.
        if (second > n - at - 4) return FREF_ERR_DAMAGED;
        return read_text(d + at + 4, second, &portable);
    }
    // Must write exactly what stored_size() counts, including the second size when the portable
    // form is empty.
    int write(uint8_t* out, int) override {
        if (path.empty()) return 0;
        mem_put_u32(out, text_size(path));
        out = put_text(out + 4, path);
        mem_put_u32(out, portable.empty() ? 0 : text_size(portable));
        if (!portable.empty()) put_text(out + 4, portable);
        return 0;
    }
    // The older form held the path alone.
    int read_old(const uint8_t* d, uint32_t n) override {
        portable.clear();
        return read_text(d, n, &path);
    }
    int init() override {
        path.clear();
        portable.clear();
        return 0;
    }
    std::string first_text() override { return path; }
    std::string second_text() override { return portable; }
    LocationItem* to_path_item(int) override { return fref_new_path_item(path, portable); }
    FileSpec* make_spec() override { return disk_spec(path.empty() ? portable : path); }
    // Nothing is shown without a path, as nothing is stored.
    std::string shown() override { return path.empty() ? std::string() : path + " (" + portable + ")"; }
    LocationItem* convert(uint32_t kind) override {
        // The old path item holds one text and takes the portable form first, while the colon item
        // below takes the path first; each falls back on the other.
        if (kind == FREF_OLD_PATH) return old_path_item(portable.empty() ? path : portable);
        if (kind == FREF_COLON) return colon_item(path.empty() ? portable : path);
        return nullptr;
    }
    int set_text(const char* text) override {
        path = text;
        // The portable form described the former path and would no longer match the new one.
        portable.clear();
        return 0;
    }
};

// The colon path, stored big-endian: u32 word (kept as read), u16 has-text,
// then the text or {u16 volume, u32 folder, 64-byte name}.
class ColonItem : public LocationItem {
public:
    // Kept from read() to write() without being interpreted; init() and set_text() put it back to
    // 0.
    uint32_t word = 0;
    bool has_text = false;
    std::string text;
    uint16_t volume = 0;
    uint32_t folder = 0;
    std::string name;

    // Built byte by byte, so neither the machine's byte order nor the address matters: 00 00 01 02
    // gives 258. The bytes are widened to unsigned before the shift, because a first byte of 80
    // hex or more would overflow a signed int.
    static uint32_t be32(const uint8_t* p) {
        return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    }
    static void put_be32(uint8_t* p, uint32_t v) {
        p[0] = static_cast<uint8_t>(v >> 24);
        p[1] = static_cast<uint8_t>(v >> 16);
        p[2] = static_cast<uint8_t>(v >> 8);
        p[3] = static_cast<uint8_t>(v);
    }
    // Without a text the size is fixed: 4 + 2 + 2 + 4 + 64 = 76. With the text "A:B" it is 6 + 4 =
    // 10.
    uint32_t stored_size() override { return has_text ? 6 + text_size(text) : 76; }
    int read(const uint8_t* d, uint32_t n) override {
        if (n < 6) return FREF_ERR_DAMAGED;
        word = be32(d);
        // Any value but 0 counts as having a text; write() stores it as 1.
        has_text = ((d[4] << 8) | d[5]) != 0;
        if (has_text) return read_text(d + 6, n - 6, &text);
        if (n < 76) return FREF_ERR_DAMAGED;
        volume = static_cast<uint16_t>((d[6] << 8) | d[7]);
        folder = be32(d + 8);
        // The name field must hold a NUL within its 64 bytes, so a name has at most 63 characters.
        return read_text(d + 12, 64, &name) ? FREF_ERR_TOO_LONG : 0;
    }
    int write(uint8_t* out, int) override {
        put_be32(out, word);
        out[4] = 0;
        out[5] = has_text ? 1 : 0;
        if (has_text) {
            put_text(out + 6, text);
            return 0;
        }
        out[6] = static_cast<uint8_t>(volume >> 8);
        out[7] = static_cast<uint8_t>(volume);
        put_be32(out + 8, folder);
        // The field is zeroed first and at most 63 bytes are copied, so the name keeps its NUL and
        // no stray bytes are stored after it.
        std::memset(out + 12, 0, 64);
        std::memcpy(out + 12, name.data(), name.size() < 63 ? name.size() : 63);
        return 0;
    }
    // Assigning a fresh item resets every field to its default, so a field added later is covered
    // too.
    int init() override {
        *this = ColonItem{};
        return 0;
    }
    std::string first_text() override { return has_text ? text : name; }
    // A Windows path on drive C for a text holding colons; a text without
    // any, or the name, stays as it is.
    std::string local_path() const {
        if (!has_text) return name;
        if (text.find(':') == std::string::npos) return text;
        // "A:B" becomes "C:\A:B" here, and the loop makes it "C:\A\B". It starts after the drive's
        // own colon and moves by whole characters, so a later byte of a longer character is not
        // taken for a colon.
        std::string path = "C:\\" + text;
        for (size_t i = 2; i < path.size(); i = static_cast<size_t>(str_next_char(path.c_str() + i) - path.c_str()))
            if (path[i] == ':') path[i] = '\\';
        return path;
    }
    LocationItem* to_path_item(int) override { return fref_new_path_item(local_path(), ""); }
    std::string shown() override { return has_text ? text : name; }
    LocationItem* convert(uint32_t kind) override {
        if (kind == FREF_OLD_PATH) return old_path_item(local_path());
        if (kind == FREF_PATH) return fref_new_path_item(local_path(), "");
        return nullptr;
    }
    int set_text(const char* t) override {
        // Volume, folder and name belong to the form without a text, so they go. The argument must
        // not point into this item's own text, which is cleared here before it is copied.
        init();
        has_text = true;
        text = t;
        return 0;
    }
};

// Keeps the inherited to_path_item() and convert(), which give null: a URL does not turn into a
// path. An empty URL is stored as its NUL alone and makes no spec.
class UrlItem : public LocationItem {
public:
    std::string url;
    uint32_t stored_size() override { return text_size(url); }
    int read(const uint8_t* d, uint32_t n) override { return read_text(d, n, &url); }
    int write(uint8_t* out, int) override { put_text(out, url); return 0; }
    int init() override { url.clear(); return 0; }
    std::string first_text() override { return url; }
    std::string shown() override { return url; }
    int set_text(const char* text) override { url = text; return 0; }
    FileSpec* make_spec() override {
        FileSpec* spec = nullptr;
        if (url.empty() || fsp_new_url_from_text(url.c_str(), &spec) != 0) {
            fsp_release(spec);
            return nullptr;
        }
        return spec;
    }
};

// An item of a kind this program does not know: its bytes, kept to be
// written back unchanged.
class BytesItem : public LocationItem {
public:
    // A string used as a byte buffer: its length comes from size(), so NULs inside the data
    // survive.
    std::string bytes;
    uint32_t stored_size() override { return static_cast<uint32_t>(bytes.size()); }
    int read(const uint8_t* d, uint32_t n) override { bytes.assign(reinterpret_cast<const char*>(d), n); return 0; }
    int write(uint8_t* out, int) override { std::memcpy(out, bytes.data(), bytes.size()); return 0; }
    int init() override { bytes.clear(); return 0; }
};

LocationItem* colon_item(const std::string& text) {
    auto* item = new (std::nothrow) ColonItem;
    // The text passes through fref_colon_path_of, so a path such as "C:\A\B" is held as "A:B".
    if (item) item->set_text(fref_colon_path_of(text.c_str()).c_str());
    return item;
}

LocationItem* old_path_item(const std::string& text) {
    auto* item = new (std::nothrow) OldPathItem;
    if (item) item->path = text;
    return item;
}

bool is_separator(char c) { return c == '\\' || c == '/' || c == ':'; }

}  // namespace

int LocationItem::display_text(char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    return str_copy(buffer, shown().c_str(), size);
}

std::string fref_colon_path_of(const char* text) {
    // Works on a copy cut to the limit. The pointers below point into it, so it must stay
    // unchanged until the result is built.
    std::string t(text, static_cast<size_t>(str_fit_length(text, FSP_MAX_PATH)));
    const char* p = t.c_str();
    // A drive letter or a root name goes with the separator after it, then
    // every leading separator.
    const char* second = str_next_char(p);
    // For "C:\A\B" the second character is a separator, so the drive letter is dropped; the loop
    // then drops the colon and the backslash, leaving "A\B". An empty text is left alone.
    if (*p && str_is_single_byte(second) && is_separator(*second)) p = second;
    while (*p && is_separator(*p)) ++p;
    std::string out;
    for (const char* q = p; *q;) {
        const char* next = str_next_char(q);
        // Only a character of one byte can become a colon. A longer one is copied whole, even if
        // one of its bytes has the value of a backslash; colons already in the text are kept.
        if (next == q + 1 && (*q == '\\' || *q == '/')) out += ':';
        else out.append(q, next);
        q = next;
    }
    return out;
}

LocationItem* fref_new_text_item(uint32_t location, const char* text) {
    LocationItem* item = fref_new_item_of(location);
    // init() comes first because it would clear the text again. Null is passed on as an empty
    // text, since set_text() assigns its argument to a string. A kind that holds no text reports
    // an error, and the caller gets null.
    if (item && (item->init() || item->set_text(text ? text : ""))) {
        delete item;
        return nullptr;
    }
    return item;
}

// Both texts are taken as they are; an empty portable form is allowed and means there is none.
LocationItem* fref_new_path_item(const std::string& path, const std::string& portable) {
    auto* item = new (std::nothrow) PathItem;
    if (!item) return nullptr;
    item->path = path;
    item->portable = portable;
    return item;
}

LocationItem* fref_new_item_of(uint32_t location) {
    switch (location) {
    case FREF_OLD_PATH: return new (std::nothrow) OldPathItem;
    case FREF_PATH: return new (std::nothrow) PathItem;
    case FREF_COLON: return new (std::nothrow) ColonItem;
    case FREF_URL: return new (std::nothrow) UrlItem;
    // Any other number still gets an item, so a stored reference with further locations can be
    // read and written back with its bytes intact.
    default: return new (std::nothrow) BytesItem;
    }
}

// The caller owns the new item. Null means either a spec that is neither disk nor URL, or no
// memory.
LocationItem* fsp_make_location_item(FileSpec* spec) {
    int kind = fsp_get_kind(spec);
    if (kind == FSP_KIND_URL) {
        // The whole URL: a buffer would cut one of 2048 characters.
        auto* item = new (std::nothrow) UrlItem;
        if (item) item->url = fsp_path_spec(spec)->path_string();
        return item;
    }
    if (kind != FSP_KIND_DISK) return nullptr;
    char path[FSP_PATH_BUFFER] = {}, portable[FSP_PATH_BUFFER] = {};
    fsp_get_path(spec, path, sizeof path);
    // A failed call may have written part of the buffer, so it is emptied and the item is made
    // with the path alone.
    if (fsp_get_short_path(spec, portable, sizeof portable) != 0) portable[0] = 0;
    return fref_new_path_item(path, portable);
}
