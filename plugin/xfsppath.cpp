// Path texts of pieces made on other systems: colon-separated paths
// (":" the current folder, each further leading ":" one folder up) and
// drive paths written with slashes become Windows paths.  Every step keeps
// double-byte characters whole, so a trail byte equal to a backslash or a
// colon is never taken for a separator, and the result is cut at a
// character boundary.
#include "plugin/xfsp.h"

#include <cstring>
#include <string>

#include "hostlink/inet.h"
#include "script/exvar.h"
#include "shell/str.h"

namespace {

constexpr uint32_t kUrlSchemes = INET_SCHEME_HTTP | INET_SCHEME_FILE | INET_SCHEME_HTTPS;

bool single(const char* p, char c) { return *p == c && str_is_single_byte(p); }

// The character after p's, or null at the end.
const char* after(const char* p) { return *p ? str_next_char(p) : nullptr; }

// True when a colon follows the first `skip` characters.
bool colon_after(const char* text, int skip) {
    const char* p = text;
    for (int i = 0; i < skip && *p; ++i) p = str_next_char(p);
    for (; *p; p = str_next_char(p))
        if (single(p, ':')) return true;
    return false;
}

// Every colon and slash from the third character on becomes a backslash.
void backslashes_from_third(char* text) {
    char* p = text;
    for (int i = 0; i < 2 && *p; ++i) p = const_cast<char*>(str_next_char(p));
    for (; *p; p = const_cast<char*>(str_next_char(p)))
        if (single(p, ':') || single(p, '/')) *p = '\\';
}

// A drive letter, a colon and a backslash or slash.
bool is_drive_path(const char* text) {
    const char* second = after(text);
    const char* third = second ? after(second) : nullptr;
    return third && str_is_single_byte(text) && single(second, ':') && (single(third, '\\') || single(third, '/'));
}

void relative_colon_path(const char* text, char* buffer, int size) {
    const char* p = text + 1;
    buffer[0] = 0;
    if (*p != ':') str_append(buffer, ".\\", size);
    for (; *p == ':'; ++p) str_append(buffer, "..\\", size);
    str_append(buffer, p, size);
    if (colon_after(p, 0)) backslashes_from_third(buffer);
}

}  // namespace

int xfsp_normalize_path(const char* text, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    // The text may be the buffer itself: work on a copy.
    const std::string source(text ? text : "");
    const char* t = source.c_str();
    if (inet_url_scheme_matches(t, kUrlSchemes)) {
        str_copy(buffer, t, size);
    } else if (is_drive_path(t)) {
        str_copy(buffer, t, size);
        if (colon_after(t, 2)) backslashes_from_third(buffer);
    } else if (t[0] == ':') {
        relative_colon_path(t, buffer, size);
    } else {
        str_copy(buffer, t, size);
    }
    return static_cast<int>(std::strlen(buffer));
}

char* xfsp_value_to_local_path(const ScriptValue* value, char* buffer, int size) {
    if (!value || !buffer || size < 1 || ev_type(value) != EV_STRING) return nullptr;
    xfsp_normalize_path(exvar_lock_text(value), buffer, size);
    exvar_unlock_text(value);
    return buffer;
}
