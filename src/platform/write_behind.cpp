#include "platform/write_behind.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

// The ring of slots is shared by two sides, each moving one count: this side head_ as it
// fills a slot, the thread tail_ as it has written one. A slot between the two belongs to
// the thread, every other one to this side, so a slot's bytes are never touched by both.
//
// A pass makes a block in about a microsecond and the kernel writes one in about as long,
// so each side mostly waits for the other only briefly. This side, waiting for room,
// spins for a few microseconds and then sleeps on tail_ until half the slots are free:
// the thread has all of that to write meanwhile. The thread, out of blocks, spins for
// up to a millisecond (giving its processor up to anyone who waits for one, from a few
// microseconds on), as a sleep and a wake-up cost far more than a block on a virtual
// machine; then it sleeps on head_ until kWakeBatch blocks wait or this side drains.
//
// Sleeping is announced before the count is looked at again, and each side moves its
// count before it looks at the other's announcement (both in the one order of seq_cst),
// so one of the two always sees the other: no wake-up is lost. The side that wakes takes
// the announcement down, so a sleeper is woken once, not at every block after its wait
// is over.

namespace plenta::platform {
namespace {

// How long this side spins before it sleeps (and either side before it gives its
// processor up), and how long the thread spins before it sleeps.
constexpr auto kPauseTime = std::chrono::microseconds(10);
constexpr auto kSpinTime = std::chrono::microseconds(1000);
// Blocks waiting that wake a sleeping writer.
constexpr std::uint32_t kWakeBatch = 16;

// True when `count` has reached `target`, the counts wrapping past 2^32.
bool reached(std::uint32_t count, std::uint32_t target) {
  return static_cast<std::int32_t>(count - target) >= 0;
}

void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// The futex word of a count (a std::atomic<std::uint32_t> is the 32-bit word itself).
std::uint32_t* word(std::atomic<std::uint32_t>& count) { return reinterpret_cast<std::uint32_t*>(&count); }

// Sleeps while `count` holds `expected`, until woken (or at once when it holds another).
void sleep_on(std::atomic<std::uint32_t>& count, std::uint32_t expected) {
  ::syscall(SYS_futex, word(count), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void wake(std::atomic<std::uint32_t>& count) {
  ::syscall(SYS_futex, word(count), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// Spins until `done()` or `longest` is up, yielding after kPauseTime; whether it is done.
template <typename Done>
bool spin_until(std::chrono::microseconds longest, Done done) {
  const auto start = std::chrono::steady_clock::now();
  for (int round = 1;; ++round) {
    if (done()) return true;
    if (round % 16 != 0) {
      relax();
      continue;
    }
    const auto spent = std::chrono::steady_clock::now() - start;
    if (spent > longest) return done();
    if (spent > kPauseTime) sched_yield();
  }
}

// Children made by fork since the program started, counted in each child.
std::atomic<unsigned> forks{0};

void count_fork() { forks.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

void WriteBehind::wait_for_tail(std::uint32_t target) {
  if (spin_until(kPauseTime, [&] { return reached(tail_.load(std::memory_order_acquire), target); })) return;
  tail_wanted_.store(target, std::memory_order_relaxed);
  for (;;) {
    producer_sleeping_.store(true, std::memory_order_seq_cst);
    const std::uint32_t now = tail_.load(std::memory_order_seq_cst);
    if (reached(now, target)) break;
    sleep_on(tail_, now);
  }
  producer_sleeping_.store(false, std::memory_order_relaxed);
}

void WriteBehind::wait_for_head(std::uint32_t tail) {
  if (head_.load(std::memory_order_acquire) != tail) return;
  if (spin_until(kSpinTime, [&] { return head_.load(std::memory_order_acquire) != tail; })) return;
  for (;;) {
    writer_sleeping_.store(true, std::memory_order_seq_cst);
    if (head_.load(std::memory_order_seq_cst) != tail) break;
    sleep_on(head_, tail);
  }
  writer_sleeping_.store(false, std::memory_order_relaxed);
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
  if (head - tail_.load(std::memory_order_acquire) == kSlots) wait_for_tail(head - kSlots / 2);
  Slot& slot = slots_[head % kSlots];
  slot.handle = handle;
  slot.size = size;
  if (size > 0) std::memcpy(slot.bytes.data(), bytes, size);
  head_.store(head + 1, std::memory_order_seq_cst);
  // The flag is taken down by whoever wakes, so that a sleeper is woken once.
  if (writer_sleeping_.load(std::memory_order_seq_cst) &&
      (size == 0 || head + 1 - tail_.load(std::memory_order_relaxed) >= kWakeBatch) &&
      writer_sleeping_.exchange(false, std::memory_order_seq_cst)) {
    wake(head_);
  }
}

void WriteBehind::drain() {
  const std::uint32_t head = head_.load(std::memory_order_relaxed);
  if (reached(tail_.load(std::memory_order_acquire), head)) return;
  // A writer asleep with fewer blocks than a batch waiting is wanted now.
  if (writer_sleeping_.load(std::memory_order_seq_cst) && writer_sleeping_.exchange(false, std::memory_order_seq_cst)) {
    wake(head_);
  }
  wait_for_tail(head);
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
    wait_for_head(tail);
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
      } else {
        written_.store(written_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
      }
    }
    ++tail;
    tail_.store(tail, std::memory_order_seq_cst);
    if (producer_sleeping_.load(std::memory_order_seq_cst) &&
        reached(tail, tail_wanted_.load(std::memory_order_relaxed)) &&
        producer_sleeping_.exchange(false, std::memory_order_seq_cst)) {
      wake(tail_);
    }
  }
}

}  // namespace plenta::platform
