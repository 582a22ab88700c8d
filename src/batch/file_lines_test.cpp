#include "batch/file_lines.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "conventions/numeric/format_single.h"
#include "converter/entity_lines.h"
#include "host/host_files.h"
#include "testing/test_fixtures.h"

namespace plenta::batch {
namespace {

namespace host_files = platform::host_files;

// The file `write` makes through an OutputLines of its own (removed once read); its size
// is what the output counted.
template <typename Write>
std::string written(const platform::ScopedTempDir& dir, Write&& write) {
  const std::string path = dir.path() + "/written";
  const int created = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  EXPECT_GE(created, 0);
  const auto handle = static_cast<platform::Handle>(created);
  std::uint64_t counted = 0;
  {
    OutputLines output(handle);
    write(output);
    output.flush();
    counted = output.bytes_written();
  }
  host_files::close(handle);
  std::string bytes = *dir.read_file(path.substr(dir.path().size() + 1));
  std::filesystem::remove(path);
  EXPECT_EQ(counted, bytes.size());
  return bytes;
}

// Two VERTEX entities made whole (in the buffer where it has the room, else written in
// one call) give the bytes of their eight lines written one at a time, wherever the
// buffer's end falls: before the first entity, inside it, or after it.
TEST(OutputLines, WholeEntitiesGiveTheBytesOfTheirLines) {
  const platform::ScopedTempDir dir;
  constexpr float kX = 525.1234f;
  constexpr float kY = -3.5f;
  const Text x = format_single(kX);
  const Text y = format_single(kY);
  const std::string_view lines[] = {"VERTEX", "  8", "A", " 10", x, " 20", y, "  0"};
  for (std::size_t before = file_lines::kBlockSize - 2 * entity_lines::kVertexRoom;
       before <= file_lines::kBlockSize + 8; ++before) {
    SCOPED_TRACE(before);
    const std::string filler(before, 'f');
    const std::string one_by_one = written(dir, [&](OutputLines& output) {
      output.write_bytes(filler);
      for (int entity = 0; entity < 2; ++entity) {
        for (const std::string_view line : lines) output.write_line(line);
      }
    });
    const std::string whole = written(dir, [&](OutputLines& output) {
      output.write_bytes(filler);
      std::size_t x_end = 0;
      const auto make = [&](char* at) { return entity_lines::make_vertex(at, kX, kY, x_end); };
      for (int entity = 0; entity < 2; ++entity) {
        if (!output.write_lines_in_place(entity_lines::kVertexReach, make)) {
          char bytes[entity_lines::kVertexRoom];
          output.write_lines(std::string_view(bytes, make(bytes)));
        }
      }
    });
    EXPECT_EQ(whole, one_by_one);
  }
}

// Past several writeback spans, set going as the output is written, the file holds every
// byte in its place: the spans' ends fall inside blocks and inside lines.
TEST(OutputLines, TheDiskSetToWorkOnWhatIsWrittenChangesNoByte) {
  const platform::ScopedTempDir dir;
  std::string expected;
  const std::string bytes = written(dir, [&](OutputLines& output) {
    for (std::uint64_t n = 0; expected.size() < 3 * file_lines::kWritebackSpan + 12345; ++n) {
      const std::string line = std::to_string(n * 7919) + std::string(n % 37, 'x');
      output.write_line(line);
      expected += line + "\r\n";
    }
  });
  EXPECT_TRUE(bytes == expected);  // not EXPECT_EQ: a difference would print 25 MB
}

}  // namespace
}  // namespace plenta::batch
