// check_format_single: compares format_single with the big-integer oracle on every bit
// pattern of a finite single (2^32 minus the all-ones exponent field), on up to 8 threads.
//   check_format_single [threads]  -> "checked N patterns, M mismatches, T s"; exit 1 on any.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "conventions/numeric/ieee.h"
#include "conventions/numeric/format_single.h"
#include "testing/format_single_reference.h"

// Workers draw blocks of 65536 bit patterns from one shared counter, so no thread sits idle while
// blocks remain. Each formats its patterns both ways, compares the text and keeps its own tallies,
// which reach the shared totals only when the blocks run out. The totals are therefore complete
// only after every worker is joined.
int main(int argc, char** argv) {
  unsigned threads = std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
  // Text that is not a number reads as 0 and is clamped to 1 thread.
  if (argc > 1) threads = static_cast<unsigned>(std::clamp(std::atoi(argv[1]), 1, 8));

  const plenta::reference::SingleFormatReference reference;
  constexpr std::uint32_t kBlocks = 1u << 16;  // blocks of 2^16 patterns
  std::atomic<std::uint32_t> next_block{0};
  std::atomic<std::uint64_t> checked{0};
  std::atomic<std::uint64_t> mismatches{0};
  std::mutex report;
  const auto start = std::chrono::steady_clock::now();

  auto work = [&] {
    std::uint64_t my_checked = 0;
    std::uint64_t my_mismatches = 0;
    // fetch_add returns the old value, so no two workers get the same block; each worker's last
    // draw is kBlocks or more and ends its loop.
    for (std::uint32_t block; (block = next_block.fetch_add(1)) < kBlocks;) {
      for (std::uint32_t low = 0; low < (1u << 16); ++low) {
        // Block 0x3F80 with low 0 gives 0x3F800000, the single 1.0.
        const std::uint32_t bits = block << 16 | low;
        if (((bits >> 23) & 0xFF) == 0xFF) continue;  // no operation makes these
        ++my_checked;
        const plenta::Text actual = plenta::format_single(plenta::Single::from_bits(bits).value());
        const std::string expected = reference.format(bits);
        if (actual != expected) {
          // The limit of 5 is per worker, so 8 threads can print up to 40 lines; later mismatches
          // are still counted.
          if (++my_mismatches <= 5) {
            std::lock_guard lock(report);
            std::printf("%08X: \"%s\", expected \"%s\"\n", bits, actual.c_str(), expected.c_str());
          }
        }
      }
      // True once in 4096 blocks, 16 times in a full run; stderr keeps progress apart from the
      // results.
      if ((block & 0xFFF) == 0xFFF) {
        std::lock_guard lock(report);
        std::fprintf(stderr, "block %u done\n", block);
      }
    }
    checked += my_checked;
    mismatches += my_mismatches;
  };

  std::vector<std::thread> pool;
  for (unsigned i = 0; i < threads; ++i) pool.emplace_back(work);
  // The workers hold references to main's locals, so they must end before main does.
  for (std::thread& t : pool) t.join();

  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("checked %llu patterns, %llu mismatches, %.1f s on %u threads\n",
              static_cast<unsigned long long>(checked.load()),
              static_cast<unsigned long long>(mismatches.load()), seconds, threads);
  return mismatches == 0 ? 0 : 1;
}
