#include "host/host_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace plenta::platform::host_process {
namespace {

// The free numbers below the limit, asked one by one: the count the run is bound by.
unsigned probed_free(int limit) {
  unsigned free = 0;
  for (int fd = 0; fd < limit; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) ++free;
  }
  return free;
}

TEST(HostProcess, FreeDescriptorsAreTheNumbersBelowTheLimitNoFileHolds) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  constexpr int kLimit = 64;
  rlimit small = saved;
  small.rlim_cur = kLimit;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &small), 0);
  EXPECT_EQ(free_descriptors(), probed_free(kLimit));

  std::vector<int> held;
  for (int i = 0; i < 5; ++i) held.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(free_descriptors(), probed_free(kLimit));
  // Every number taken: the listing of the open descriptors cannot be opened either,
  // and none is free.
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held.push_back(fd);
  EXPECT_EQ(free_descriptors(), 0u);

  for (const int fd : held) ::close(fd);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  // A limit too high to count.
  if (saved.rlim_max == RLIM_INFINITY || saved.rlim_max >= 65536) {
    rlimit high = saved;
    high.rlim_cur = 65536;
    if (::setrlimit(RLIMIT_NOFILE, &high) == 0) {
      EXPECT_EQ(free_descriptors(), std::nullopt);
      ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    }
  }
}

}  // namespace
}  // namespace plenta::platform::host_process
