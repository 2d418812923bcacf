// A mutex that can tell whether one chosen thread ever acquired it.
// The instance guards its shared main-thread state with it; tests name the
// audio thread and check afterwards that it never took the lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace varnholt::plugin {

class WatchedMutex {
public:
    void lock() {
        mutex_.lock();
        noteAcquisition();
    }
    bool try_lock() {
        if (!mutex_.try_lock()) return false;
        noteAcquisition();
        return true;
    }
    void unlock() { mutex_.unlock(); }

    // Starts counting the acquisitions made by `id` (and resets both counters).
    void watchThread(std::thread::id id) noexcept {
        watched_.store(id);
        watchedAcquisitions_.store(0);
        totalAcquisitions_.store(0);
    }
    uint64_t acquisitionsByWatchedThread() const noexcept { return watchedAcquisitions_.load(); }
    uint64_t totalAcquisitions() const noexcept { return totalAcquisitions_.load(); }

private:
    void noteAcquisition() noexcept {
        totalAcquisitions_.fetch_add(1, std::memory_order_relaxed);
        if (watched_.load(std::memory_order_relaxed) == std::this_thread::get_id())
            watchedAcquisitions_.fetch_add(1, std::memory_order_relaxed);
    }

    std::mutex mutex_;
    std::atomic<std::thread::id> watched_{};
    std::atomic<uint64_t> watchedAcquisitions_{0};
    std::atomic<uint64_t> totalAcquisitions_{0};
};

}  // namespace varnholt::plugin
