// The player's side of the Plux scanner (see pluxscan.h): it starts the
// scanner, reads its answers with a time limit per file, and ends it (by
// its own process id) when a file takes too long or the session ends.
#include "plugin/pluxscan.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sys/helper.h"
#include "platform/win/win.h"
#include "plugin/veakrt.h"
#include "shell/mem.h"

namespace {

std::string g_program;

// ---- reading the answers -----------------------------------------------------------

enum class Got { Ok, Late, Ended, Woken, Garbled };

struct Reader {
    pf::HelperProcess* h;
    uint64_t deadline;
    std::vector<uint8_t> buffer;
    size_t at = 0;

    // Exactly n bytes, or why not.
    Got take(void* out, size_t n) {
        auto* dst = static_cast<uint8_t*>(out);
        while (n > 0) {
            if (at == buffer.size()) {
                buffer.resize(65536);
                int got = 0;
                pf::HelperRead r =
                    pf::helper_read(h, buffer.data(), buffer.size(), &got, deadline, pf::win_end_signal_fd());
                buffer.resize(got > 0 ? static_cast<size_t>(got) : 0);
                at = 0;
                if (r == pf::HELPER_LATE) return Got::Late;
                if (r == pf::HELPER_WOKEN) return Got::Woken;
                if (r != pf::HELPER_GOT) return Got::Ended;
            }
            size_t step = std::min(n, buffer.size() - at);
            std::memcpy(dst, buffer.data() + at, step);
            at += step;
            dst += step;
            n -= step;
        }
        return Got::Ok;
    }
    Got u32(uint32_t* v) {
        uint8_t b[4] = {};
        Got g = take(b, 4);
        *v = mem_get_u32(b);
        return g;
    }
};

// How one scanner's run ended.
struct Run {
    size_t next;        // the first file it did not finish
    bool blamed;        // file `next` is bad (its cause is set)
    bool stop;          // nothing more is scanned in this run
};

std::string seconds(uint32_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", ms / 1000.0);
    return text;
}

// What became of a scanner that ended while it was loading a file.  A
// scanner ended by a signal that ends sessions, or killed from outside,
// says nothing about the file: the session or the system is going away.
bool cause_of_end(const pf::HelperProcess& h, std::string* cause) {
    int st = h.status;
    if (WIFSIGNALED(st)) {
        int s = WTERMSIG(st);
        if (s == SIGINT || s == SIGTERM || s == SIGHUP || s == SIGKILL) return false;
        *cause = "crashed the process that loaded it (signal " + std::to_string(s) + ", " + strsignal(s) + ")";
        return true;
    }
    *cause = "ended the process that loaded it (exit code " +
             std::to_string(WIFEXITED(st) ? WEXITSTATUS(st) : -1) + ")";
    return true;
}

// Reads one scanner's answers for jobs[first..].
Run read_answers(pf::HelperProcess* h, std::vector<VeakScanJob>* jobs, size_t first) {
    const uint32_t limit = pluxscan_limit_ms();
    Reader in{h, pf::sys_monotonic_ms() + limit, {}};
    Run run{first, false, false};
    bool loading = false;   // between 'B' and 'R' of file run.next
    auto fail = [&](Got g) {
        if (g == Got::Woken || !loading) {
            run.stop = true;
            return run;
        }
        VeakScanJob& job = (*jobs)[run.next];
        if (g == Got::Late) {
            job.cause = "did not finish loading within " + seconds(limit);
        } else if (g == Got::Ended) {
            pf::helper_finish(h, pf::sys_monotonic_ms() + limit);
            if (!cause_of_end(*h, &job.cause)) {
                run.stop = true;
                return run;
            }
        } else {
            job.cause = "answered out of turn while it was loaded";
        }
        job.outcome = VEAK_SCAN_BAD;
        run.blamed = true;
        return run;
    };
    uint8_t hello_tag = 0;
    uint32_t magic = 0, version = 0;
    if (Got g = in.take(&hello_tag, 1); g != Got::Ok) return fail(g);
    if (Got g = in.u32(&magic); g != Got::Ok) return fail(g);
    if (Got g = in.u32(&version); g != Got::Ok) return fail(g);
    if (hello_tag != 'H' || magic != PLUXSCAN_MAGIC || version != PLUXSCAN_VERSION) return fail(Got::Garbled);
    for (;;) {
        uint8_t tag = 0;
        if (Got g = in.take(&tag, 1); g != Got::Ok) return fail(g);
        uint32_t index = 0;
        if (tag == 'E' && !loading) {
            run.stop = run.next < jobs->size();   // a scanner that skipped files is not asked again
            return run;
        }
        if ((tag != 'B' && tag != 'R') ) return fail(Got::Garbled);
        if (Got g = in.u32(&index); g != Got::Ok) return fail(g);
        if (index != run.next - first || (tag == 'B') == loading || run.next >= jobs->size()) return fail(Got::Garbled);
        if (tag == 'B') {
            loading = true;
            in.deadline = pf::sys_monotonic_ms() + limit;
            continue;
        }
        uint32_t status = 0, length = 0;
        if (Got g = in.u32(&status); g != Got::Ok) return fail(g);
        if (Got g = in.u32(&length); g != Got::Ok) return fail(g);
        if (length > PLUXSCAN_MAX_ANSWER) return fail(Got::Garbled);
        VeakScanJob& job = (*jobs)[run.next];
        job.answer.resize(length);
        if (Got g = in.take(job.answer.data(), length); g != Got::Ok) return fail(g);
        if (status == 0) {
            job.outcome = VEAK_SCAN_CLEAN;
        } else {
            job.outcome = VEAK_SCAN_BAD;
            job.answer.clear();
            char code[16];
            std::snprintf(code, sizeof code, "%08X", status);
            job.cause = std::string("cannot be loaded (result 0x") + code + ")";
        }
        loading = false;
        ++run.next;
        in.deadline = pf::sys_monotonic_ms() + limit;
    }
}

// The scanner started ahead (pluxscan_prestart), until a scan takes it.
pf::HelperProcess g_ahead;

// The scanner started ahead, given every file of `jobs`; false when there
// is none or it cannot take them (a new one is started instead).
bool take_ahead(const std::vector<VeakScanJob>& jobs, pf::HelperProcess* h) {
    if (g_ahead.pid <= 0) return false;
    *h = g_ahead;
    g_ahead = pf::HelperProcess{};
    std::vector<uint8_t> list;
    bool fits = jobs.size() <= PLUXSCAN_MAX_FILES;
    pluxscan_put_u32(&list, static_cast<uint32_t>(jobs.size()));
    for (const VeakScanJob& job : jobs) {
        fits = fits && !job.path.empty() && job.path.size() <= PLUXSCAN_MAX_PATH;
        pluxscan_put_u32(&list, static_cast<uint32_t>(job.path.size()));
        list.insert(list.end(), job.path.begin(), job.path.end());
    }
    if (fits && pf::helper_feed(h, list.data(), list.size())) return true;
    pf::helper_kill(h);
    pf::helper_close(h);
    return false;
}

void scan_files(std::vector<VeakScanJob>* jobs) {
    size_t next = 0;
    const std::string parent = std::to_string(getpid());
    while (next < jobs->size()) {
        std::vector<std::string> args = {PLUXSCAN_SWITCH, parent};
        for (size_t i = next; i < jobs->size(); ++i) args.push_back((*jobs)[i].path);
        pf::HelperProcess h;
        const bool ahead = next == 0 && take_ahead(*jobs, &h);
        if (!ahead && pf::helper_start(g_program, args, &h) != 0) {
            std::fprintf(stderr, "runl6w32: the Plux scanner could not be started; new Plux are not used in this run.\n");
            break;
        }
        Run run = read_answers(&h, jobs, next);
        // Done, bad, late or given up: the scanner is ended and reaped.
        if (!run.blamed && !run.stop) pf::helper_finish(&h, pf::sys_monotonic_ms() + pluxscan_limit_ms());
        pf::helper_kill(&h);
        pf::helper_close(&h);
        if (run.stop) break;
        next = run.next + (run.blamed ? 1 : 0);
    }
    pluxscan_release();
}

}  // namespace

