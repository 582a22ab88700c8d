#include "platform/read_ahead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plenta::platform {
namespace {

// A file whose reads give `bytes` in pieces of at most `piece`, then fail with EIO at
// `failing_at` (the kernel's short read before a bad block, then the error).
struct FakeFile {
  std::string bytes;
  std::size_t piece = kReadAheadBytes;
  std::size_t failing_at = std::string::npos;
  std::size_t offset = 0;
  int reads = 0;

  Outcome operator()(char* into, std::size_t count) {
    ++reads;
    if (offset == failing_at) return {0, Failure::kHardwareFault};
    std::size_t n = std::min({count, piece, bytes.size() - offset});
    if (failing_at != std::string::npos) n = std::min(n, failing_at - offset);
    bytes.copy(into, n, offset);
    offset += n;
    return {static_cast<std::int64_t>(n), Failure::kNone};
  }
};

std::string data(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31 % 251);
  return bytes;
}

// Reads of 512 give the file's blocks whatever the pieces the large reads come in, a
// block across the buffer's edge whole; one large read serves 128 blocks.
TEST(ReadAheadBuffer, BlocksAsOneReadEachWouldGiveThem) {
  for (const std::size_t piece : {kReadAheadBytes, std::size_t{1000}, std::size_t{511}}) {
    SCOPED_TRACE(piece);
    FakeFile file{data(200'000), piece};
    ReadAheadBuffer buffer;
    std::string got;
    std::vector<std::int64_t> counts;
    for (;;) {
      char block[512];
      const Outcome read = buffer.read(block, sizeof block, std::ref(file));
      ASSERT_TRUE(read.ok());
      if (read.value == 0) break;
      counts.push_back(read.value);
      got.append(block, static_cast<std::size_t>(read.value));
    }
    EXPECT_EQ(got, file.bytes);
    std::vector<std::int64_t> blocks(200'000 / 512, 512);
    blocks.push_back(200'000 % 512);
    EXPECT_EQ(counts, blocks);
    if (piece == kReadAheadBytes) {
      EXPECT_EQ(file.reads, 6);  // 4 with bytes; the short last block and the end ask again
    }
  }
}

// A failure surfaces at the block where a 512-byte read meets it: the block before it
// short (the bytes up to it), the next read the failure; a failure at a block's first
// byte is that block's.
TEST(ReadAheadBuffer, FailureAtTheSameBlockAsWithoutTheBuffer) {
  struct Case {
    std::size_t failing_at;
    std::size_t full_blocks;  // 512-byte reads before the one that is short or fails
    std::int64_t short_count;  // 0: the next read fails at once
  };
  const Case cases[] = {{70'000, 136, 368}, {65'536, 128, 0}, {1'000, 1, 488}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing_at);
    FakeFile file{data(200'000)};
    file.failing_at = c.failing_at;
    ReadAheadBuffer buffer;
    char block[512];
    for (std::size_t i = 0; i < c.full_blocks; ++i) {
      const Outcome read = buffer.read(block, sizeof block, std::ref(file));
      ASSERT_TRUE(read.ok());
      ASSERT_EQ(read.value, 512);
    }
    if (c.short_count > 0) {
      const Outcome read = buffer.read(block, sizeof block, std::ref(file));
      ASSERT_TRUE(read.ok());
      EXPECT_EQ(read.value, c.short_count);
      EXPECT_EQ(std::string(block, 8), file.bytes.substr(c.full_blocks * 512, 8));
    }
    EXPECT_EQ(buffer.read(block, sizeof block, std::ref(file)).failure, Failure::kHardwareFault);
    EXPECT_EQ(buffer.read(block, sizeof block, std::ref(file)).failure, Failure::kHardwareFault);
  }
}

TEST(ReadAheadBuffer, DropForgetsWhatWasTakenIn) {
  FakeFile file{data(10'000)};
  ReadAheadBuffer buffer;
  char block[512];
  ASSERT_EQ(buffer.read(block, sizeof block, std::ref(file)).value, 512);
  EXPECT_EQ(buffer.unread(), 10'000u - 512);
  buffer.drop();
  EXPECT_EQ(buffer.unread(), 0u);
  file.offset = 0;  // as a seek to the start leaves the file
  ASSERT_EQ(buffer.read(block, sizeof block, std::ref(file)).value, 512);
  EXPECT_EQ(std::string(block, 512), file.bytes.substr(0, 512));
}

}  // namespace
}  // namespace plenta::platform
