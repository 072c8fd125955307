// Host file look-ups turned into file specs.
#include "media/inetloc.h"

#include "hostlink/inet.h"
#include "hostlink/itc.h"

namespace {

// Both entry points run one look-up under different codes: the spec's name goes to the host, and
// the text that comes back is made into a disk spec for code 10 or a URL spec for code 11.
constexpr int kNameSize = 261;

int locate(FileSpec* spec, FileSpec** out, int phase, int32_t code, int32_t size) {
    if (!spec || !out || !inet_host_alive()) return 0;
    char name[kNameSize];
    if (fsp_get_name(spec, name, sizeof(name)) != 0 || !name[0]) return 0;
    char text[ITC_TEXT_URL > ITC_TEXT_LOCAL ? ITC_TEXT_URL : ITC_TEXT_LOCAL];
    if (!inet_host_locate(code, name, phase, text, size)) return 0;
    FileSpec* found = nullptr;
    int rc = code == 10 ? fsp_new_from_path(text, &found) : fsp_new_url_from_text(text, &found);
    // `out` is written only after this test, so callers must go by the result and not by the
    // pointer.
    if (rc != 0 || !found) return 0;
    *out = found;
    return 1;
}

}  // namespace

int inet_host_locate_file(FileSpec* spec, FileSpec** out, int phase) {
    return locate(spec, out, phase, 10, ITC_TEXT_LOCAL);
}

int inet_host_locate_url(FileSpec* spec, FileSpec** out, int phase) {
    return locate(spec, out, phase, 11, ITC_TEXT_URL);
}
