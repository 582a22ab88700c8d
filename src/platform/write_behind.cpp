#include "platform/write_behind.h"

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

// The ring of slots is shared by two sides, each moving one count: this side head_ as it
// fills a slot, the thread tail_ as it has written one. A slot between the two belongs to
// the thread, every other one to this side, so a slot's bytes are never touched by both.
// A side with nothing to do spins for a few tens of microseconds (the other side is
// usually that close: a pass hands in a block every microsecond or so, and a mark settles
// and goes on at once), then sleeps on the count it waits for. The side that moves a
// count wakes the other only when that one sleeps and its wait is over, so while both are
// busy no block costs a system call beyond its write.

namespace plenta::platform {
namespace {

// How long a side spins before it sleeps.
constexpr auto kSpinTime = std::chrono::microseconds(1000);

// True when `count` has reached `target`, the counts wrapping past 2^32.
bool reached(std::uint32_t count, std::uint32_t target) {
  return static_cast<std::int32_t>(count - target) >= 0;
}

void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// The other side sleeps for `wanted` on `count`, which has just been moved on to `now`:
// wake it when that is reached.
void wake_if_waiting(std::atomic<std::uint32_t>& count, std::uint32_t now,
                     const std::atomic<std::uint32_t>& wanted, const std::atomic<bool>& sleeping) {
  if (sleeping.load(std::memory_order_seq_cst) && reached(now, wanted.load(std::memory_order_relaxed))) {
    count.notify_one();
  }
}

// Children made by fork since the program started, counted in each child.
std::atomic<unsigned> forks{0};

void count_fork() { forks.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

void WriteBehind::wait_until_reached(const std::atomic<std::uint32_t>& count, std::uint32_t target,
                                     std::atomic<std::uint32_t>& wanted, std::atomic<bool>& sleeping) {
  if (reached(count.load(std::memory_order_acquire), target)) return;
  const auto give_up = std::chrono::steady_clock::now() + kSpinTime;
  for (int round = 1;; ++round) {
    relax();
    if (reached(count.load(std::memory_order_acquire), target)) return;
    if (round % 64 == 0 && std::chrono::steady_clock::now() > give_up) break;
  }
  // Announced before the count is looked at again, and the count moved before the
  // announcement is looked at (both in the one order of seq_cst): one side sees the other.
  wanted.store(target, std::memory_order_relaxed);
  sleeping.store(true, std::memory_order_seq_cst);
  for (;;) {
    const std::uint32_t now = count.load(std::memory_order_seq_cst);
    if (reached(now, target)) break;
    count.wait(now, std::memory_order_seq_cst);
  }
  sleeping.store(false, std::memory_order_relaxed);
}

WriteBehind::WriteBehind() {
  [[maybe_unused]] static const int counting = pthread_atfork(nullptr, nullptr, count_fork);
  generation_ = forks.load(std::memory_order_relaxed);
  // The thread starts with every signal blocked and keeps them so: a signal for the
  // process is taken by the program's own thread, whose handlers expect it.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  const int made = pthread_create(
      &thread_, nullptr,
      [](void* self) -> void* {
        static_cast<WriteBehind*>(self)->run();
        return nullptr;
      },
      this);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (made != 0) throw std::runtime_error("no thread for the writer of the drawing");
}

WriteBehind::~WriteBehind() {
  if (!in_this_process()) return;
  push(-1, nullptr, 0);
  pthread_join(thread_, nullptr);
}

bool WriteBehind::in_this_process() const { return generation_ == forks.load(std::memory_order_relaxed); }

void WriteBehind::put(Handle handle, const char* bytes, std::size_t size) {
  if (size == 0) return;
  push(handle, bytes, size < kBlockBytes ? size : kBlockBytes);
}

void WriteBehind::push(Handle handle, const char* bytes, std::size_t size) {
  const std::uint32_t head = head_.load(std::memory_order_relaxed);
  if (head - tail_.load(std::memory_order_acquire) == kSlots) {
    // Full: wait until half the slots are free again, not for each one.
    wait_until_reached(tail_, head - kSlots / 2, tail_wanted_, producer_sleeping_);
  }
  Slot& slot = slots_[head % kSlots];
  slot.handle = handle;
  slot.size = size;
  if (size > 0) std::memcpy(slot.bytes.data(), bytes, size);
  head_.store(head + 1, std::memory_order_seq_cst);
  wake_if_waiting(head_, head + 1, head_wanted_, writer_sleeping_);
}

void WriteBehind::drain() {
  wait_until_reached(tail_, head_.load(std::memory_order_relaxed), tail_wanted_, producer_sleeping_);
}

std::optional<DeferredWrite> WriteBehind::take_failure() {
  drain();
  if (!failed_) return std::nullopt;
  failed_ = false;  // the thread has nothing to do: it reads the flag at its next block
  return failure_;
}

void WriteBehind::run() {
  std::uint32_t tail = tail_.load(std::memory_order_relaxed);
  for (;;) {
    wait_until_reached(head_, tail + 1, head_wanted_, writer_sleeping_);
    const Slot& slot = slots_[tail % kSlots];
    if (slot.size == 0) return;
    if (!failed_) {
      const Outcome wrote = write_fully(slot.handle, slot.bytes.data(), slot.size);
      if (!wrote.ok() || static_cast<std::size_t>(wrote.value) < slot.size) {
        failure_.handle = slot.handle;
        failure_.bytes = slot.bytes;
        failure_.size = slot.size;
        failure_.outcome = wrote;
        failed_ = true;
      }
    }
    ++tail;
    tail_.store(tail, std::memory_order_seq_cst);
    wake_if_waiting(tail_, tail, tail_wanted_, producer_sleeping_);
  }
}

}  // namespace plenta::platform
