// The media drivers' filter test (see imfilter.h).
#include "media/imfilter.h"

#include <cctype>
#include <cstring>
#include <string>

#include "store/fsp.h"

int media_imported_filter_matches(FileSpec* spec, const char* filter) {
    if (!spec || !filter) return 0;
    char ext[64] = {};
    if (fsp_get_extension(spec, ext, sizeof ext) != 0) return 0;
    std::string pattern = "*.";
    // The cast keeps bytes above 127 from reaching tolower as negative values, which is undefined.
    for (const char* p = ext; *p; ++p) pattern += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    // The terminator forces a whole match, so "mp" misses "*.mp4|"; the filter's own case is kept,
    // so "*.AVI|" never matches.
    return std::strstr(filter, (pattern + "|").c_str()) || std::strstr(filter, (pattern + ";").c_str()) ? 1 : 0;
}
