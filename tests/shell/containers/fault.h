// Allocation-failure injection for tests: while an instance lives, every
// request for new storage above `limit` bytes fails as out of memory, and
// every request is recorded.
#pragma once
#include <vector>

#include "shell/mem.h"

struct FailAbove {
    int32_t limit;
    std::vector<int32_t> asked;

    explicit FailAbove(int32_t l) : limit(l) { mem_set_fail_hook(&FailAbove::hook, this); }
    ~FailAbove() { mem_set_fail_hook(nullptr, nullptr); }
    FailAbove(const FailAbove&) = delete;
    FailAbove& operator=(const FailAbove&) = delete;

    static int hook(int32_t size, void* data) {
        auto* self = static_cast<FailAbove*>(data);
        self->asked.push_back(size);
        return size > self->limit ? 1 : 0;
    }
};
