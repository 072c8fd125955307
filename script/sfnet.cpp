// Network system functions that forward to the web host: GoToNetPage, the
// background-download queries, the URL information functions, the
// bandwidth functions, and TidoraStatus and TestPlatform.  Host texts come
// back in 512-byte buffers and are used up to their 511th character.
#include "script/sfnet.h"

#include <ctime>

#include "script/sffileint.h"
#include "hostlink/inet.h"
#include "hostlink/netprof.h"
#include "script/evsf.h"
#include "script/exvars.h"
#include "script/sfstrint.h"
#include "script/svid.h"
#include "shell/intl.h"
#include "shell/lmpr.h"
#include "shell/str.h"
#include "shell/symd.h"
#include "shell/url.h"

namespace {

constexpr int kHostText = 512;
constexpr int32_t kDefaultTimeout = 30;
constexpr int kKeyStrings = 64;   // "piece", "external", "plugin"
constexpr int kNoHost = 8006;
constexpr int kRefused = 108;
constexpr int kNoDate = 8017;

uint32_t g_key_symbols[3];

bool is_url(const std::string& text) { return inet_url_scheme_matches(text.c_str(), SFNET_SCHEMES) != 0; }

// GoToNetPage(URL, target window): 0 sent, 1 busy or gone, 2 no host.
int32_t sf_go_to_net_page(int argc, ScriptValue* argv) {
    std::string url = sfstr_arg(argc, argv, 0);
    if (!is_url(url)) return 0;
    std::string target = argc >= 2 ? sfstr_arg(argc, argv, 1) : "_self";
    return inet_host_go_to_page(url.c_str(), target.c_str());
}

int32_t sf_net_percent_done(int argc, ScriptValue* argv) {
    int32_t percent = 0;
    return inet_host_download_percent(sfstr_int_arg(argc, argv, 0, 0), &percent) == 0 ? percent : 100;
}

int32_t sf_net_error(int argc, ScriptValue* argv) {
    int32_t error = 0;
    return inet_host_download_error(sfstr_int_arg(argc, argv, 0, 0), &error) == 0 ? error : -15;
}

MemHandle sf_net_download_name(int argc, ScriptValue* argv) {
    char name[kHostText] = "";
    if (inet_host_download_name(sfstr_int_arg(argc, argv, 0, 0), name) != 0) return 0;
    name[kHostText - 1] = 0;
    return str_dup_block(name);
}

int32_t sf_net_abort(int argc, ScriptValue* argv) {
    return inet_host_download_abort(sfstr_int_arg(argc, argv, 0, 0)) == 0 ? 0 : kNoHost;
}

int32_t sf_net_file_exists(int argc, ScriptValue* argv) {
    uint32_t flags = 0;
    if (sfnet_url_info(argc, argv, 17, SFNET_EXISTS, &flags) != 0) return -1;
    return static_cast<int32_t>(flags & 1);
}

int32_t sf_net_file_size(int argc, ScriptValue* argv) {
    uint32_t size = 0;
    if (sfnet_url_info(argc, argv, 18, SFNET_SIZE, &size) != 0) return -1;
    return static_cast<int32_t>(size);
}

// The DateTime of a time in seconds since 1970 UTC.  The date and time
// formatters apply daylight saving themselves, so nothing is added here.
DateTime date_time_of(uint32_t unix_seconds) {
    tzset();
    constexpr int64_t kEpochShift = 2209075200;   // 1899-12-31 to 1970-01-01
    return static_cast<DateTime>(static_cast<int64_t>(unix_seconds) - static_cast<int64_t>(timezone) + kEpochShift);
}

// NetLastModDate(URL, time-out, form): form 1 a day number with the time of
// day as its fraction, otherwise the long date and the time as text.
ScriptValue* sf_net_last_mod_date(ScriptValue* result, int argc, ScriptValue* argv) {
    int32_t form = argc == 3 ? sfstr_int_arg(argc, argv, 2, 0) : 0;
    uint32_t date = 0;
    int code = sfnet_url_info(argc, argv, 19, SFNET_DATE, &date);
    if (code == 0 && date == 0) code = kNoDate;
    if (form == 1) {
        ev_value_set_real(code == 0 ? date / 86400.0 + 25568 : -1.0, result);
    } else {
        char text[128] = "";
        if (code == 0) {
            DateTime d = date_time_of(date);
            int n = intl_format_long_date(text, sizeof text, d);
            if (n < 127) {
                text[n] = ' ';
                intl_format_time(text + n + 1, static_cast<int>(sizeof text) - n - 1, d, 1);
            }
        }
        if (!ev_value_set_text(result, text)) code = 8;
    }
    sfnet_report(code);
    return result;
}

// The profile key of a Bandwidth argument: an integer is itself the key,
// a symbol names one; another symbol gives none (false).
bool key_of(int argc, ScriptValue* argv, int32_t* key) {
    *key = 0;
    if (argc < 1) return true;
    ScriptValue* v = &argv[0];
    if (ev_type(v) != EV_INT && ev_type(v) != EV_SYMBOL) ev_value_convert(v, EV_SYMBOL);
    if (ev_type(v) == EV_INT) {
        *key = ev_get_int(v);
        return true;
    }
    return ev_type(v) == EV_SYMBOL && sfnet_symbol_to_key(ev_get_word(v), key);
}

// Bandwidth(key, statistic): the player's own figure, else the host's.
int32_t sf_bandwidth(int argc, ScriptValue* argv) {
    int32_t key = 0;
    if (!key_of(argc, argv, &key)) return 0;
    int32_t statistic = sfstr_int_arg(argc, argv, 1, 0);
    int32_t own = netprof_get_stat(key, statistic);
    if (own != 0) return own;
    int32_t value = 0;
    return inet_host_get_bandwidth(key, statistic < 0 ? 0 : statistic, 0, &value) == 0 ? value : 0;
}

int32_t sf_reset_bandwidth(int argc, ScriptValue* argv) {
    int32_t key = 0;
    if (!key_of(argc, argv, &key)) return 0;
    if (netprof_get_stat(key, 0) != 0) {
        netprof_reset(key);
    } else {
        int32_t ignored = 0;
        inet_host_get_bandwidth(key, -1, 0, &ignored);
    }
    return 0;
}

MemHandle sf_tidora_status(int, ScriptValue*) {
    char text[64];
    lmpr_format(text, sizeof text, "%s %s", "Brisklet Runtime", "enabled");
    return str_dup_block(text);
}

// TestPlatform(a, b, c): a copy of b.
ScriptValue* sf_test_platform(ScriptValue* result, int argc, ScriptValue* argv) {
    ev_value_clear(result);
    if (argc >= 2) ev_value_copy(result, &argv[1]);
    return result;
}

struct Entry {
    int id;
    SfHandler handler;
};

const Entry kEntries[] = {
    {31047, {.integer = sf_reset_bandwidth}},
    {31048, {.integer = sf_bandwidth}},
    {31182, {.integer = sf_go_to_net_page}},
    {31183, {.text = sfnet_download}},
    {31184, {.integer = sfnet_download_background}},
    {31185, {.integer = sf_net_percent_done}},
    {31186, {.integer = sf_net_error}},
    {31187, {.text = sf_net_download_name}},
    {31188, {.text = sf_tidora_status}},
    {31189, {.integer = sf_net_abort}},
    {31190, {.integer = sf_net_file_exists}},
    {31191, {.integer = sf_net_file_size}},
    {31192, {.value = sf_net_last_mod_date}},
    {31198, {.value = sf_test_platform}},
};

}  // namespace

