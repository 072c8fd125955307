// Network profile: per traffic kind, the bytes read and the milliseconds
// the reads took.  A kind's time is the sum of the elapsed times of its
// measurements as of their last counts, overlapping ones included.
#include "media/link/netprof.h"

#include <map>

#include "platform/sys/clock.h"

namespace {

struct ProfileClass {
    int64_t total = 0;
    uint32_t time = 0;
};

std::map<int32_t, ProfileClass>& classes() {
    static std::map<int32_t, ProfileClass> table;
    return table;
}

}  // namespace

void netprof_read_begin(NetprofMeasure* measure, int32_t key, uint32_t handle) {
    if (!measure) return;
    *measure = NetprofMeasure{};
    measure->key = key;
    measure->handle = handle;
    measure->start_tick = pf::GetTickCount();
}

void netprof_read_add(NetprofMeasure* measure, int32_t bytes) {
    if (!measure || bytes <= 0) return;
    ProfileClass& c = classes()[measure->key];
    uint32_t elapsed = pf::GetTickCount() - measure->start_tick;
    measure->bytes += bytes;
    c.total += bytes;
    c.time += elapsed - measure->elapsed;
    measure->elapsed = elapsed;
}

void netprof_read_end(NetprofMeasure* /*measure*/) {}

int32_t netprof_get_stat(int32_t kind, int32_t statistic) {
    auto it = classes().find(kind);
    if (it == classes().end()) return 0;
    const ProfileClass& c = it->second;
    switch (statistic) {
    case 0: {
        if (!c.time) return 0;
        double rate = static_cast<double>(c.total) / (c.time * 0.001);
        return rate >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(rate);
    }
    case 1: return static_cast<int32_t>(c.total > INT32_MAX ? INT32_MAX : c.total);
    case 2: return static_cast<int32_t>(c.time > INT32_MAX ? INT32_MAX : c.time);
    default: return 0;
    }
}

void netprof_reset(int32_t kind) {
    auto it = classes().find(kind);
    if (it != classes().end()) it->second = ProfileClass{};
}
