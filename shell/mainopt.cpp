// Command-line options and the monitor-aware system metrics.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sys/module.h"
#include "shell/mainwnd.h"

using namespace pf;

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Options that carry a value; their value is taken out with them.
bool option_takes_value(const std::string& word) {
    std::string u;
    for (char c : word) u += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The whole word must match, in upper or lower case: "-cmd" takes a value, "-cmdx" does not.
    // Only the parent option also has a slash form.
    return u == "-TARGETWINDOW" || u == "-TARGETICON" || u == "-CMD" || u == "-PARENT" || u == "/PARENT";
}

// The words of a command line; a word in double quotes may hold spaces.
std::vector<std::string> split_words(const char* text, std::vector<bool>* quoted) {
    std::vector<std::string> words;
    const char* p = text;
    while (*p) {
        while (is_space(*p)) ++p;
        if (!*p) break;
        std::string w;
        // A quote counts only as the first character of a word, so a"b c splits into a"b and c. An
        // unclosed quote runs to the end of the text, and "" gives an empty word.
        bool q = *p == '"';
        if (q) {
            ++p;
            while (*p && *p != '"') w += *p++;
            if (*p == '"') ++p;
        } else {
            while (*p && !is_space(*p)) w += *p++;
        }
        words.push_back(w);
        // Kept in step with the words, so one index serves both lists.
        quoted->push_back(q);
    }
    return words;
}

}  // namespace

// The search is case-sensitive and takes the first match. The value may touch the name or follow
// blanks: for "-CMD", both "-CMDx" and "-CMD x" give "x". With no match the buffer holds an empty
// string.
void main_get_option_value(const char* name, const char* command_line, char* buffer, int size) {
    if (!buffer || size < 1) return;
    buffer[0] = 0;
    if (!name || !command_line || !*name) return;
    const char* at = std::strstr(command_line, name);
    if (!at) return;
    at += std::strlen(name);
    while (is_space(*at)) ++at;
    int n = 0;
    while (*at && !is_space(*at) && n < size - 1) buffer[n++] = *at++;
    buffer[n] = 0;
}

// Joins the words that are neither options nor option values: -CMD x "My Piece" /q gives "My
// Piece", as -CMD skips x and /q skips only itself. Returns the length stored, after any cut to
// fit.
int main_start_piece_name(const char* command_line, char* buffer, int size) {
    if (!buffer || size < 1) return 0;
    buffer[0] = 0;
    if (!command_line) return 0;
    std::vector<bool> quoted;
    std::vector<std::string> words = split_words(command_line, &quoted);
    std::string name;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        // The quoted flag lets a name that begins with a dash or slash through.
        if (!quoted[i] && !w.empty() && (w[0] == '-' || w[0] == '/')) {
            if (option_takes_value(w)) ++i;
            continue;
        }
        if (!name.empty()) name += ' ';   // an unquoted name with spaces
        name += w;
    }
    int n = static_cast<int>(std::min<size_t>(name.size(), static_cast<size_t>(size - 1)));
    std::memcpy(buffer, name.data(), n);
    buffer[n] = 0;
    return n;
}

// ---- monitors ----

namespace {

using GetMetricsFn = int (*)(int);
int g_bound = -1;   // -1 not yet tried
void* g_monitor_fns[7] = {};
constexpr const char* kMonitorNames[7] = {"GetSystemMetrics",    "MonitorFromWindow", "MonitorFromRect",
                                          "MonitorFromPoint",    "EnumDisplayMonitors", "GetMonitorInfoA",
                                          "EnumDisplayDevicesA"};

}  // namespace

int main_bind_monitor_functions() {
    // The table is filled completely or cleared, so one slot answers for all.
    if (g_bound >= 0) return g_monitor_fns[5] != nullptr;
    g_bound = 0;
    HMODULE user = GetModuleHandleA("USER32");
    for (int i = 0; i < 7; ++i) {
        g_monitor_fns[i] = user ? GetProcAddress(user, kMonitorNames[i]) : nullptr;
        if (!g_monitor_fns[i]) break;
    }
    bool all = true;
    for (void* f : g_monitor_fns) all = all && f;
    if (all) {
        auto metrics = reinterpret_cast<GetMetricsFn>(g_monitor_fns[0]);
        // A system that does not know the virtual-screen indexes returns 0 for them, which fails
        // this test and leaves the fallback in use.
        all = metrics(SM_CXVIRTUALSCREEN) >= GetSystemMetrics(SM_CXSCREEN) &&
              metrics(SM_CYVIRTUALSCREEN) >= GetSystemMetrics(SM_CYSCREEN);
    }
    if (!all)
        for (void*& f : g_monitor_fns) f = nullptr;
    g_bound = all ? 1 : 0;
    return g_bound;
}

int main_get_system_metric(int index) {
    main_bind_monitor_functions();
    // Without the bound functions, the virtual screen is the primary screen: origin 0, its size,
    // one monitor.
    if (g_monitor_fns[0]) return reinterpret_cast<GetMetricsFn>(g_monitor_fns[0])(index);
    switch (index) {
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN: return 0;
    case SM_CXVIRTUALSCREEN: return GetSystemMetrics(SM_CXSCREEN);
    case SM_CYVIRTUALSCREEN: return GetSystemMetrics(SM_CYSCREEN);
    case SM_CMONITORS:
    case SM_SAMEDISPLAYFORMAT: return 1;
    default: return GetSystemMetrics(index);
    }
}
