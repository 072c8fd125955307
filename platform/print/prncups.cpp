// Printing to a CUPS queue through libcups, when the build has it.
#include "platform/print/print.h"

#ifdef L6_HAVE_CUPS
#include <cups/cups.h>
#endif

namespace pf {

#ifdef L6_HAVE_CUPS

// Finds CUPS queues and submits PNG files to them through libcups; a build without it gets
// versions that report no support and fail.
int prn_has_cups() { return 1; }

namespace prn {

bool cups_queue_exists(const std::string& queue) {
    cups_dest_t* dests = nullptr;
    const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    // Looks the name up among the queues just listed, without naming an instance; the list must be
    // freed either way.
    const bool found = cupsGetDest(queue.c_str(), nullptr, n, dests) != nullptr;
    cupsFreeDests(n, dests);
    return found;
}

bool cups_print_png(const std::string& queue, const std::string& png_path, const std::string& title) {
    cups_option_t* options = nullptr;
    // Allocates the option array and returns its new count, which printing and freeing both need.
    const int n = cupsAddOption("document-format", "image/png", 0, &options);
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.c_str(), png_path.c_str(),
                                   title.empty() ? "page" : title.c_str(), n, options);
    cupsFreeOptions(n, options);
    // libcups answers job id 0 on failure.
    return job > 0;
}

}  // namespace prn

#else

int prn_has_cups() { return 0; }

namespace prn {
bool cups_queue_exists(const std::string&) { return false; }
bool cups_print_png(const std::string&, const std::string&, const std::string&) { return false; }
}  // namespace prn

#endif

}  // namespace pf
