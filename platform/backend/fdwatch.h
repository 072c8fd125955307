// A helper thread that watches file descriptors for a GUI thread that is
// blocked somewhere else (in SDL's event wait).  The GUI thread arms it with
// the descriptors before blocking and disarms it after; when one becomes
// readable the thread calls `notify` once and then parks until the next
// arm, so a descriptor that stays readable (until the GUI thread reads it)
// never makes it spin.  The thread runs no other code: `notify` must only
// wake the GUI thread (e.g. push an event), and is called with the arm's
// generation so stale notifications can be told apart.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pf {

class FdWatch {
public:
    explicit FdWatch(std::function<void(uint32_t generation)> notify);
    ~FdWatch();   // stops and joins the thread
    FdWatch(const FdWatch&) = delete;
    FdWatch& operator=(const FdWatch&) = delete;

    // Start watching `fds` (copied); returns the arm's generation.
    uint32_t arm(const int* fds, int nfds);
    // Stop watching; the descriptors may be closed afterwards.
    void disarm();

    // For tests: poll() rounds the thread has made, and a way to wait (up
    // to timeout_ms) until it is parked with nothing to watch.
    uint64_t rounds() const;
    bool wait_parked(int timeout_ms) const;

private:
    void run();
    void interrupt();

    std::function<void(uint32_t)> notify_;
    int ctl_ = -1;   // eventfd that ends the thread's current poll()
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::vector<int> fds_;
    uint32_t generation_ = 0;
    bool armed_ = false, fired_ = false, quit_ = false, parked_ = false;
    uint64_t rounds_ = 0;
    std::thread thread_;
};

}  // namespace pf
