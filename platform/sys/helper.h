// Helper processes: this program started again, by its own executable
// (/proc/self/exe, never a search path or the working folder), with an
// internal switch, to do work that may crash, hang or end the process it
// runs in.  The helper answers on a pipe of its own (descriptor 3 in the
// helper); its other descriptors are /dev/null for input and this
// process's output and error, and it inherits no other descriptor.
//
// The parent reads the answer with a deadline, watching a further
// descriptor (the end of the session) at the same time, and ends only its
// own helper, by its process id.  Everything the helper says is the
// caller's to check: it is untrusted input.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pf {

struct HelperProcess {
    int pid = -1;
    int pipe = -1;     // the reading end
    int pidfd = -1;    // readable once the helper has ended; -1 when the system has none
    int feed = -1;     // the writing end of the helper's input, when it was started fed
    bool reaped = false;
    int status = 0;    // the wait status once reaped
};

// The helper's descriptor for its answer.
constexpr int HELPER_ANSWER_FD = 3;

// Starts the program at `program` (empty: this program itself) with `args`
// after argv[0].  0, or the errno of the failure.  A helper started `fed`
// reads its input from a pipe of the parent's (helper_feed) instead of
// /dev/null, so that it can be started before its work is known.
int helper_start(const std::string& program, const std::vector<std::string>& args, HelperProcess* out,
                 bool fed = false);
// Writes the whole block to a fed helper's input and closes it; false when
// the helper has gone (this process is not ended by the broken pipe).
bool helper_feed(HelperProcess* h, const void* data, size_t size);

// What helper_read found.
enum HelperRead : int {
    HELPER_GOT = 1,       // bytes were read
    HELPER_ENDED = 0,     // the helper has ended (or closed its pipe) and nothing more is there
    HELPER_LATE = -1,     // the deadline passed
    HELPER_WOKEN = -2,    // the watched descriptor became readable
    HELPER_FAILED = -3,   // the pipe could not be read
};

// Reads up to `size` bytes into `buffer`, waiting at most until
// `deadline_ms` of the monotonic clock (sys_monotonic_ms); *got receives
// the count.  `watch` (or -1) is a descriptor whose readability ends the
// wait; it is never read.
HelperRead helper_read(HelperProcess* h, void* buffer, size_t size, int* got, uint64_t deadline_ms, int watch);

// Ends the helper (SIGKILL to its own process id) when it still runs, and
// reaps it.
void helper_kill(HelperProcess* h);
// Reaps the helper, waiting at most until `deadline_ms`; a helper still
// running then is killed.  True when it ended by itself.
bool helper_finish(HelperProcess* h, uint64_t deadline_ms);
// Closes what the parent holds of a reaped helper.
void helper_close(HelperProcess* h);

// The monotonic clock in milliseconds.
uint64_t sys_monotonic_ms();

// ---- the helper's own side ----

// Called first in the helper: it dies with its parent, leaves no core file
// when what it runs crashes, and checks that its answer descriptor is the
// pipe its parent made.  False when it was not started as a helper of
// `parent` (the helper must then end at once).
bool helper_child_setup(int parent);
// Writes the whole block to the answer descriptor; false when it cannot.
bool helper_child_write(const void* data, size_t size);
// Reads exactly `size` bytes of the helper's input; false at its end.
bool helper_child_read(void* data, size_t size);

}  // namespace pf
