// URL tests.  The same-domain test compares registrable domains through
// libpsl's built-in Public Suffix List: comparing only the last two labels
// would put every site under co.uk (or any two-label suffix) into one domain.
// libpsl is opened on the first such test, not at start-up: most runs never
// ask, and it brings libidn2 and libunistring with it.
#include "shell/url.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <libpsl.h>
#include <strings.h>

#include <cstring>
#include <string>

#include "shell/str.h"

namespace {

// The URL without the bytes that are skipped while reading it.
std::string clean(const char* url) {
    std::string s;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(url); p && *p; ++p)
        if (*p >= 32 && *p < 127) s += static_cast<char>(*p);
    return s;
}

std::string scheme_of(const std::string& u) {
    size_t end = u.find_first_of(":#/;?");
    if (end == std::string::npos || u[end] != ':') return {};
    return u.substr(0, end);
}

void put(const std::string& s, char* buffer, int size) {
    if (size > 0) str_copy(buffer, s.c_str(), size);
}

// The host part: after a scheme and a following "//", up to '/', '?' or
// '\'.
std::string host_of(const std::string& u) {
    std::string sch = scheme_of(u);
    size_t at = sch.empty() ? 0 : sch.size() + 1;
    if (u.compare(at, 2, "//") == 0) at += 2;
    size_t end = u.find_first_of("/?\\", at);
    return u.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// The host name alone: without user name, port, fragment and a final dot,
// in lower case.  IPv6 addresses keep their brackets off.
std::string bare_host(const std::string& url) {
    std::string h = host_of(url);
    size_t at = h.rfind('@');
    if (at != std::string::npos) h = h.substr(at + 1);
    size_t cut = h.find_first_of("#;");
    if (cut != std::string::npos) h = h.substr(0, cut);
    if (!h.empty() && h[0] == '[') {
        size_t close = h.find(']');
        return close == std::string::npos ? std::string() : lower(h.substr(1, close - 1));
    }
    size_t colon = h.find(':');
    if (colon != std::string::npos) h = h.substr(0, colon);
    if (!h.empty() && h.back() == '.') h.pop_back();
    return lower(h);
}

// An IP address in its binary form (family byte first), or empty.
std::string ip_bytes(const std::string& host) {
    unsigned char buf[16];
    if (inet_pton(AF_INET, host.c_str(), buf) == 1) return "4" + std::string(reinterpret_cast<char*>(buf), 4);
    if (inet_pton(AF_INET6, host.c_str(), buf) == 1) return "6" + std::string(reinterpret_cast<char*>(buf), 16);
    return {};
}

struct Psl {
    const psl_ctx_t* list = nullptr;
    decltype(&psl_registrable_domain) registrable = nullptr;
};

// Opened once, from the library the build was made against; null members
// when it cannot be had (then a host is its own domain only).
Psl open_psl() {
    Psl p;
    void* lib = dlopen(L6_PSL_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return p;
    auto builtin = reinterpret_cast<decltype(&psl_builtin)>(dlsym(lib, "psl_builtin"));
    p.registrable = reinterpret_cast<decltype(&psl_registrable_domain)>(dlsym(lib, "psl_registrable_domain"));
    p.list = builtin ? builtin() : nullptr;
    if (!p.list || !p.registrable) p = Psl{};
    return p;
}

std::string registrable(const std::string& host) {
    static const Psl psl = open_psl();
    if (!psl.list) return {};
    const char* d = psl.registrable(psl.list, host.c_str());
    return d ? std::string(d) : std::string();
}

}  // namespace

void url_get_scheme(const char* url, char* buffer, int size) { put(scheme_of(clean(url)), buffer, size); }

int url_has_scheme(const char* url, const char* name) {
    return strcasecmp(scheme_of(clean(url)).c_str(), name ? name : "") == 0;
}

int url_is_file(const char* url) { return strncasecmp(clean(url).c_str(), "file:", 5) == 0; }

void url_get_host(const char* url, char* buffer, int size) { put(host_of(clean(url)), buffer, size); }

int url_has_host_form(const char* url) {
    std::string u = clean(url);
    std::string sch = scheme_of(u);
    if (strcasecmp(sch.c_str(), "javascript") == 0) return 1;
    if (sch.empty()) return 0;
    size_t at = sch.size() + 1;
    bool slashes = u.compare(at, 2, "//") == 0;
    if (!slashes && !url_is_file(url)) return 0;
    if (slashes) at += 2;
    size_t end = u.find_first_of("/\\#;?", at);
    return end == std::string::npos || u[end] == '/' || u[end] == '\\';
}

void url_get_domain(const char* url, char* buffer, int size) {
    std::string domain;
    if (url_has_host_form(url)) {
        std::string h = host_of(clean(url));
        size_t last = h.rfind('.');
        size_t prev = last == std::string::npos || last == 0 ? std::string::npos : h.rfind('.', last - 1);
        domain = prev == std::string::npos ? h : h.substr(prev + 1);
    }
    put(domain, buffer, size);
}

int url_same_domain(const char* a, const char* b) {
    if (!url_has_host_form(a) || !url_has_host_form(b)) return 0;
    std::string ha = bare_host(clean(a)), hb = bare_host(clean(b));
    if (ha.empty() || hb.empty()) return 0;
    std::string ia = ip_bytes(ha), ib = ip_bytes(hb);
    if (!ia.empty() || !ib.empty()) return ia == ib;
    std::string ra = registrable(ha), rb = registrable(hb);
    if (ra.empty() || rb.empty()) return ha == hb;
    return ra == rb;
}