void pluxscan_install() { veak_set_scanner(scan_files); }
void pluxscan_remove() {
    veak_set_scanner(nullptr);
    pluxscan_release();
}

void pluxscan_prestart() {
    if (g_ahead.pid > 0) return;
    if (pf::helper_start(g_program, {PLUXSCAN_SWITCH, std::to_string(getpid()), PLUXSCAN_FED}, &g_ahead, true) != 0)
        g_ahead = pf::HelperProcess{};
}

void pluxscan_release() {
    if (g_ahead.pid <= 0) return;
    pf::helper_kill(&g_ahead);
    pf::helper_close(&g_ahead);
    g_ahead = pf::HelperProcess{};
}

void pluxscan_put_u32(std::vector<uint8_t>* out, uint32_t v) {
    uint8_t b[4];
    mem_put_u32(b, v);
    out->insert(out->end(), b, b + 4);
}

void pluxscan_set_program(const char* path) { g_program = path ? path : ""; }

uint32_t pluxscan_limit_ms() {
    const char* text = std::getenv("L6_PLUX_SCAN_MS");
    if (!text || !*text) return PLUXSCAN_LIMIT_MS;
    long v = std::strtol(text, nullptr, 10);
    return v < 50 ? 50u : v > 60000 ? 60000u : static_cast<uint32_t>(v);
}
