// Loading every object of a 10,000-object piece (half of them deflated)
// through the object store, against reading the same file's bytes and
// inflating the same objects with raw zlib in the same run.  Prints the
// ratio store / raw (the goal is 1.3 or less).  Likewise storing 2,000
// small typed records (8 to 1,007 bytes of compressible data, like the
// texts of a user record file) into a writable memory store, against deflating the same
// objects with raw zlib at the same level (each into a buffer of its own
// size, as the store does).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hostlink/inet.h"
#include "platform/sys/path.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/rm.h"
#include "store/ver.h"
#include "testkit/storeimg.h"

namespace {

// Ids run from 1 to this count. set_up builds the file with them and the load benchmark asks for
// the same range, so both loops must keep the same bounds.
constexpr uint32_t kObjects = 10000;
std::string g_host;   // the piece's host path
// Parsed from the very bytes written to g_host; the raw benchmark trusts its offsets and sizes, so
// the two must change together.
tk::ParsedStore g_layout;

void set_up() {
    // mkdtemp replaces the X's in place, so this has to be a writable array.
    char tmpl[] = "/tmp/l6benchstoreXXXXXX";
    std::string root = ::mkdtemp(tmpl);
    ::setenv("L6_DATA_DIR", (root + "/data").c_str(), 1);
    // The reset comes after the environment variable is set and before the drive root is asked
    // for.
    pf::sys_path_reset();
    g_host = pf::sys_drive_root('C') + "/BENCH.L6R";
    tk::StoreImage im;
    for (uint32_t i = 1; i <= kObjects; ++i) {
        // Sizes run from 256 to 4,095 bytes: object 1 gets 256 + 37 = 293, object 104 gets 256 +
        // 3,848 % 3,840 = 264.
        size_t size = 256 + (i * 37) % 3840;
        bool deflate = i % 2 == 0;
        im.objects.push_back(tk::StoreObject{i, static_cast<uint16_t>(deflate ? 5 : 0xFFFF),
                                             tk::tk_filler(size, i, deflate), deflate, true});
    }
    std::vector<uint8_t> bytes = tk::tk_store_build(im);
    tk::tk_store_parse(bytes, &g_layout);
    FILE* f = std::fopen(g_host.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    fsp_registry_create();
    fs_init();
    inet_test_set_trust_mode(0);
    rm_startup();
    mem_budget = 1 << 30;
}

// Times open, load and close together, as the raw side times its own fopen, fread and fclose. The
// slot number 1 given to rm_open_store must match the one in rm_make_id.
void BM_StoreLoadEveryObject(benchmark::State& state) {
    FileSpec* spec = nullptr;
    fsp_new_from_path("C:\\BENCH.L6R", &spec);
    for (auto _ : state) {
        if (rm_open_store(spec, 1, 0, ver_store_header, ver_code("PCRS"), 0) != 0) {
            // SkipWithError only marks the run as failed; the break leaves the loop, and the spec
            // is still released below.
            state.SkipWithError("open failed");
            break;
        }
        for (uint32_t i = 1; i <= kObjects; ++i) {
            MemHandle h = rm_load_object(rm_make_id(1, i));
            benchmark::DoNotOptimize(h);
            rm_unlock_object(rm_make_id(1, i), 0);
        }
        rm_close_store(1);
    }
    fsp_release(spec);
}

void BM_RawReadAndInflate(benchmark::State& state) {
    std::vector<uint8_t> out;
    for (auto _ : state) {
        FILE* f = std::fopen(g_host.c_str(), "rb");
        std::fseek(f, 0, SEEK_END);
        long n = std::ftell(f);
        std::fseek(f, 0, SEEK_SET);
        std::vector<uint8_t> file(static_cast<size_t>(n));
        size_t got = std::fread(file.data(), 1, file.size(), f);
        std::fclose(f);
        benchmark::DoNotOptimize(got);
        for (const tk::ParsedEntry& e : g_layout.entries) {
            // The buffer lives across entries and iterations, so once it has reached the largest
            // size no more allocation is timed.
            out.resize(e.expanded_size);
            if (e.compression == 2) {
                // uncompress reads the room available from len and writes the produced size back,
                // so it is set afresh for each entry.
                uLongf len = e.expanded_size;
                uncompress(out.data(), &len, file.data() + e.offset, e.stored_size);
            } else {
                std::copy(file.begin() + e.offset, file.begin() + e.offset + e.stored_size, out.begin());
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
}

constexpr uint32_t kWritten = 2000;

std::vector<std::vector<uint8_t>> written_objects() {
    std::vector<std::vector<uint8_t>> all;
    // Sizes run from 8 to 1,007: record 1 has 45 bytes, record 27 has 8 + 999 = 1,007, record
    // 1,000 has 8. The seed is the record number, so both write benchmarks get the same data.
    for (uint32_t i = 1; i <= kWritten; ++i) all.push_back(tk::tk_filler(8 + (i * 37) % 1000, i, true));
    return all;
}

void BM_StoreWriteEveryObject(benchmark::State& state) {
    const auto objects = written_objects();
    for (auto _ : state) {
        if (rm_open_store(nullptr, RM_SLOT_DOWNLOADS, RM_OPEN_WRITABLE | RM_OPEN_WRITE_THROUGH | RM_OPEN_NO_CHANGE_MARK,
                          nullptr, 0, 1) != 0) {
            state.SkipWithError("open failed");
            break;
        }
        for (uint32_t i = 1; i <= kWritten; ++i) {
            const auto& data = objects[i - 1];
            const auto size = static_cast<int32_t>(data.size());
            // Allocating and filling the handle is inside the timing and counts against the store;
            // the raw side deflates straight from the vector.
            MemHandle h = mem_alloc(size, MEM_MOVEABLE);
            std::copy(data.begin(), data.end(), static_cast<uint8_t*>(mem_lock(h)));
            mem_unlock(h);
            const uint32_t id = rm_make_id(RM_SLOT_DOWNLOADS, i);
            if (rm_store_object(id, 5, h, size) != 0) {
                state.SkipWithError("store failed");
                break;
            }
            rm_unlock_object(id, 0);
        }
        rm_close_store(RM_SLOT_DOWNLOADS);
    }
}

void BM_RawDeflate(benchmark::State& state) {
    const auto objects = written_objects();
    std::vector<uint8_t> out;
    for (auto _ : state) {
        for (const auto& data : objects) {
            out.resize(data.size());
            uLongf len = data.size();
            // The buffer is no larger than the input, so a record that does not shrink ends in
            // Z_BUF_ERROR; the time spent still counts.
            int rc = compress2(out.data(), &len, data.data(), data.size(), Z_DEFAULT_COMPRESSION);
            benchmark::DoNotOptimize(rc);
            benchmark::DoNotOptimize(out.data());
        }
    }
}

// RatioReporter finds these runs by parts of their names, so renaming a benchmark means changing
// the reporter too. Both sides of a ratio need the same time unit.
BENCHMARK(BM_StoreLoadEveryObject)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RawReadAndInflate)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_StoreWriteEveryObject)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RawDeflate)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Keeps the time per iteration of each run to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    double store = 0, raw = 0, store_write = 0, raw_write = 0;
    int store_runs = 0, raw_runs = 0, store_write_runs = 0, raw_write_runs = 0;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // With repetitions the library also reports aggregates such as the mean under the same
            // benchmark names; adding them would distort the sums.
            if (r.run_type != Run::RT_Iteration) continue;
            std::string name = r.benchmark_name();
            if (name.find("StoreLoad") != std::string::npos) store += r.GetAdjustedRealTime(), ++store_runs;
            if (name.find("RawRead") != std::string::npos) raw += r.GetAdjustedRealTime(), ++raw_runs;
            if (name.find("StoreWrite") != std::string::npos)
                store_write += r.GetAdjustedRealTime(), ++store_write_runs;
            if (name.find("RawDeflate") != std::string::npos) raw_write += r.GetAdjustedRealTime(), ++raw_write_runs;
        }
        // The base class prints the usual table; without this call only the ratios would appear.
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    set_up();
    // Repeated runs in random order, so that neither side always pays for
    // a cold start.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char repeat[] = "--benchmark_repetitions=4";
    // Appended after the caller's arguments, so these settings win over the same flags on the
    // command line.
    args.push_back(interleave);
    args.push_back(repeat);
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A filter may leave one side without runs, and this avoids dividing by zero. Sums of 120 ms
    // and 100 ms over 4 runs each give 30 / 25 = 1.20.
    if (reporter.raw_runs && reporter.store_runs)
        std::printf("ratio store / raw zlib: %.2f (goal <= 1.30)\n",
                    (reporter.store / reporter.store_runs) / (reporter.raw / reporter.raw_runs));
    if (reporter.raw_write_runs && reporter.store_write_runs)
        std::printf("write ratio store / raw zlib: %.2f\n", (reporter.store_write / reporter.store_write_runs) /
                                                             (reporter.raw_write / reporter.raw_write_runs));
    // Shuts down in the reverse of the order set_up started things.
    rm_close_all();
    fs_free();
    fsp_registry_free();
    return 0;
}
