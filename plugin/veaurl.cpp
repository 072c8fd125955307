// IVeaOpenUrl over xdg-open.
#include "plugin/veaurl.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <strings.h>

#include "hostlink/inet.h"
#include "platform/sys/spawn.h"
#include "plugin/veaslots.h"

namespace {

bool has_scheme(const char* url, const char* scheme) {
    const size_t n = std::strlen(scheme);
    return strncasecmp(url, scheme, n) == 0;
}

// What may reach the browser: an http or https URL of bounded length.  A
// leading "-" would be read as an option; other schemes would open local
// files or start programs.
bool may_open(const char* url) {
    if (url[0] == '-' || std::strlen(url) > static_cast<size_t>(VEAURL_MAX)) return false;
    return has_scheme(url, "http:") || has_scheme(url, "https:");
}

VeaResult open_slot(IVeaOpenUrl*, const char* url) {
    return vea_door(VEA_E_NOT_READY, [&] { return veaurl_open(url); });
}

const IVeaOpenUrlVtbl kOpenUrl = {VEA_GENERIC_SLOTS(IVeaOpenUrl), open_slot};

}  // namespace

VeaResult veaurl_open(const char* url) {
    if (!url || !may_open(url)) return VEA_E_INVALID_ARG;
    // A run that does not trust its host opens no pages.
    if (inet_get_trust_mode() == 1) return VEA_E_INVALID_ARG;
    const int e = pf::sys_spawn({"xdg-open", url}, "");
    // Whether the browser then shows the page is not the plug-in's concern.
    return e == ENOENT ? VEA_E_NOT_READY : VEA_OK;
}

void veaurl_install() {
    const VeaGuid host = VEA_CLSID_HOST_CALLBACK, iid = VEA_IID_OPEN_URL;
    vea_set_interface_table(&host, &iid, &kOpenUrl);
}
