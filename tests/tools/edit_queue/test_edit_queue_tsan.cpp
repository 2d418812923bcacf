// The queue that carries the editor's edits to vuru edit's audio thread: one
// writer, one reader, order kept, nothing torn, a full queue refuses.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tools/vuru/edit_queue.h"

namespace {

TEST(EditQueue, KeepsOrderAcrossThreads) {
  vuru::EditQueue queue;
  constexpr unsigned kEdits = 200000;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    unsigned expected = 0;
    vuru::EditQueue::Edit e{};
    while (expected < kEdits) {
      if (!queue.pop(e)) {
        std::this_thread::yield();
        continue;
      }
      ASSERT_EQ(e.id, expected % 30);
      ASSERT_EQ(e.value, static_cast<double>(expected));  // never a torn or stale slot
      ++expected;
    }
    done = true;
  });
  for (unsigned i = 0; i < kEdits;) {
    if (queue.push({i % 30, static_cast<double>(i)})) {
      ++i;
    } else {
      std::this_thread::yield();  // full: the reader catches up
    }
  }
  reader.join();
  EXPECT_TRUE(done);
}

TEST(EditQueue, AFullQueueRefusesAndDrainsInOrder) {
  vuru::EditQueue queue;
  unsigned pushed = 0;
  while (queue.push({1, static_cast<double>(pushed)})) ++pushed;
  EXPECT_EQ(pushed, 4096u);
  vuru::EditQueue::Edit e{};
  ASSERT_TRUE(queue.pop(e));
  EXPECT_EQ(e.value, 0.0);
  EXPECT_TRUE(queue.push({2, -1.0}));  // room again
  unsigned count = 1;
  double last = 0.0;
  while (queue.pop(e)) {
    ++count;
    last = e.value;
  }
  EXPECT_EQ(count, 4097u);
  EXPECT_EQ(last, -1.0);
}

}  // namespace
