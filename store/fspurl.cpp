// Internet specs: a URL the host serves, kept exactly as it was set.  No
// part is parsed out ahead of time; each is found in the text when asked:
// the separator is the last '/' or '\' before any '?' (a separator in the
// query does not count), the folder runs up to and including it, the name
// is what follows it (the whole text without one).  A URL is at most 2048
// characters.
#include <cstring>
#include <string>
#include <vector>

#include "store/fspec.h"
#include "store/fspint.h"

namespace {

constexpr size_t kUrlMax = 2048;
constexpr unsigned char kGapMark = 0xC9;

// The offset just after the separator (0 when there is none).
size_t name_start(const std::string& url) {
    const size_t query = url.find('?');
    const std::string searched = url.substr(0, query);
    const size_t sep = searched.find_last_of("/\\");
    return sep == std::string::npos ? 0 : sep + 1;
}

std::string folder_of(const std::string& url) { return url.substr(0, name_start(url)); }
std::string name_of(const std::string& url) { return url.substr(name_start(url)); }

// Copies the text into the buffer, cut to it; the last byte is always a NUL.
void put(const std::string& text, char* buffer, int size) {
    if (!buffer || size < 1) return;
    fsp_copy_out(text, buffer, size);
    buffer[size - 1] = 0;
}

// The components of a path split at every '\'.
std::vector<std::string> components(const std::string& text) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find('\\', from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return parts;
        from = at + 1;
    }
}

}  // namespace

// A path fitted to a buffer of n bytes: components picked alternately from
// the end and the start while they fit, the first run of those left out
// replaced by the gap mark 0xC9 '\'.
std::string inet_urlspec_shorten(const std::string& text, int n) {
    if (static_cast<int>(text.size()) < n) return text;
    const std::vector<std::string> parts = components(text);
    const int count = static_cast<int>(parts.size());
    int front = 0, back = count - 1, kept = 0;
    long cost = 0;
    for (bool from_end = true; front <= back; from_end = !from_end) {
        const int i = from_end ? back : front;
        const long add = static_cast<long>(parts[static_cast<size_t>(i)].size()) + (kept == 0 ? 0 : kept == 1 ? 3 : 1);
        if (cost + add > n - 1) break;
        cost += add;
        ++kept;
        if (from_end) --back;
        else ++front;
    }
    if (kept < 2) return parts.back();
    // The picks are a run from the start and a run from the end: the
    // components between them give way to the one gap mark.
    std::string out;
    for (int i = 0; i < front; ++i) out += parts[static_cast<size_t>(i)] + "\\";
    out += static_cast<char>(kGapMark);
    for (int i = back + 1; i < count; ++i) out += "\\" + parts[static_cast<size_t>(i)];
    return out;
}

void inet_urlspec_init(UrlFileSpec* spec) {
    if (spec) spec->reset();
}

int inet_urlspec_set_url(UrlFileSpec* spec, const char* url) { return fsp_str_set(&spec->url, url); }

int inet_urlspec_copy(UrlFileSpec* dest, const UrlFileSpec* src) {
    if (dest == src) return 0;
    return fsp_str_copy(&dest->url, &src->url);
}

int UrlFileSpec::display_text(char* buffer, int size, int form) {
    if (form < 0 || form > 4) return 0;
    const std::string u = path_string();
    std::string text;
    if (form == 3) text = "Internet";
    else if (u.empty()) text = "Unknown";
    else if (form == 0) text = name_of(u);
    else if (form == 1) text = inet_urlspec_shorten(u, size);
    else text = u;
    put(text, buffer, size);
    return 0;
}

int UrlFileSpec::set_folder(const char* text) {
    const std::string joined = std::string(text ? text : "") + name_of(path_string());
    if (joined.size() > kUrlMax) return FSP_ERR_NULL;
    return fsp_str_set(&url, joined.c_str());
}

int UrlFileSpec::get_folder(char* buffer, int size) {
    if (!fsp_str_is_set(&url)) {
        put("", buffer, size);
        return FSP_ERR_NOT_FOUND;
    }
    put(folder_of(path_string()), buffer, size);
    return 0;
}

int UrlFileSpec::get_volume_root(char* buffer, int size) {
    put("Internet", buffer, size);
    return 0;
}

int UrlFileSpec::set_name(const char* text) {
    if (!fsp_str_is_set(&url)) return FSP_ERR_NOT_FOUND;
    const std::string joined = folder_of(path_string()) + (text ? text : "");
    if (joined.size() > kUrlMax) return FSP_ERR_NOT_FOUND;
    return fsp_str_set(&url, joined.c_str());
}

int UrlFileSpec::get_name(char* buffer, int size) {
    if (!fsp_str_is_set(&url)) {
        put("", buffer, size);
        return FSP_ERR_NOT_FOUND;
    }
    put(name_of(path_string()), buffer, size);
    return 0;
}

// URLs are equal when their texts are: the piece's own store file is found
// again by its URL.
int UrlFileSpec::equals(PathFileSpec* other) {
    if (!other) return fsp_str_is_set(&url) ? 0 : 1;
    if (other == this) return 1;
    if (other->kind() != FSP_KIND_URL) return 0;
    return path_string() == other->path_string() ? 1 : 0;
}

int UrlFileSpec::same_folder(PathFileSpec* other) {
    std::vector<char> buf(kUrlMax + 1, 0);
    if (other) other->get_folder(buf.data(), static_cast<int>(buf.size()));
    return fsp_equal_nocase(folder_of(path_string()), buf.data()) ? 1 : 0;
}

int UrlFileSpec::same_name(PathFileSpec* other) {
    std::vector<char> buf(kUrlMax + 1, 0);
    if (other) other->get_name(buf.data(), static_cast<int>(buf.size()));
    return fsp_equal_nocase(name_of(path_string()), buf.data()) ? 1 : 0;
}

// The same kind of content: both have a URL, or neither has.
int UrlFileSpec::same_extension(PathFileSpec* other) {
    const bool mine = fsp_str_is_set(&url) != 0;
    const bool theirs = other && fsp_str_is_set(other->path_text()) != 0;
    return mine == theirs ? 1 : 0;
}

int UrlFileSpec::get_free_space(uint32_t* clusters, uint32_t* sectors_per_cluster, uint32_t* bytes_per_sector) {
    for (uint32_t* out : {clusters, sectors_per_cluster, bytes_per_sector})
        if (out) *out = 0;
    return FSP_ERR_NOT_FOUND;
}