void sfnet_report(int32_t code) { exvar_set_int(evsf_calling_icon(), SVID_IOStatus, 0, code); }

int sfnet_url_info(int argc, ScriptValue* argv, int variant, SfUrlField field, uint32_t* out) {
    std::string url = sfstr_arg(argc, argv, 0);
    int code = 0;
    if (!is_url(url)) {
        code = kNoHost;
    } else if (inet_get_trust_mode() == 1 && url_has_scheme(url.c_str(), "file")) {
        sffile_refuse(variant);
        code = kRefused;
    } else {
        int32_t timeout = argc >= 2 ? sfstr_int_arg(argc, argv, 1, kDefaultTimeout) : kDefaultTimeout;
        int32_t info[4] = {0, 0, 0, 0};
        if (inet_host_url_info(url.c_str(), timeout, info) != 0)
            code = kNoHost;
        else
            *out = static_cast<uint32_t>(info[field]);
    }
    sfnet_report(code);
    return code;
}

void sfnet_init_symbols() {
    for (int i = 0; i < 3; ++i) {
        char name[256];
        g_key_symbols[i] = 0;
        if (str_load(name, sizeof name, kKeyStrings + i, 0) > 0) g_key_symbols[i] = symd_string_to_symbol(name, 1);
    }
}

int sfnet_symbol_to_key(uint32_t symbol, int32_t* key) {
    for (int32_t i = 0; i < 3; ++i) {
        if (symbol != 0 && symbol == g_key_symbols[i]) {
            *key = i;
            return 1;
        }
    }
    return 0;
}

void sfnet_install() {
    for (const Entry& e : kEntries) evsf_set_handler(e.id, e.handler);
}
