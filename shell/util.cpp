#include "shell/util.h"

#include <new>

#include "shell/clk.h"
#include "shell/lmpr.h"
#include "shell/str.h"

namespace {

struct RunningCounter {
    uint32_t last_tick;
    Counter64 total;
};
RunningCounter g_counter{};

OsVersion* g_os = nullptr;

// The version our platform layer presents: Windows NT 5.1, platform 2.
struct PlatformVersion {
    int platform, major, minor;
};
PlatformVersion platform_version() { return {2, 5, 1}; }

}  // namespace

void util_counter_start() {
    uint32_t now = clk_get_ticks();
    g_counter.last_tick = now;
    g_counter.total = {0, now};
}

Counter64 util_counter_read() {
    uint32_t now = clk_get_ticks();
    ufx_add(g_counter.total, Counter64{0, now - g_counter.last_tick});
    g_counter.last_tick = now;
    return g_counter.total;
}

uint32_t util_block_sum(const uint8_t* bytes, uint16_t length) {
    uint32_t v = length;
    uint32_t remaining = length;
    for (const uint8_t* p = bytes; remaining > 4; p += 4, remaining -= 4) {
        v += static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
             static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
        v |= remaining;
    }
    return v;
}

const OsVersion* util_get_os_version() {
    if (g_os) return g_os;
    g_os = new (std::nothrow) OsVersion{};
    if (!g_os) return nullptr;
    PlatformVersion pv = platform_version();
    g_os->major = pv.major;
    g_os->minor = pv.minor;
    int kind = 0;
    if (pv.platform == 0) {
        g_os->win32s = 1, kind = 4;
    } else if (pv.platform == 1) {
        bool is98 = pv.major > 4 || (pv.major == 4 && pv.minor >= 10);
        (is98 ? g_os->win98 : g_os->win95) = 1;
        kind = is98 ? 2 : 1;
    } else {
        g_os->nt = 1, kind = 3;
    }
    char pattern[64];
    str_load(pattern, sizeof pattern, 7816, kind);
    int minor = g_os->minor % 10 == 0 && g_os->minor != 0 ? g_os->minor / 10 : g_os->minor;
    g_os->description_length =
        lmpr_format(g_os->description, sizeof g_os->description, pattern, g_os->major, minor);
    return g_os;
}

int util_is_nt() {
    const OsVersion* v = util_get_os_version();
    return v ? v->nt : 0;
}

int util_has_win95_ui() {
    const OsVersion* v = util_get_os_version();
    return v && (v->win95 || v->win98 || (v->nt && v->major >= 4));
}

int util_use_win95_ui() { return util_has_win95_ui(); }

int title_is_placeholder(const char* text) {
    for (int i = 0; i < 5; ++i) {
        char t[64];
        if (str_load(t, sizeof t, 1232, i) > 0 && str_compare_nocase(text, t) == 0) return 1;
    }
    return 0;
}
