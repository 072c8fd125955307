// The web-host link over the one host channel of the process.
#include "hostlink/inet.h"

#include <cstring>
#include <new>

#include "hostlink/itc.h"
#include "shell/mainwnd.h"
#include "shell/str.h"
#include "shell/url.h"

namespace {

constexpr int kOk = 0, kFailed = 1, kNoChannel = 2;
constexpr int kValueSize = 80;   // the option's value: 79 bytes and the NUL

HostChannel* g_channel = nullptr;
int g_trust_override = -1;
InetFetchFn g_fetch_override = nullptr;

int result_of(int32_t rc) { return rc < 0 ? kFailed : kOk; }

bool word_byte(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x21 && u <= 0x7F;
}

size_t word_len(const char* p) {
    size_t n = 0;
    while (word_byte(p[n])) ++n;
    return n;
}

bool is_parent(const char* p, size_t n) {
    static const char kWord[] = "PARENT";
    if (n != sizeof(kWord) - 1) return false;   // compared over the longer length
    for (size_t i = 0; i < n; ++i) {
        char c = p[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != kWord[i]) return false;
    }
    return true;
}

// Decimal, with leading blanks and a sign; stops at the first non-digit.
uint32_t parse_handle(const char* s) {
    while (*s == ' ' || *s == '\t') ++s;
    bool neg = *s == '-';
    if (*s == '-' || *s == '+') ++s;
    uint32_t v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) v = v * 10 + static_cast<uint32_t>(*s - '0');
    return neg ? 0u - v : v;
}

// Finds "-PARENT value" or "/PARENT value" (any case), cuts it out of the
// command line and answers whether it was there.
bool take_parent_option(char* cmd, char value[kValueSize]) {
    value[0] = 0;
    bool quoted = false;
    for (char* p = cmd; *p; ++p) {
        // Only a word of its own is an option: never text inside a quoted
        // name, nor a dash or slash inside a word ("/courses/x-parent.l6r").
        if (*p == '"') quoted = !quoted;
        bool word_start = p == cmd || *(p - 1) == ' ' || *(p - 1) == '\t';
        if (quoted || !word_start || (*p != '-' && *p != '/')) continue;
        size_t n = word_len(p + 1);
        char after = p[1 + n];
        if (!is_parent(p + 1, n) || (after && after != ' ' && after != '\t')) {
            p += n;   // skip the word; the scan goes on behind it
            if (!*p) break;
            continue;
        }
        char* end = p + 1 + n;
        char* v = end;
        while (*v && !word_byte(*v)) ++v;
        size_t vn = word_len(v);
        if (vn) {
            size_t keep = vn < kValueSize - 1 ? vn : kValueSize - 1;
            std::memcpy(value, v, keep);
            value[keep] = 0;
            end = v + vn;
        }
        std::memmove(p, end, std::strlen(end) + 1);
        return true;
    }
    return false;
}

bool mapped() { return g_channel && g_channel->block; }

}  // namespace

// ---- start-up and shut-down ----

int inet_register_class() { return inet_channel_register_class(); }

namespace {

// What the main window asks of the host; every answer is that of no host
// while there is no channel.
const MainHostLink kMainLink = {inet_host_alive, inet_host_wants_own_window, inet_get_host_window,
                                inet_channel_busy, inet_set_player_window};

}  // namespace

int inet_connect_host(char* command_line) {
    g_channel = nullptr;
    main_set_host_link(&kMainLink);
    char value[kValueSize];
    if (!command_line || !take_parent_option(command_line, value)) return 0;
    pf::HWND host = parse_handle(value);
    if (!host) return 0;   // not hosted
    // A number that never named a window is not a host: the run is not
    // hosted.  A host window that was real and is gone is a host that died
    // before the player looked: nobody is left to play for, and a player
    // that went on alone would wait for good behind an Open dialog.
    if (!pf::IsWindow(host)) return pf::win_window_was_issued(host) ? 2 : 0;
    g_channel = new (std::nothrow) HostChannel;
    if (!g_channel) return 2;
    inet_channel_init(g_channel);
    if (inet_channel_open(g_channel, host) == 0) return 0;
    inet_channel_close(g_channel);
    delete g_channel;
    g_channel = nullptr;
    return 2;
}

