/*
 * Turns the readiness of a set of descriptors into at most one callback per arm, with a thread
 * that alternates between a condition variable and poll(). Arming and disarming change the shared
 * state under mu_ and then write to an eventfd that is in each poll set, so a running poll()
 * returns and the thread looks at the state again. The generation number separates a result for
 * the current set from one for a replaced set.
 */
#include "platform/backend/fdwatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace pf {

FdWatch::FdWatch(std::function<void(uint32_t)> notify)
    : notify_(std::move(notify)), ctl_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    thread_ = std::thread([this] { run(); });
}

FdWatch::~FdWatch() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        quit_ = true;
    }
    cv_.notify_all();
    interrupt();
    thread_.join();
    if (ctl_ >= 0) close(ctl_);
}

void FdWatch::interrupt() {
    uint64_t one = 1;
    if (ctl_ >= 0) (void)!write(ctl_, &one, sizeof one);
}

uint32_t FdWatch::arm(const int* fds, int nfds) {
    uint32_t gen;
    {
        std::lock_guard<std::mutex> lock(mu_);
        fds_.assign(fds, fds + (fds && nfds > 0 ? nfds : 0));
        gen = ++generation_;
        armed_ = true;
        fired_ = false;
    }
    cv_.notify_all();
    interrupt();   // a poll() still running on an older set starts over
    return gen;
}

void FdWatch::disarm() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        armed_ = false;
        fds_.clear();
    }
    interrupt();
}

uint64_t FdWatch::rounds() const {
    std::lock_guard<std::mutex> lock(mu_);
    return rounds_;
}

bool FdWatch::wait_parked(int timeout_ms) const {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return parked_; });
}

void FdWatch::run() {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
        // Parked: nothing armed, or already reported for this arm.
        parked_ = true;
        cv_.notify_all();
        cv_.wait(lock, [this] { return quit_ || (armed_ && !fired_); });
        parked_ = false;
        if (quit_) return;
        std::vector<pollfd> set;
        for (int fd : fds_) set.push_back(pollfd{fd, POLLIN, 0});
        set.push_back(pollfd{ctl_, POLLIN, 0});
        uint32_t gen = generation_;
        ++rounds_;
        lock.unlock();
        int n = poll(set.data(), set.size(), -1);
        uint64_t drained;
        // The first read resets the eventfd's counter and the next one fails, as it does not
        // block. A newer arm's wake may be swallowed here too, but the generation test below then
        // sends the thread round to the new set.
        while (read(ctl_, &drained, sizeof drained) > 0) {
        }
        lock.lock();
        if (n <= 0 || !armed_ || fired_ || gen != generation_) continue;
        bool ready = false;
        // Leaves out the last entry, the eventfd. Error and hang-up events count as ready too.
        for (size_t i = 0; i + 1 < set.size(); ++i) ready = ready || set[i].revents != 0;
        if (!ready) continue;
        fired_ = true;   // until the next arm, whatever the descriptors do
        // Runs with mu_ held, so the callback must not call arm() or disarm(), which would
        // deadlock.
        notify_(gen);
    }
}

}  // namespace pf

