// Network profiling: per kind of traffic, the bytes read (for URL
// connections, the connections made) and the milliseconds they took.
// The statistics count whether or not a report is wanted; a "NETPROF.on"
// marker file (netprof_init) asks for the report "NETPROF.txt", appended
// when the piece quits.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

// Traffic kinds: file reads through the file layer (#piece), URL
// transfers (#external), a kind no producer of the player has (#plugin),
// URL connections.
constexpr int32_t NETPROF_READ_FILE = 0, NETPROF_URL_TRANSFER = 1, NETPROF_TRANSFER = 2, NETPROF_URL_CONNECT = 4;

struct NetprofClass;

// One measurement, kept by whoever measures (the file layer keeps its own
// around each read).
struct NetprofMeasure {
    std::shared_ptr<NetprofClass> owner;   // the class it counts into (its hold)
    int32_t total = 0;
    uint32_t start = 0;     // tick count at its beginning
    uint32_t elapsed = 0;   // milliseconds from start to the last count
};

// Clears the measurement, starts it now and links it to the kind's class
// (made when missing).  Without memory it counts nothing.
void netprof_measure_init(NetprofMeasure* measure, int32_t kind);
// Counts more into it (a negative count, a failed read, counts 0) and
// sets its elapsed time to now; the class follows.
void netprof_measure_add(NetprofMeasure* measure, int32_t count);
// Unlinks it and releases its hold on the class.
void netprof_measure_done(NetprofMeasure* measure);

// Open measurements kept here, one per (kind, key): a download stream's
// transfer or connection.
void netprof_begin(int32_t kind, const void* key);
void netprof_add(int32_t kind, const void* key, int32_t count);
void netprof_end(int32_t kind, const void* key, int32_t count);

// The statistic of a kind (its class is made empty when missing): form 0
// bytes per second (0 while no time was counted), 1 the total, 2 the
// milliseconds counted; 0 for any other form.
int32_t netprof_get_stat(int32_t kind, int32_t form);
// Starts the kind's counts afresh (zero total, zero time).
void netprof_reset(int32_t kind);
// Forgets every class (the piece starts over).
void netprof_clear();

// Chooses the report: with a folder, "NETPROF.txt" there when the
// folder's "NETPROF.on" can be opened for reading; without one, the same
// beside the program.  Otherwise no report.  Always 1 (a start-up step).
int netprof_init(const char* folder);
// The report's path ("" when none is wanted).
const std::string& netprof_report_path();
// Appends a line per class, newest first, to the report; nothing without one.
void netprof_report();
// The line of a class as the report writes it ("" for a kind it skips).
std::string netprof_report_line(int32_t kind, int32_t total, uint32_t time);
