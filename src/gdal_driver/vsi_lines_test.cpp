/*
 * Tests the block reader and the two stream helpers on files kept in GDAL's memory file system.
 * Patterned bytes are written through GDAL, opened again and read block by block; the print of a
 * first pass is then checked by a pass after a restart, over the same bytes or changed ones. A
 * reader only borrows its handle, so it is declared after the handle and goes first. Names under
 * /vsimem/ last as long as the process, so the tests unlink what they wrote.
 */
#include "gdal_driver/vsi_lines.h"

#include <cpl_vsi.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

namespace plenta::gdal_driver {
namespace {

using vsi_lines::kBlockSize;

struct Close {
  void operator()(VSILFILE* file) const { VSIFCloseL(file); }
};
using File = std::unique_ptr<VSILFILE, Close>;

// `bytes` written to `path` through GDAL (so a /vsigzip/ name compresses them).
void write_file(const std::string& path, std::string_view bytes) {
  const File file(VSIFOpenL(path.c_str(), "wb"));
  ASSERT_NE(file, nullptr);
  // A failed assertion leaves only this function, not the test. On return the handle closes, which
  // finishes a gzip stream before anyone reads it.
  ASSERT_EQ(VSIFWriteL(bytes.data(), 1, bytes.size(), file.get()), bytes.size());
}

// Bytes that no two blocks share: a changed block never hashes as it was by chance.
std::string varied(std::size_t size) {
  std::string bytes(size, '\0');
  // The i / 997 term moves the pattern on by one letter every 997 bytes: byte 997 is 'M', where i
  // * 7 alone gives 'L'. Only capital letters come out.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('A' + (i * 7 + i / 997) % 26);
  return bytes;
}

// Every block of `blocks` to the end: their sizes.
std::vector<std::size_t> block_sizes(vsi_lines::VsiBlocks& blocks) {
  std::vector<std::size_t> sizes;
  for (std::string_view block = blocks.next_block(); !block.empty(); block = blocks.next_block()) {
    sizes.push_back(block.size());
  }
  return sizes;
}

TEST(VsiBlocks, ACompressedFileGivesFullBlocksToItsEnd) {
  // GDAL's gzip reader hands out less than asked long before the end.
  const std::string bytes = varied(2 * kBlockSize + 1000);
  const std::string path = "/vsigzip//vsimem/vsi_lines_test.gz";
  write_file(path, bytes);
  {
    const File file(VSIFOpenL(path.c_str(), "rb"));
    vsi_lines::VsiBlocks blocks(file.get());
    std::string read;
    for (std::string_view block = blocks.next_block(); !block.empty(); block = blocks.next_block()) read += block;
    EXPECT_EQ(read, bytes);
    blocks.restart();
    EXPECT_EQ(block_sizes(blocks), (std::vector<std::size_t>{kBlockSize, kBlockSize, 1000}));
  }
  VSIUnlink("/vsimem/vsi_lines_test.gz");
}

TEST(VsiBlocks, ALaterPassOverOtherBytesThanTheFirstFails) {
  const std::string path = "/vsimem/vsi_lines_test.MBY";
  const std::string bytes = varied(3 * kBlockSize + 500);
  struct Case {
    const char* label;
    std::string changed;
  };
  std::string overwritten = bytes;
  // The length stays the same, so only the second block's hash can tell; a line break differs from
  // every letter of varied.
  overwritten[kBlockSize + 10] = '\n';
  // Cut at 2 blocks and 7 bytes, the third block is short; cut at 3 blocks, the end comes while a
  // fourth is still recorded; the 10 appended bytes make the last block 510 long instead of 500.
  const Case cases[] = {
      {"as it was", bytes},
      {"truncated in a block", bytes.substr(0, 2 * kBlockSize + 7)},
      {"truncated at a block's end", bytes.substr(0, 3 * kBlockSize)},
      {"overwritten", overwritten},
      {"appended to", bytes + "M 493425\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    write_file(path, bytes);
    const File file(VSIFOpenL(path.c_str(), "rb"));
    vsi_lines::VsiBlocks blocks(file.get());
    block_sizes(blocks);  // the first pass, recorded
    write_file(path, c.changed);
    blocks.restart();
    if (c.changed == bytes) {
      EXPECT_EQ(block_sizes(blocks).size(), 4u);
    } else {
      EXPECT_THROW(block_sizes(blocks), vsi_lines::FileChanged);
    }
    // A reader given the first pass's print checks from its first block.
    write_file(path, c.changed);
    // Passes after the first leave the print unchanged, even one that threw, so it still describes
    // the original bytes.
    vsi_lines::VsiBlocks later(file.get(), blocks.print());
    later.restart();
    if (c.changed == bytes) {
      EXPECT_NO_THROW(block_sizes(later));
    } else {
      EXPECT_THROW(block_sizes(later), vsi_lines::FileChanged);
    }
  }
  VSIUnlink(path.c_str());
}

TEST(VsiBlocks, StreamsAreTheFileSystemsThatCannotGoBack) {
  for (const char* path : {"/vsistdin/", "/vsistdin", "/vsicurl_streaming/http://x/4934.MBY",
                           "/vsis3_streaming/bucket/4934.MBY"}) {
    EXPECT_TRUE(is_stream_path(path)) << path;
  }
  for (const char* path : {"4934.MBY", "/vsizip/a.zip/4934.MBY", "/vsicurl/http://x/4934.MBY",
                           "/tmp/x_streaming/4934.MBY", "/vsimem/vsistdin/4934.MBY"}) {
    EXPECT_FALSE(is_stream_path(path)) << path;
  }
}

TEST(VsiBlocks, AStreamCopiedIntoMemoryHasEveryByte) {
  const std::string bytes = varied(5 * kBlockSize + 3);
  const std::string path = "/vsimem/vsi_lines_stream_test";
  write_file(path, bytes);
  const File stream(VSIFOpenL(path.c_str(), "rb"));
  VSIFSeekL(stream.get(), 100, SEEK_SET);  // as GDAL leaves it after the header
  const File copy(copied_into_memory(stream.get()));
  VSIUnlink(path.c_str());
  // One byte more than expected, so a copy that is too long shows in the count.
  std::string read(bytes.size() + 1, '\0');
  EXPECT_EQ(VSIFReadL(read.data(), 1, read.size(), copy.get()), bytes.size());
  read.resize(bytes.size());
  EXPECT_EQ(read, bytes);
}

}  // namespace
}  // namespace plenta::gdal_driver
