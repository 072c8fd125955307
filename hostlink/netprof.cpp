// Network profile.  A class's time is the sum of the elapsed times of its
// measurements as of their last counts, overlapping ones included: each
// count takes the measurement's previous share out of the class and puts
// the new one in.
#include "hostlink/netprof.h"

#include <cstdio>
#include <cstring>
#include <list>
#include <new>
#include <vector>

#include "platform/sys/clock.h"
#include "platform/sys/file.h"
#include "platform/sys/folders.h"

// Sums counts and elapsed milliseconds per traffic kind and can append the sums to a text file. A
// class is made on first use and held by shared pointers, both from the class list and from
// running measurements, so clearing the list does not free a class still being counted into. A
// caller keeps its own measurement, or lets begin, add and end keep one in a list and find it
// again by kind and key. Both ways end in netprof_measure_add, which alone moves counts and time
// into a class. Nothing is written until netprof_init has found the marker file and set the path.
struct NetprofClass {
    int32_t kind = 0;
    int32_t total = 0;
    uint32_t time = 0;
};

namespace {

constexpr size_t kPathLimit = 260;

struct OpenMeasure {
    int32_t kind;
    const void* key;
    NetprofMeasure measure;
};

struct Profile {
    std::list<std::shared_ptr<NetprofClass>> classes;   // newest first
    std::list<OpenMeasure> open;                         // newest first
    std::string report_path;
};

// Built on the first call, so code that runs during static initialisation can use it whatever the
// order of the files.
Profile& profile() {
    static Profile p;
    return p;
}

// A linear search, and a zeroed class at the front when nothing matches. Even a query or a reset
// of an unused kind therefore adds a class, which the report then lists with zeros if it knows the
// kind. Null means the class could not be allocated.
std::shared_ptr<NetprofClass> class_of(int32_t kind) {
    for (const auto& c : profile().classes)
        if (c->kind == kind) return c;
    auto c = std::shared_ptr<NetprofClass>(new (std::nothrow) NetprofClass);
    if (!c) return nullptr;
    c->kind = kind;
    profile().classes.push_front(c);
    return c;
}

// When the same kind and key were begun twice, the newer measurement is found first. The pointer
// stays good until that entry is erased, since list nodes do not move.
OpenMeasure* find_open(int32_t kind, const void* key) {
    for (OpenMeasure& m : profile().open)
        if (m.kind == kind && m.key == key) return &m;
    return nullptr;
}

bool readable(const std::string& path) {
    pf::HANDLE h = pf::CreateFileA(path.c_str(), pf::GENERIC_READ, pf::FILE_SHARE_READ, nullptr, pf::OPEN_EXISTING,
                                   0, 0);
    if (h == pf::INVALID_HANDLE_VALUE) return false;
    pf::CloseHandle(h);
    return true;
}

// An empty folder stays empty, so the names joined to it are relative to the current directory and
// not to the root.
std::string with_separator(std::string folder) {
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
    return folder;
}

std::string program_folder() {
    char path[kPathLimit + 1] = "";
    if (!pf::GetModuleFileNameA(0, path, sizeof path)) return "";
    std::string p = path;
    const size_t sep = p.find_last_of("\\/");
    return sep == std::string::npos ? "" : p.substr(0, sep + 1);
}

void append_line(const std::string& line) {
    // OPEN_ALWAYS keeps an existing report and creates a missing one.
    pf::HANDLE h = pf::CreateFileA(profile().report_path.c_str(), pf::GENERIC_WRITE, pf::FILE_SHARE_READ, nullptr,
                                   pf::OPEN_ALWAYS, 0, 0);
    if (h == pf::INVALID_HANDLE_VALUE) return;   // this line is lost, the next may go
    // A fresh handle writes at offset 0, so without this the new line would overwrite the start of
    // the report.
    pf::SetFilePointer(h, 0, nullptr, pf::FILE_END);
    const std::string text = line + "\n";
    pf::DWORD wrote = 0;
    pf::WriteFile(h, text.data(), static_cast<pf::DWORD>(text.size()), &wrote, nullptr);
    pf::CloseHandle(h);
}

int32_t clamp_count(int64_t n) {
    return n > INT32_MAX ? INT32_MAX : n < 0 ? 0 : static_cast<int32_t>(n);
}

}  // namespace

void netprof_measure_init(NetprofMeasure* m, int32_t kind) {
    if (!m) return;
    *m = NetprofMeasure{};
    m->start = pf::GetTickCount();
    m->owner = class_of(kind);
}

