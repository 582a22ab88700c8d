#include "converter/converter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "conventions/files/sequential_files.h"
#include "converter/memory_lines.h"
#include "testing/job_passes.h"
#include "testing/pass_test_support.h"
#include "testing/raised_code.h"

namespace plenta {
namespace {

// A map data file of about `vertices` vertices over 2 x 2 primary squares, from a fixed
// seed: mesh records, line records of classes 1-5 and 9 with counts that are reached,
// 0 or short, coordinate lines of up to seven slots, and the odd lower-case record.
std::string generated_file(unsigned seed, int vertices) {
  std::mt19937 random(seed);
  auto pick = [&random](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
  auto field = [](int value, int width) {
    std::string digits = std::to_string(value);
    return std::string(static_cast<std::size_t>(width) - digits.size(), ' ') + digits;
  };
  std::string bytes = "H 4934" + std::string(" BLOCK\r\n");
  static const char* const classes[] = {" 1", "2 ", " 3", " 4", " 5", " 9", "7 "};
  int left = vertices;
  while (left > 0) {
    bytes += (pick(9) == 0 ? "m " : "M ") + field(49 + pick(2), 2) + field(34 + pick(2), 2) +
             field(pick(8), 1) + field(pick(8), 1) + "\r\n";
    for (int record = pick(6); record >= 0 && left > 0; --record) {
      const int count = 1 + pick(40);
      const int written_count = pick(10) == 0 ? 0 : (pick(10) == 0 ? count + 3 : count);
      std::string line = "L  1" + std::string(classes[pick(7)]);
      line.resize(49, ' ');
      bytes += line + field(written_count, 6) + "\r\n";
      for (int k = 0; k < count; k += 7) {
        std::string coordinates;
        for (int slot = k; slot < count && slot < k + 7; ++slot) {
          coordinates += field(pick(10001), 5) + field(pick(10001), 5);
        }
        bytes += coordinates + "\r\n";
      }
      left -= count;
    }
    if (pick(5) == 0) bytes += "A 4934\r\n";
  }
  return bytes;
}

// The drawing's entities as the library writes them for `bytes` with a fresh converter.
std::string library_drawing(const std::string& bytes) {
  Converter converter;
  MemoryLineSource source(bytes);
  StringLineSink sink;
  QuietObserver observer;
  converter.convert_whole(source, sink, observer);
  return sink.text();
}

class ConverterLibrary : public testing::PassTest {
 protected:
  // The same conversion through the dialogue's adapter: numbered files, console, traps.
  std::string file_layer_drawing(const std::string& bytes) {
    Converter converter;
    std::filesystem::remove("OUT.DXF");
    write_bytes("WORK.MBY", bytes);
    testing::run_job_passes(converter, "WORK.MBY", "OUT.DXF");
    return file_bytes("OUT.DXF");
  }
};

TEST_F(ConverterLibrary, TwoThreadsAtOnceEachGiveTheirSingleThreadedDrawing) {
  const std::string first = generated_file(1, 60000);
  const std::string second = generated_file(2, 60000);
  const std::string first_alone = library_drawing(first);
  const std::string second_alone = library_drawing(second);
  // If both drawings were equal, threads that mixed up their results would go unnoticed.
  ASSERT_NE(first_alone, second_alone);
  // The library's drawing is the dialogue's.
  EXPECT_EQ(first_alone, file_layer_drawing(first));

  for (int round = 0; round < 3; ++round) {
    std::string first_threaded;
    std::string second_threaded;
    std::thread a([&] { first_threaded = library_drawing(first); });
    std::thread b([&] { second_threaded = library_drawing(second); });
    a.join();
    b.join();
    EXPECT_EQ(first_threaded, first_alone);
    EXPECT_EQ(second_threaded, second_alone);
  }
}

TEST_F(ConverterLibrary, FailuresAreTheSystemsCodesInAnyThread) {
  struct Case {
    std::string bytes;
    int code;
  };
  // The codes come from different places: 62 from the first read of the extent pass, 5 from its
  // second line, and 6 only in the conversion pass, since the extent pass takes no numbers from
  // coordinate lines.
  const Case cases[] = {
      {"", 62},                                                                  // no first line
      {"M 493425\r\nL  1 5" + std::string(43, ' ') + "     1\r\n 9E99 2500\r\n", 6},  // overflow
      {"H 4934\r\n" + std::string(40000, 'x') + "\r\n", 5},                      // a line too long
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    int code = 0;
    // code_of has to catch inside the worker: an exception leaving a thread's function ends the
    // program. The code is read only after the join.
    std::thread worker([&] { code = code_of([&] { library_drawing(c.bytes); }); });
    worker.join();
    EXPECT_EQ(code, c.code);
  }
}

TEST_F(ConverterLibrary, StateCarriesFromOneConversionToTheNext) {
  // The second file has no mesh record: its vertices lie in the square the first left.
  Converter converter;
  QuietObserver observer;
  // Origin column 34 and row 49 match the mesh record "4934", and 100 is the scale of a single
  // primary square.
  const GridPlacement one_square{34.0f, 49.0f, 100.0f};
  StringLineSink sink;
  const std::string first_bytes = "M 493425\r\nL  1 5" + std::string(43, ' ') + "     0\r\n";
  MemoryLineSource first(first_bytes);
  converter.convert_records(first, sink, one_square, observer);
  EXPECT_EQ(converter.state().square_column, 5.0f);
  EXPECT_EQ(converter.state().square_row, 2.0f);
  // The slot holds x 2500 and y 10000. In the carried square, column 5 and row 2, that gives (5 +
  // 0.25) * 100 = 525 and (2 + 1) * 100 = 300; with the square back at 0 it would give 25 and 100.
  const std::string second_bytes = "L  1 5" + std::string(43, ' ') + "     1\r\n 250010000\r\n";
  MemoryLineSource second(second_bytes);
  sink.text().clear();
  converter.convert_records(second, sink, one_square, observer);
  EXPECT_EQ(sink.text(), testing::lines_text({"POLYLINE", "  8", "A", " 66", "     1", "  0", "VERTEX", "  8", "A",
                                              " 10", " 525", " 20", " 300", "  0", "SEQEND", "  8", "A", "  0"}));
  EXPECT_EQ(converter.state().vertex_count, 1.0f);
}

}  // namespace
}  // namespace plenta
