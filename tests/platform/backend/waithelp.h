// Helpers for tests of blocking waits: a thread that acts only once the
// waiting thread is really asleep in the kernel, so the wake-up is tested
// and not just an event that was already there.
#pragma once
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace backend_test {

// The scheduler state letter of thread `tid` ('R', 'S', ...).
inline char thread_state(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(in, line);
    auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

// Runs `act` on another thread once thread `tid` sleeps (or after 5 s of
// trying, when the state cannot be read: the test then still passes or
// fails on what the wait did).
class ActWhenAsleep {
public:
    ActWhenAsleep(pid_t tid, std::function<void()> act)
        : thread_([tid, act = std::move(act)] {
              auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
              while (thread_state(tid) != 'S' && std::chrono::steady_clock::now() < give_up)
                  std::this_thread::yield();
              act();
          }) {}
    ~ActWhenAsleep() { thread_.join(); }

private:
    std::thread thread_;
};

using Clock = std::chrono::steady_clock;
inline long long ms_since(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

}  // namespace backend_test
