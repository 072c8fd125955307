// Internet specs: a URL that the host serves.  The folder is the URL up to
// its last '/', the name what follows; URLs compare as written.
#include <cstring>

#include "store/fspec.h"
#include "store/fspint.h"

namespace {

int last_slash(const std::string& url) {
    size_t at = url.rfind('/');
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

std::string folder_of(const std::string& url) { return url.substr(0, static_cast<size_t>(last_slash(url) + 1)); }
std::string name_of(const std::string& url) { return url.substr(static_cast<size_t>(last_slash(url) + 1)); }

}  // namespace

int fsp_url_set(UrlFileSpec* spec, const char* url) { return fsp_str_set(&spec->url, url); }

int fsp_url_copy(UrlFileSpec* dest, const UrlFileSpec* src) {
    if (dest == src) return 0;
    return fsp_str_copy(&dest->url, &src->url);
}

int UrlFileSpec::display_text(char* buffer, int size, int form) {
    if (form < 0 || form > 4) return 0;
    std::string u = path_string();
    if (u.empty()) {
        fsp_copy_out(form <= 1 ? "Unknown" : "", buffer, size);
        return 0;
    }
    fsp_copy_out(form == 0 ? name_of(u) : u, buffer, size);
    return 0;
}

int UrlFileSpec::set_folder(const char* text) {
    std::string f = text ? text : "";
    if (!f.empty() && f.back() != '/') f += '/';
    return fsp_str_set(&url, (f + name_of(path_string())).c_str());
}

int UrlFileSpec::get_folder(char* buffer, int size) {
    std::string f = folder_of(path_string());
    fsp_copy_out(f, buffer, size);
    return f.empty() ? FSP_ERR_NOT_FOUND : 0;
}

int UrlFileSpec::get_volume_root(char* buffer, int size) {
    fsp_copy_out("", buffer, size);
    return 0;
}

int UrlFileSpec::set_name(const char* text) {
    std::string n = text ? text : "";
    int cut = last_slash(n);
    if (cut >= 0) n = n.substr(static_cast<size_t>(cut + 1));
    return fsp_str_set(&url, (folder_of(path_string()) + n).c_str());
}

int UrlFileSpec::get_name(char* buffer, int size) {
    std::string n = name_of(path_string());
    fsp_copy_out(n, buffer, size);
    return n.empty() ? FSP_ERR_NOT_FOUND : 0;
}

int UrlFileSpec::equals(PathFileSpec* other) {
    if (!other) return fsp_str_is_set(&url) ? 0 : 1;
    if (other == this) return 1;
    if (other->kind() != FSP_KIND_URL) return 0;
    return path_string() == other->path_string() ? 1 : 0;
}

int UrlFileSpec::same_folder(PathFileSpec* other) {
    if (!other) return folder_of(path_string()).empty() ? 1 : 0;
    char buf[FSP_PATH_BUFFER * 4];
    other->get_folder(buf, sizeof buf);
    return folder_of(path_string()) == buf ? 1 : 0;
}

int UrlFileSpec::same_name(PathFileSpec* other) {
    if (!other) return name_of(path_string()).empty() ? 1 : 0;
    return fsp_equal_nocase(name_of(path_string()), other->name_string()) ? 1 : 0;
}

int UrlFileSpec::same_extension(PathFileSpec* other) {
    char a[FSP_PATH_BUFFER], b[FSP_PATH_BUFFER];
    get_extension(a, sizeof a);
    if (!other) return a[0] ? 0 : 1;
    other->get_extension(b, sizeof b);
    return fsp_equal_nocase(a, b) ? 1 : 0;
}
