// The audio entry runs on one thread while the main thread does everything a
// host and an editor do at the same time. Built under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "instance_support.h"

namespace varnholt::plugin {
namespace {

// Stresses one instance from two threads: the audio thread processes blocks without pause while
// this thread runs 400 edits. It passes if the output stays finite and the audio thread has not
// taken the state mutex once.
TEST(InstanceThreads, AudioRunsLockFreeWhileTheMainThreadEditsEverything) {
    auto inst = testing::makeInstance();
    // Saved before the edits begin, so one of the operations can keep jumping back to an old
    // state.
    const auto savedState = testing::stateOf(*inst);

    std::atomic<bool> audioReady{false};
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::atomic<bool> allFinite{true};

    std::thread audio([&] {
        // Registered before audioReady is set, so a lock taken in any block would be counted.
        inst->stateMutex.watchThread(std::this_thread::get_id());
        audioReady.store(true);
        std::vector<float> in32(256), l32(256), r32(256);
        std::vector<double> in64(256), l64(256), r64(256);
        uint32_t phase = 0;
        while (!stop.load()) {
            for (int i = 0; i < 256; ++i, ++phase) {
                // The wrap at 6283 keeps the argument below 62.83, very nearly ten full turns, so
                // the sine hardly jumps there.
                in32[static_cast<size_t>(i)] = 0.3f * std::sin(0.01f * static_cast<float>(phase % 6283));
                in64[static_cast<size_t>(i)] = in32[static_cast<size_t>(i)];
            }
            // Gives 64 to 255 samples, always within the 256-sample buffers: block 0 has 64, block
            // 1 has 101.
            const int n = 64 + (blocks.load() * 37) % 192;  // varying segment lengths
            inst->postHostTempo(90.0 + blocks.load() % 60);
            // Even blocks use the float entry and odd ones the double entry, so both run against
            // the edits.
            if (blocks.load() % 2 == 0) {
                inst->processAudio32(in32.data(), in32.data(), l32.data(), r32.data(), 2, 2, n);
                for (int i = 0; i < n; ++i)
                    if (!std::isfinite(l32[static_cast<size_t>(i)])) allFinite.store(false);
            } else {
                inst->processAudio64(in64.data(), in64.data(), l64.data(), r64.data(), 2, 2, n);
                for (int i = 0; i < n; ++i)
                    if (!std::isfinite(l64[static_cast<size_t>(i)])) allFinite.store(false);
            }
            // Counted after the output check, so a waiting main thread sees finished blocks.
            blocks.fetch_add(1);
        }
    });
    while (!audioReady.load()) std::this_thread::yield();

    // The fixed seed repeats the same operations and arguments on each run; how they interleave
    // with the audio blocks still varies.
    std::mt19937 rng(7u);
    int operations = 0;
    int blocksSeen = blocks.load();
    while (operations < 400) {
        // Every tenth operation waits for one more audio block, so at least 40
        // blocks run among the operations however the threads are scheduled.
        if (operations % 10 == 0) {
            while (blocks.load() == blocksSeen) std::this_thread::yield();
            blocksSeen = blocks.load();
        }
        const uint32_t id = rng() % kNumParameters;
        // 400 operations over 14 cases run each case at least 28 times.
        switch (operations % 14) {
            case 0: inst->setNormalizedParam(id, (rng() % 1000) / 999.0); break;
            // The snapshot comes before the change, so the undo a few operations later has a state
            // to return to.
            case 1: inst->pushUndoSnapshot(); inst->storePlainValue(id, static_cast<double>(rng() % 200)); break;
            case 2: inst->loadPreset(static_cast<int32_t>(rng() % 72), true); break;
            case 3: inst->loadInitPreset(true); break;
            case 4: inst->toggleABSlot(); break;
            case 5: inst->undo(); break;
            case 6: inst->redo(); break;
            case 7: {
                const auto blob = testing::stateOf(*inst);
                // Loads the state just captured, so saving and loading both run beside the audio.
                inst->loadState(blob.data(), blob.size());
                break;
            }
            case 8: inst->loadState(savedState.data(), savedState.size()); break;
            case 9: inst->postPluck(0.3, 0.6, 1.5); inst->postBow(rng() % 2 == 0, 0.4, 0.4); break;
            case 10: inst->postFingerDamp(rng() % 2 == 0, 0.5, 0.2); inst->postSpringCrash(1.15f); break;
            case 11: inst->setPickupPositions(0.2, 0.3, 0.7, 0.6); inst->copyCurrentToOtherSlot(); break;
            case 12: inst->restoreRevertSnapshot(inst->captureRevertSnapshot()); break;
            case 13:
                inst->setMixLock(rng() % 2 == 0);
                inst->storePlainValue(kParamMasterBypass, static_cast<double>(rng() % 2));
                inst->storePlainValue(kParamSpringCrash, static_cast<double>(rng() % 2));
                break;
        }
        ++operations;
    }
    stop.store(true);
    // Joining first means the counters and the finite flag are final when they are checked.
    audio.join();

    EXPECT_GE(operations, 400);
    EXPECT_GE(blocks.load(), 40);
    EXPECT_TRUE(allFinite.load());
    // The main claim of the test. The total on the next line backs it up, since a mutex nobody
    // used would also show zero here.
    EXPECT_EQ(inst->stateMutex.acquisitionsByWatchedThread(), 0u);
    EXPECT_GT(inst->stateMutex.totalAcquisitions(), 100u);  // the main thread did take it
}

// Checks the counter the test above relies on. The other thread locks once and this one twice, the
// second time through a successful try_lock, which makes three in total and one for the watched
// thread.
TEST(InstanceThreads, WatchedMutexCountsTheWatchedThreadOnly) {
    WatchedMutex m;
    std::thread other([&] {
        m.watchThread(std::this_thread::get_id());
        m.lock();
        m.unlock();
    });
    // Joined before this thread locks, so the mutex is free and try_lock below has no rival.
    other.join();
    m.lock();
    m.unlock();
    ASSERT_TRUE(m.try_lock());
    m.unlock();
    EXPECT_EQ(m.acquisitionsByWatchedThread(), 1u);
    EXPECT_EQ(m.totalAcquisitions(), 3u);
}

}  // namespace
}  // namespace varnholt::plugin