void netprof_measure_add(NetprofMeasure* m, int32_t count) {
    if (!m || !m->owner) return;
    NetprofClass& c = *m->owner;
    // Byte counts of a long run stop at the largest count instead of
    // wrapping into negative totals.
    const int64_t others = static_cast<int64_t>(c.total) - m->total;
    // The old share has to leave before elapsed is replaced. With 500 ms in the class, 200 of them
    // from here, and 350 elapsed now, the time goes to 300 and then 650. After a reset the
    // subtraction wraps below zero and the addition wraps it back: 0 - 200 + 350 leaves the 150 ms
    // since the last count.
    c.time -= m->elapsed;
    m->total = clamp_count(static_cast<int64_t>(m->total) + (count > 0 ? count : 0));
    // Unsigned subtraction gives the right span even when the tick counter wraps to zero in
    // between.
    m->elapsed = pf::GetTickCount() - m->start;
    c.total = clamp_count(others + m->total);
    c.time += m->elapsed;
}

void netprof_measure_done(NetprofMeasure* m) {
    if (m) m->owner.reset();
}

void netprof_begin(int32_t kind, const void* key) {
    OpenMeasure m{kind, key, {}};
    netprof_measure_init(&m.measure, kind);
    // The stored copy takes its own hold on the class. Without a class nothing is stored, and
    // later adds and ends for this key find nothing.
    if (m.measure.owner) profile().open.push_front(m);
}

void netprof_add(int32_t kind, const void* key, int32_t count) {
    if (OpenMeasure* m = find_open(kind, key)) netprof_measure_add(&m->measure, count);
}

// Counts one last time, then removes the newest match; an older one under the same key stays open.
// An unknown pair is ignored.
void netprof_end(int32_t kind, const void* key, int32_t count) {
    auto& open = profile().open;
    for (auto it = open.begin(); it != open.end(); ++it) {
        if (it->kind != kind || it->key != key) continue;
        netprof_measure_add(&it->measure, count);
        netprof_measure_done(&it->measure);
        open.erase(it);
        return;
    }
}

int32_t netprof_get_stat(int32_t kind, int32_t form) {
    std::shared_ptr<NetprofClass> c = class_of(kind);
    if (!c) return 0;
    switch (form) {
    case 0: {
        if (!c->time) return 0;
        // Milliseconds become seconds here: 50000 bytes in 2500 ms give 20000 bytes per second.
        const double rate = static_cast<double>(c->total) / (c->time * 0.001);
        // Converting a double beyond the int32 range is undefined, so large rates stop at the
        // limit first.
        return rate >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(rate);
    }
    case 1: return c->total;
    case 2: return c->time > INT32_MAX ? INT32_MAX : static_cast<int32_t>(c->time);
    default: return 0;
    }
}

void netprof_reset(int32_t kind) {
    if (std::shared_ptr<NetprofClass> c = class_of(kind)) {
        c->total = 0;
        c->time = 0;
    }
}

void netprof_clear() {
    // Open measurements keep their classes alive until they end; only the
    // list lets go.
    profile().classes.clear();
}

int netprof_init(const char* folder) {
    const std::string base = folder ? with_separator(folder) : program_folder();
    profile().report_path.clear();
    // An empty base counts as a failure only when it came from program_folder; an empty folder
    // given by the caller is still tried.
    if ((folder || !base.empty()) && readable(base + "NETPROF.on")) {
        const std::string path = base + "NETPROF.txt";
        if (path.size() <= kPathLimit) profile().report_path = path;
    }
    return 1;
}

const std::string& netprof_report_path() { return profile().report_path; }

std::string netprof_report_line(int32_t kind, int32_t total, uint32_t time) {
    const char* format;
    switch (kind) {
    case NETPROF_READ_FILE:
        format = "INET_READ_FILE        BytesRead = %ld    Seconds = %5.3lf  Bandwidth(bytes/sec) = %5.1lf";
        break;
    case NETPROF_URL_TRANSFER:
        format = "INET_URL_TRANSFER     BytesRead = %ld    Seconds = %5.3lf  Bandwidth(bytes/sec) = %5.1lf";
        break;
    case NETPROF_TRANSFER:
        format = "NETPROF_INET_TRANSFER BytesRead = %ld    Seconds = %5.3lf  Bandwidth(bytes/sec) = %5.1lf";
        break;
    case NETPROF_URL_CONNECT:
        format = "INET_URL_CONNECT      Connections = %ld  Seconds = %5.3lf  Connections/second = %5.1lf";
        break;
    default: return "";
    }
    const double seconds = time * 0.001;
    const double rate = seconds != 0 ? total / seconds : 0.0;
    char line[200];
    std::snprintf(line, sizeof line, format, static_cast<long>(total), seconds, rate);
    return line;
}

void netprof_report() {
    if (profile().report_path.empty()) return;
    // A copy: appending never changes the classes, but the order is kept.
    std::vector<std::shared_ptr<NetprofClass>> classes(profile().classes.begin(), profile().classes.end());
    for (const auto& c : classes) {
        const std::string line = netprof_report_line(c->kind, c->total, c->time);
        if (!line.empty()) append_line(line);
    }
}
