// WriteBehind: the blocks of one disk file written by a thread of their own, in the order
// they were handed in, one write(2) each, while the program goes on making the next ones.
//
// As a DOS disk cache's delayed writes, with one difference that matters: nothing of a
// block's outcome is lost. The first block that fails is kept with its bytes and what its
// write(2) did (the count written, the failure); every block after it is dropped unwritten,
// so the file holds exactly what it would hold had the program stopped at that block.
// take_failure hands it over once every block is written or dropped, and whoever settles
// raises it where the program would have met it.
//
//   WriteBehind behind;
//   behind.put(fd, block, 512);     // returns at once (waits only while every slot is full)
//   ...
//   if (std::optional<DeferredWrite> failed = behind.take_failure()) { ... }
//
// The thread takes no signal (the program's handlers run where they always ran), allocates
// nothing once started, and is told to end and joined by the destructor. A child made by
// fork has no such thread: there the writer is not in_this_process, and its destructor
// leaves it (the blocks are the parent's to write).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include <pthread.h>

#include "platform/file_system.h"

namespace plenta::platform {

class WriteBehind {
 public:
  // The largest block put takes: the file layer's buffer.
  static constexpr std::size_t kBlockBytes = 512;
  // Blocks on their way at most: 64 KiB, so that a pass's memory stays what it was.
  static constexpr std::uint32_t kSlots = 128;

  WriteBehind();
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Hands `size` bytes (1 .. kBlockBytes) to be written to `handle` after every block
  // handed in before. Dropped when an earlier block failed and its failure is not taken.
  void put(Handle handle, const char* bytes, std::size_t size);

  // Returns once every block handed in is written or dropped.
  void drain();

  // drain, then the first failure since the last take, if any.
  std::optional<DeferredWrite> take_failure();

  // False in a child made by fork after this writer: nothing of it may be used there.
  bool in_this_process() const;

  // True while some block handed in is neither written nor dropped.
  bool busy() const {
    return tail_.load(std::memory_order_acquire) != head_.load(std::memory_order_relaxed);
  }

 private:
  struct Slot {
    Handle handle = -1;
    std::size_t size = 0;  // 0: the thread's end
    std::array<char, kBlockBytes> bytes{};
  };

  void run();
  void push(Handle handle, const char* bytes, std::size_t size);

  std::array<Slot, kSlots> slots_;
  // Waits until `count` reaches `target` (counts wrap: the difference decides), spinning
  // a little before it sleeps; `sleeping` tells the other side to wake it.
  static void wait_until_reached(const std::atomic<std::uint32_t>& count, std::uint32_t target,
                                 std::atomic<std::uint32_t>& wanted, std::atomic<bool>& sleeping);

  // Blocks handed in (stored by this side only) and blocks done (by the thread only);
  // both count on past 2^32, their difference being what is on its way.
  std::atomic<std::uint32_t> head_{0};
  std::atomic<std::uint32_t> tail_{0};
  // The count each side sleeps for, and whether it does: the other side wakes it only
  // then, so that a block costs no wake-up call while both are busy.
  std::atomic<std::uint32_t> tail_wanted_{0};
  std::atomic<bool> producer_sleeping_{false};
  std::atomic<std::uint32_t> head_wanted_{0};
  std::atomic<bool> writer_sleeping_{false};
  // Set by the thread before it publishes tail_ past a failing block; read by this side
  // after it has seen that tail_ (drain), reset only while the thread has nothing to do.
  bool failed_ = false;
  DeferredWrite failure_;
  pthread_t thread_{};
  unsigned generation_ = 0;  // the forks counted when it was made
};

}  // namespace plenta::platform
