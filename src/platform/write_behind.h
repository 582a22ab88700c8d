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
  // Blocks on their way at most: 512 KiB, enough for the writer to go on while this side
  // is woken (a sleeping processor of a virtual machine may take a millisecond to come
  // back), and the same for any drawing: a pass's memory stays flat.
  static constexpr std::uint32_t kSlots = 512;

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

  // The blocks written so far, counted from the first handed in, up to the first that
  // failed (which, and every block after it, is not counted).
  std::uint64_t written() const { return written_.load(std::memory_order_acquire); }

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
  // Waits until tail_ reaches `target` (counts wrap: the difference decides).
  void wait_for_tail(std::uint32_t target);
  // The thread: waits until head_ has moved past `tail`.
  void wait_for_head(std::uint32_t tail);

  // Blocks handed in (stored by this side only) and blocks done (by the thread only);
  // both count on past 2^32, their difference being what is on its way.
  std::atomic<std::uint32_t> head_{0};
  std::atomic<std::uint32_t> tail_{0};
  // Whether a side sleeps, and for this side the count of tail_ it sleeps for: the other
  // side wakes it only when that matters, so that while both are busy a block costs no
  // wake-up call, and a sleeping thread is woken for a batch of blocks, not for each.
  std::atomic<std::uint32_t> tail_wanted_{0};
  std::atomic<bool> producer_sleeping_{false};
  std::atomic<bool> writer_sleeping_{false};
  // Set by the thread before it publishes tail_ past a failing block; read by this side
  // after it has seen that tail_ (drain), reset only while the thread has nothing to do.
  bool failed_ = false;
  std::atomic<std::uint64_t> written_{0};
  DeferredWrite failure_;
  pthread_t thread_{};
  unsigned generation_ = 0;  // the forks counted when it was made
};

}  // namespace plenta::platform
