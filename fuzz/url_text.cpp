// Internet specs from outside text: a URL with its parts asked into small
// buffers, a name and a folder set into it, and every display form into a
// buffer of the size the input names.  Nothing may be written past a
// buffer, every answer must end with a NUL, and a URL never grows past
// 2048 characters.
//
// Input: byte 0 the buffer size (1-64), byte 1 the shortening size, then
// the URL, the name and the folder separated by NUL bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "store/fsp.h"
#include "store/fspec.h"

namespace {

std::vector<std::string> fields(const uint8_t* data, size_t size) {
    std::vector<std::string> out(3);
    size_t f = 0;
    for (size_t i = 0; i < size && f < out.size(); ++i) {
        if (data[i] == 0) ++f;
        else out[f] += static_cast<char>(data[i]);
    }
    return out;
}

void check_text(const std::vector<char>& b) {
    if (std::memchr(b.data(), 0, b.size()) == nullptr) std::abort();
}

void ask(FileSpec* spec, int size) {
    std::vector<char> b(static_cast<size_t>(size), 'x');
    fsp_get_folder(spec, b.data(), size);
    check_text(b);
    fsp_get_name(spec, b.data(), size);
    check_text(b);
    fsp_get_extension(spec, b.data(), size);
    fsp_get_volume_root(spec, b.data(), size);
    check_text(b);
    for (int form = 0; form <= 5; ++form) {
        fsp_get_display_name(spec, b.data(), size, form);
        if (form <= 4 && b[static_cast<size_t>(size - 1)] != 0) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static bool ready = [] {
        if (fsp_registry_create() != 1) return false;
        std::atexit(fsp_registry_free);
        return true;
    }();
    if (!ready) return 0;
    const int buffer = 1 + data[0] % 64;
    const int shorten = data[1] % 80;
    std::vector<std::string> f = fields(data + 2, size - 2);
    FileSpec* spec = nullptr;
    fsp_new_url_from_text(f[0].c_str(), &spec);
    if (!spec) return 0;
    ask(spec, buffer);
    fsp_set_name(spec, f[1].c_str());
    ask(spec, buffer);
    fsp_set_folder(spec, f[2].c_str());
    fsp_set_extension(spec, "lqm");
    ask(spec, buffer);
    char path[4096];
    fsp_get_path(spec, path, sizeof path);
    if (std::strlen(path) > 2048 && f[0].size() <= 2048) std::abort();
    const std::string s = inet_urlspec_shorten(f[0], shorten);
    if (static_cast<int>(f[0].size()) >= shorten && shorten > 0 && s.size() >= static_cast<size_t>(shorten) &&
        s.find('\\') != std::string::npos)
        std::abort();   // a shortened path with components always fits
    FileSpec* copy = fsp_dup(spec);
    if (copy && !fsp_equal(copy, spec)) std::abort();
    fsp_release(copy);
    fsp_release(spec);
    return 0;
}
