// The web-host link as the file layer sees it: the trust word and the host
// file streams.  Until a host channel is opened (-PARENT) the player is not
// hosted: the trust word is 1 (non-trusting) and every host request answers
// 2 (no host channel).
#pragma once
#include <cstdint>

// 1 non-trusting (disk writes refused), 0 trusting.
int inet_get_trust_mode();
// 1 when a host channel is alive.
int inet_host_alive();

// Host streams.  Each returns 0 on success, 1 when the host refused or the
// request failed, 2 when there is no host channel.
int inet_host_open_stream(const char* url, uint32_t* handle);
int inet_host_close_stream(uint32_t handle);
int inet_host_read_stream(uint32_t handle, void* buffer, int32_t count, int32_t* count_read);
int inet_host_seek_stream(uint32_t handle, int32_t offset, int method, int32_t* new_position);
int inet_host_range_available(uint32_t handle, int32_t offset, int32_t length, int32_t* available);
int inet_host_request_range(uint32_t handle, int32_t offset, int32_t length);

// Test hook: makes inet_get_trust_mode answer `mode`; -1 goes back to the
// channel's answer.
void inet_test_set_trust_mode(int mode);