void inet_disconnect_host() {
    if (g_channel) {
        inet_channel_close(g_channel);
        delete g_channel;
        g_channel = nullptr;
    }
    inet_channel_unregister_class();
}

// ---- queries ----

int inet_host_alive() {
    const HostChannel* ch = g_channel;
    return ch && !ch->aborted && !ch->closedByHost && ch->block && inet_channel_host_window(ch) ? 1 : 0;
}

int inet_host_ending() { return g_channel && inet_channel_ending(g_channel); }

int inet_channel_busy() { return g_channel ? inet_channel_busy(g_channel) : 0; }

uint32_t inet_get_host_window() { return g_channel ? inet_channel_host_window(g_channel) : 0; }

int inet_host_wants_own_window() {
    return mapped() ? static_cast<int>(inet_channel_get_word(g_channel, ITC_OFF_OWN_WINDOW)) : 0;
}

int inet_host_palette_flag() {
    return mapped() ? static_cast<int>(inet_channel_get_word(g_channel, ITC_OFF_FORCE_PALETTE)) : 0;
}

int inet_get_trust_mode() {
    if (g_trust_override >= 0) return g_trust_override;
    if (!mapped()) return 1;   // no host channel: non-trusting
    return static_cast<int>(inet_channel_get_word(g_channel, ITC_OFF_TRUST));
}

void inet_test_set_trust_mode(int mode) { g_trust_override = mode; }

void inet_test_set_fetch(InetFetchFn fetch) { g_fetch_override = fetch; }

int inet_set_player_window(uint32_t window) {
    if (!g_channel) return kNoChannel;
    inet_channel_set_player_window(g_channel, window);
    return kOk;
}

// ---- host files ----

int inet_host_open_file(const char* url, uint32_t* handle) {
    if (!g_channel) return kNoChannel;
    int32_t h = handle ? static_cast<int32_t>(*handle) : 0;
    int rc = result_of(inet_channel_open_file(g_channel, url, &h));
    if (rc == kOk && handle) *handle = static_cast<uint32_t>(h);
    return rc;
}

int inet_host_close_file(uint32_t handle) {
    if (!g_channel) return kNoChannel;
    return result_of(inet_channel_close_file(g_channel, static_cast<int32_t>(handle)));
}

int inet_host_read_file(uint32_t handle, void* buffer, int32_t count, int32_t* count_read) {
    if (!g_channel) return kNoChannel;
    int32_t n = 0;
    int32_t rc = inet_channel_read_file(g_channel, static_cast<int32_t>(handle), buffer, count, &n);
    if (rc < 0) return kFailed;
    if (rc == 0 && count_read) *count_read = n;
    return kOk;
}

int inet_host_seek_file(uint32_t handle, int32_t offset, int method, int32_t* new_position) {
    if (!g_channel) return kNoChannel;
    int32_t pos = 0;
    int rc = result_of(inet_channel_seek_file(g_channel, static_cast<int32_t>(handle), offset, method, &pos));
    if (rc == kOk && new_position) *new_position = pos;
    return rc;
}

int inet_host_range_available(uint32_t handle, int32_t offset, int32_t length, int32_t* available) {
    if (!g_channel) return kNoChannel;
    return result_of(inet_channel_range_available(g_channel, static_cast<int32_t>(handle), offset, length, available));
}

int inet_host_prefetch_range(uint32_t handle, int32_t offset, int32_t length) {
    if (!g_channel) return kNoChannel;
    return result_of(inet_channel_prefetch(g_channel, static_cast<int32_t>(handle), offset, length));
}

// ---- the other requests ----

