// Whole URL streams, and the rule of which URLs a run that does not trust
// its host may fetch.
#include "hostlink/inet.h"
#include "playback/dlsint.h"
#include "plugin/veahost.h"
#include "script/exfsp.h"
#include "shell/url.h"

namespace {

constexpr int kNetLocationSize = 2048;

}  // namespace

VeaResult dls_refused(const char* url) {
    if (inet_get_trust_mode() != 1) return VEA_OK;
    // A run that does not trust its host reaches only web URLs of its own
    // piece's domain: never a local file, nor another site.
    if (!inet_url_scheme_matches(url, INET_SCHEME_HTTP | INET_SCHEME_HTTPS | INET_SCHEME_RTSP))
        return VEA_E_REFUSED;
    char home[kNetLocationSize] = "";
    exfsp_get_net_location(home, sizeof home);
    return url_same_domain(url, home) == 1 ? VEA_OK : VEA_E_REFUSED;
}

VeaResult inet_open_url_stream(const char* url, IVeaStream** out) {
    if (!out) return VEA_E_INVALID_ARG;
    *out = nullptr;
    // Texts that are not URLs of the schemes downloads take (javascript:
    // among them) open nothing, and that is not an error.  Secure web URLs
    // are web URLs too.
    const uint32_t schemes = INET_SCHEME_HTTP | INET_SCHEME_HTTPS | INET_SCHEME_FILE | INET_SCHEME_RTSP;
    if (!url || !inet_url_scheme_matches(url, schemes)) return VEA_OK;
    if (VeaResult refused = dls_refused(url)) return refused;
    const VeaGuid cls = VEA_CLSID_DOWNLOAD_STREAM, iid = VEA_IID_DOWNLOAD, iid_stream = VEA_IID_STREAM;
    void* a = nullptr;
    void* b = nullptr;
    VeaResult r = vea_create_and_query(&cls, &iid, &a, &iid_stream, &b);
    if (r != VEA_OK) return r;
    auto* dl = static_cast<IVeaDownload*>(a);
    auto* s = static_cast<IVeaStream*>(b);
    uint32_t size = 0;
    r = dl->vt->SetUrl(dl, url);
    if (r == VEA_OK) r = s->vt->Open(s, 0, 2);
    if (r == VEA_OK) {
        r = s->vt->GetSize(s, &size);
        if (r == VEA_OK) r = dl->vt->Wait(dl, size);
        VeaResult c = s->vt->Close(s);
        if (r == VEA_OK) r = c;
    }
    dl->vt->Release(dl);
    if (r != VEA_OK) {
        s->vt->Release(s);
        return r;
    }
    *out = s;
    return VEA_OK;
}
