// The web-host link without a channel: not hosted, non-trusting, and every
// host request answers "no host channel".
#include "media/link/inet.h"

namespace {

constexpr int kNoChannel = 2;
int g_trust_override = -1;

}  // namespace

int inet_get_trust_mode() {
    if (g_trust_override >= 0) return g_trust_override;
    return 1;   // no host channel: non-trusting
}

void inet_test_set_trust_mode(int mode) { g_trust_override = mode; }

int inet_host_alive() { return 0; }

int inet_host_open_stream(const char*, uint32_t* handle) {
    if (handle) *handle = 0;
    return kNoChannel;
}

int inet_host_close_stream(uint32_t) { return kNoChannel; }

int inet_host_read_stream(uint32_t, void*, int32_t, int32_t* count_read) {
    if (count_read) *count_read = 0;
    return kNoChannel;
}

int inet_host_seek_stream(uint32_t, int32_t, int, int32_t*) { return kNoChannel; }

int inet_host_range_available(uint32_t, int32_t, int32_t, int32_t*) { return kNoChannel; }

int inet_host_request_range(uint32_t, int32_t, int32_t) { return kNoChannel; }
