#include "platform/write_behind.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "testing/test_fixtures.h"

namespace plenta::platform {
namespace {

// A block of `size` bytes telling its number: "0007:" and then its last digit over.
std::string numbered_block(int number, std::size_t size) {
  std::string block = std::to_string(10000 + number).substr(1) + ":";
  block.resize(size, static_cast<char>('0' + number % 10));
  return block.substr(0, size);
}

class WriteBehindTest : public ::testing::Test {
 protected:
  int open_file(const std::string& name) {
    const int fd = ::open(dir_.host(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    return fd;
  }

  ScopedTempDir dir_;
};

// Many more blocks than slots, of every size up to 512: each written once, in order, and
// the writer keeps up with a producer that waits for room.
TEST_F(WriteBehindTest, BlocksGoOutInTheirOrder) {
  const int fd = open_file("out");
  std::string expected;
  {
    WriteBehind behind;
    for (int i = 0; i < 3000; ++i) {
      const std::string block = numbered_block(i, 1 + static_cast<std::size_t>(i * 37) % 512);
      behind.put(fd, block.data(), block.size());
      expected += block;
    }
    behind.drain();
    EXPECT_FALSE(behind.busy());
    EXPECT_EQ(dir_.read_file("out"), expected);
    EXPECT_EQ(behind.take_failure(), std::nullopt);
    // What is still on its way when the writer goes is written first.
    for (int i = 0; i < 200; ++i) {
      const std::string block = numbered_block(i, 512);
      behind.put(fd, block.data(), block.size());
      expected += block;
    }
  }
  EXPECT_EQ(dir_.read_file("out"), expected);
  ::close(fd);
}

// The first block that fails is kept with its bytes and what its write did; the blocks
// after it are dropped, whatever file they are for, until the failure is taken.
TEST_F(WriteBehindTest, TheFirstFailureIsKeptAndWhatFollowsDropped) {
  const int fd = open_file("out");
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  WriteBehind behind;
  const std::string first = numbered_block(1, 512);
  const std::string second = numbered_block(2, 300);
  const std::string third = numbered_block(3, 512);
  behind.put(fd, first.data(), first.size());
  behind.put(full, second.data(), second.size());
  behind.put(fd, third.data(), third.size());
  const std::optional<DeferredWrite> failed = behind.take_failure();
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(failed->handle, full);
  EXPECT_EQ(std::string(failed->bytes.data(), failed->size), second);
  EXPECT_EQ(failed->outcome.failure, Failure::kDiskFull);
  EXPECT_EQ(failed->outcome.value, 0);
  EXPECT_EQ(dir_.read_file("out"), first);  // the third block never went out
  // Taken: blocks are written again, and a closed handle is a failure of its own.
  behind.put(fd, third.data(), third.size());
  EXPECT_EQ(behind.take_failure(), std::nullopt);
  EXPECT_EQ(dir_.read_file("out"), first + third);
  ::close(full);
  behind.put(full, third.data(), third.size());
  const std::optional<DeferredWrite> closed = behind.take_failure();
  ASSERT_TRUE(closed.has_value());
  EXPECT_EQ(closed->outcome.failure, Failure::kOther);
  ::close(fd);
}

}  // namespace
}  // namespace plenta::platform