int inet_host_go_to_page(const char* url, const char* target) {
    if (!g_channel) return kNoChannel;
    if (!inet_host_alive()) return kFailed;
    return inet_channel_go_to_page(g_channel, url, target) == ITC_REENTERED ? kFailed : kOk;
}

int inet_host_get_start_url(char* buffer, int32_t size) {
    if (!g_channel) return kNoChannel;
    return result_of(inet_channel_start_url(g_channel, buffer, size));
}

int inet_host_download(const char* url, char buffer[512]) {
    if (!g_channel) return kNoChannel;
    return result_of(inet_channel_download(g_channel, url, buffer, ITC_TEXT_PATH));
}

int inet_host_fetch_url(const char* url, char* buffer, int32_t size, uint32_t word) {
    if (g_fetch_override) return g_fetch_override(url, buffer, size, word);
    if (!g_channel) return kNoChannel;
    return result_of(inet_channel_fetch_url(g_channel, url, buffer, size, word));
}

int inet_host_download_background(const char* url, const char* local_path, int32_t* id) {
    if (!g_channel) return kNoChannel;
    return result_of(inet_channel_download_background(g_channel, url, local_path ? local_path : "", id));
}

int inet_host_download_percent(int32_t id, int32_t* percent) {
    if (!g_channel) return kNoChannel;
    return result_of(inet_channel_download_percent(g_channel, id, percent));
}

int inet_host_download_error(int32_t id, int32_t* error) {
    if (!g_channel) return kNoChannel;
    return result_of(inet_channel_download_error(g_channel, id, error));
}

int inet_host_download_name(int32_t id, char buffer[512]) {
    if (!g_channel) return kNoChannel;
    return result_of(inet_channel_download_name(g_channel, id, buffer, ITC_TEXT_PATH));
}

int inet_host_download_abort(int32_t id) {
    if (!g_channel) return kNoChannel;
    return result_of(inet_channel_download_abort(g_channel, id));
}

int inet_host_url_info(const char* url, int32_t count, int32_t info[4]) {
    if (!g_channel) return kNoChannel;
    return result_of(inet_channel_url_info(g_channel, url, count, info));
}

int inet_host_browser_info(int32_t which, char* buffer, int32_t size) {
    if (!g_channel) return kNoChannel;
    return result_of(inet_channel_browser_info(g_channel, which, buffer, size));
}

int inet_host_send_mode_flags(uint32_t flags) {
    if (!g_channel) return kNoChannel;
    return result_of(inet_channel_send_mode_flags(g_channel, flags));
}

int inet_host_get_bandwidth(int32_t traffic, int32_t argument, int32_t, int32_t* value) {
    if (!g_channel) return kNoChannel;
    return result_of(inet_channel_bandwidth(g_channel, traffic, argument, value));
}

int inet_host_locate(int32_t code, const char* name, int32_t phase, char* buffer, int32_t size) {
    if (!g_channel || !buffer || size <= 0) return 0;
    buffer[0] = 0;
    // A positive status counts as found, but only a status of 0 brings a
    // text: without one there is nothing to make a file spec of.
    return inet_channel_locate(g_channel, code, name, phase, buffer, size) >= 0 && buffer[0] ? 1 : 0;
}

// ---- URL schemes ----

int inet_url_scheme_matches(const char* text, uint32_t bits) {
    static const struct {
        uint32_t bit;
        const char* name;
    } kSchemes[] = {{INET_SCHEME_RTSP, "rtsp"}, {INET_SCHEME_HTTP, "http"}, {INET_SCHEME_FILE, "file"},
                    {INET_SCHEME_HTTPS, "https"}, {INET_SCHEME_JAVASCRIPT, "javascript"}};
    if (!text || !url_has_host_form(text)) return 0;
    char scheme[64];
    url_get_scheme(text, scheme, sizeof(scheme));
    for (const auto& s : kSchemes)
        if ((bits & s.bit) && str_compare_nocase(scheme, s.name) == 0) return 1;
    return 0;
}
