#include "dialogue/conversion_pass.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conventions/console/console.h"
#include "conventions/files/file_table.h"
#include "conventions/files/sequential_files.h"
#include "conventions/numeric/formulas.h"
#include "platform/file_system.h"
#include "testing/mby_lines.h"
#include "testing/pass_test_support.h"
#include "testing/raised_code.h"
#include "testing/test_fixtures.h"
#include "testing/virtual_screen.h"

namespace plenta {
namespace {

using testing::lines_text;
using testing::coordinates;
using testing::line_record;
using Lines = std::vector<Text>;

// One primary square, 4934: origin column 34, row 49, scale 100.
constexpr GridPlacement kOneSquare{34.0f, 49.0f, 100.0f};

// The groups the pass is expected to write.
Lines header(const Lines& style = {}) {
  Lines lines{"POLYLINE", "  8", "A"};
  lines.insert(lines.end(), style.begin(), style.end());
  lines.insert(lines.end(), {" 66", "     1", "  0"});
  return lines;
}
Lines vertex(const Text& x, const Text& y) {
  return {"VERTEX", "  8", "A", " 10", x, " 20", y, "  0"};
}
Lines seqend() { return {"SEQEND", "  8", "A", "  0"}; }

Lines joined(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}
Lines repeated(const Lines& part, int times) {
  Lines all;
  for (int i = 0; i < times; ++i) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class ConversionPass : public testing::PassTest {
 protected:
  void SetUp() override {
    PassTest::SetUp();
    converter_ = Converter{};
  }

  // The pass over `lines`, with the drawing file's bytes afterwards.
  std::string convert(const Lines& lines, const GridPlacement& placement = kOneSquare) {
    std::filesystem::remove("OUT.DXF");
    write_lines("WORK.MBY", lines);
    open_input("WORK.MBY", 1);
    open_append("OUT.DXF", 2);
    convert_records(converter_, 1, 2, placement);
    close_all();
    return file_bytes("OUT.DXF");
  }

  // The pass over `lines` when it fails: the code, and the drawing as it was left.
  int convert_failing(const Lines& lines, std::string& drawing) {
    std::filesystem::remove("OUT.DXF");
    write_lines("WORK.MBY", lines);
    open_input("WORK.MBY", 1);
    open_append("OUT.DXF", 2);
    const int code = code_of([this] { convert_records(converter_, 1, 2, kOneSquare); });
    close_all();
    drawing = file_bytes("OUT.DXF");
    return code;
  }

  // One converter for every pass of a test, as the dialogue keeps one for the run.
  Converter converter_;
};

TEST_F(ConversionPass, WorkedExample) {
  // Square (5, 2) of 4934; x 2500, y 10000: 2500 x 100 / 10000 + 5 x 100 = 525 and
  // 10000 x 100 / 10000 + 2 x 100 = 300.
  EXPECT_EQ(convert({"H 4934", "M 493425", line_record(" 5", "     1"), " 250010000"}),
            lines_text(joined({header(), vertex(" 525", " 300"), seqend()})));
  EXPECT_EQ(converter_.state().square_column, 5.0f);
  EXPECT_EQ(converter_.state().square_row, 2.0f);
}

TEST_F(ConversionPass, NineVerticesOverTwoLines) {
  // Vertices 8 and 9 come from the second line; its slots 3-7 are not read, so the
  // "9E99" there raises nothing.
  const Text second = coordinates({{7000, 700}, {8000, 800}}) + " 9E99 9E99 9E99 9E99";
  EXPECT_EQ(convert({"M 493425", line_record(" 1", "     9"),
                     coordinates({{0, 0}, {1000, 100}, {2000, 200}, {3000, 300},
                                  {4000, 400}, {5000, 500}, {6000, 600}}),
                     second}),
            lines_text(joined({header({"  6", "DIVIDE", " 62", "     1"}),
                               vertex(" 500", " 200"), vertex(" 510", " 201"),
                               vertex(" 520", " 202"), vertex(" 530", " 203"),
                               vertex(" 540", " 204"), vertex(" 550", " 205"),
                               vertex(" 560", " 206"), vertex(" 570", " 207"),
                               vertex(" 580", " 208"), seqend()})));
}

TEST_F(ConversionPass, CountNeverReachedWritesNoSeqend) {
  // Count 0, and a line record too short to hold a count: seven vertices a line, the
  // slots past a short line's end at the square's lower-left corner.
  const Text full = coordinates({{100, 100}, {100, 100}, {100, 100}, {100, 100},
                                 {100, 100}, {100, 100}, {100, 100}});
  EXPECT_EQ(convert({"M 493425", line_record(" 2", "     0"), full, full, "L  1 2",
                     coordinates({{100, 100}, {100, 100}, {100, 100}})}),
            lines_text(joined({header({"  6", "DOT", " 62", "     6"}),
                               repeated(vertex(" 501", " 201"), 14),
                               header({"  6", "DOT", " 62", "     6"}),
                               repeated(vertex(" 501", " 201"), 3),
                               repeated(vertex(" 500", " 200"), 4)})));
  EXPECT_EQ(converter_.state().vertex_count, 7.0f);
}

TEST_F(ConversionPass, LinesBeyondTheCountGiveVerticesWithoutSeqend) {
  // The flag stays 1 after SEQEND: the next coordinate line adds seven more vertices;
  // only the N record stops them.
  const Text full = coordinates({{100, 100}, {200, 200}, {300, 300}, {400, 400},
                                 {500, 500}, {600, 600}, {700, 700}});
  EXPECT_EQ(convert({"M 493400", line_record(" 5", "     2"), full, full, "N 4934", full}),
            lines_text(joined({header(), vertex(" 1", " 1"), vertex(" 2", " 2"), seqend(),
                               vertex(" 1", " 1"), vertex(" 2", " 2"), vertex(" 3", " 3"),
                               vertex(" 4", " 4"), vertex(" 5", " 5"), vertex(" 6", " 6"),
                               vertex(" 7", " 7")})));
}

TEST_F(ConversionPass, ClassNineWritesNothing) {
  // " 9" and "9 " in columns 5-6, and a line that ends with its "9" in column 5.
  for (const Text& record : {line_record(" 9", "     2"), line_record("9 ", "     2"),
                            Text("L  19")}) {
    SCOPED_TRACE(record);
    EXPECT_EQ(convert({"M 493425", record, " 2500 2500 2500 2500", " 2500 2500"}), "");
  }
  // Its coordinate lines stay skipped; the next line record takes lines again.
  EXPECT_EQ(convert({"M 493425", line_record(" 9", "     1"), " 2500 2500",
                     line_record(" 3", "     1"), " 5000 5000"}),
            lines_text(joined({header({"  6", "DASHDOT", " 62", "     5"}),
                               vertex(" 550", " 250"), seqend()})));
}

TEST_F(ConversionPass, CoordinateLinesOutsideAPolylineAreIgnored) {
  // Before the first line record, and after every H, M, N or A record, in either case.
  EXPECT_EQ(convert({" 2500 2500", "H 4934", " 2500 2500", "M 493425", " 2500 2500",
                     line_record(" 4", "     1"), " 2500 2500", "A 4934", " 2500 2500",
                     line_record(" 4", "     1"), " 2500 2500", "a", "x 2500", "n", "  1",
                     "h", "", "m 493425", "10000"}),
            lines_text(joined({header({"  6", "BORDER", " 62", "     7"}),
                               vertex(" 525", " 225"), seqend(),
                               header({"  6", "BORDER", " 62", "     7"}),
                               vertex(" 525", " 225"), seqend()})));
}

TEST_F(ConversionPass, EmptyLineGivesSevenCornerVertices) {
  // Seven vertices at the square's lower-left corner, unless the count is reached first.
  EXPECT_EQ(convert({"M 493425", line_record(" 5", "     9"), "", " 1000 1000 2000 2000",
                     line_record(" 5", "     3"), ""}),
            lines_text(joined({header(), repeated(vertex(" 500", " 200"), 7),
                               vertex(" 510", " 210"), vertex(" 520", " 220"), seqend(),
                               header(), repeated(vertex(" 500", " 200"), 3), seqend()})));
}

TEST_F(ConversionPass, LowerCaseRecordKinds) {
  // "m 493526": square column (35 - 34) x 8 + 6 = 14, row 2.
  EXPECT_EQ(convert({"h 4934", "m 493526", "l  1 2" + Text(43, ' ') + "     1", " 5000 5000"}),
            lines_text(joined({header({"  6", "DOT", " 62", "     6"}),
                               vertex(" 1450", " 250"), seqend()})));
}

TEST_F(ConversionPass, SquareAndCountsOutliveThePass) {
  // A second pass starts in the square the first one left: no mesh record before its
  // line record.
  EXPECT_EQ(convert({"M 493425", line_record(" 5", "     0"), " 2500 2500"}),
            lines_text(joined({header(), vertex(" 525", " 225"),
                               repeated(vertex(" 500", " 200"), 6)})));
  EXPECT_EQ(converter_.state().vertex_count, 7.0f);
  EXPECT_EQ(convert({line_record(" 5", "     1"), " 250010000"}),
            lines_text(joined({header(), vertex(" 525", " 300"), seqend()})));
  EXPECT_EQ(converter_.state().vertex_target, 1.0f);
}

TEST_F(ConversionPass, CoordinatesTakeTheSystemsRoundings) {
  // Range 2 (three primary squares): the five roundings of the vertex formula show in
  // the seventh digit.
  const GridPlacement placement{34.0f, 49.0f, scale_for_range(2.0f)};
  EXPECT_EQ(convert({"M 493403", line_record(" 5", "     2"), " 1869  21042812    0",
                     "M 493400", line_record(" 5", "     1"), "  210  210"},
                    placement),
            lines_text(joined({header(), vertex(" 106.23", " .7"), vertex(" 242.7067", " 0"),
                               seqend(), header(), vertex(" .7", " .7"), seqend()})));
}

// A mark at loop turns 49, 99, ...; this pass counts every line and ends no line.
TEST_F(ConversionPass, ProgressMarkEvery50Lines) {
  struct Case {
    std::size_t lines;
    std::string console;
  };
  const Case cases[] = {{48, ""}, {49, "o"}, {98, "o"}, {99, "oo"}, {149, "ooo"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    fresh_console();
    convert(Lines(c.lines, "N 4934"));
    EXPECT_EQ(console_output(), c.console);
  }
}

TEST_F(ConversionPass, OverflowingFieldRaises6AndKeepsWhatWasWritten) {
  std::string drawing;
  // A vertex field used for a vertex: its coordinate overflows a single when stored.
  EXPECT_EQ(convert_failing({"M 493425", line_record(" 5", "     3"), " 2500 2500 9E99 2500"},
                            drawing),
            6);
  EXPECT_EQ(drawing, lines_text(joined({header(), vertex(" 525", " 225")})));

  // A vertex count that overflows when stored: the target keeps the value it had.
  EXPECT_EQ(convert_failing({"M 493425", line_record(" 5", "     1"), " 2500 2500",
                             line_record(" 5", " 1E+99"), " 2500 2500"},
                            drawing),
            6);
  EXPECT_EQ(drawing, lines_text(joined({header(), vertex(" 525", " 225"), seqend()})));
  EXPECT_EQ(converter_.state().vertex_target, 1.0f);
}


// Each progress mark reaches the console as the pass makes it, on the program's one thread,
// whatever the drawing's blocks are doing: a long run of mesh records after a short
// polyline makes no block at all, and its marks must still come one by one. Each mark is
// seen before the real file services have read the work file further than one read-ahead
// past the line it counts.
TEST_F(ConversionPass, EachMarkReachesTheConsoleAsItIsMadeOnOneThread) {
  Lines lines{"M 493425", line_record(" 1", "    14"),
              coordinates({{0, 0}, {1000, 100}, {2000, 200}, {3000, 300}, {4000, 400}, {5000, 500}, {6000, 600}}),
              coordinates({{7000, 700}, {8000, 800}, {9000, 900}, {100, 100}, {200, 200}, {300, 300}, {400, 400}})};
  lines.resize(20'000, "M 493425");
  write_lines("WORK.MBY", lines);
  // The console notes, for each mark, where the work file's reading stands and how many
  // threads the process has.
  struct MarkWatch : VirtualScreen {
    void write_redirected(std::string_view bytes) override {
      VirtualScreen::write_redirected(bytes);
      for (const char byte : bytes) {
        if (byte != 'o') continue;
        offsets.push_back(platform::kernel_offset(file_table().find(1)->handle));
        threads.push_back(platform::process_threads());
      }
    }
    std::vector<std::int64_t> offsets;
    std::vector<int> threads;
  } watch;
  watch.redirect_output();
  attach_console(watch);
  const int threads_before = platform::process_threads();
  open_input("WORK.MBY", 1);
  open_append("OUT.DXF", 2);
  convert_records(converter_, 1, 2, kOneSquare);
  close_all();
  fresh_console();
  ASSERT_EQ(watch.offsets.size(), lines.size() / 50);
  EXPECT_EQ(watch.threads, std::vector<int>(watch.offsets.size(), threads_before));
  std::int64_t bytes_before = 0;  // of the lines read before the mark
  std::size_t line = 0;
  for (std::size_t mark = 0; mark < watch.offsets.size(); ++mark) {
    // Mark k comes after 50k - 1 lines, before the next is read.
    for (; line < 50 * (mark + 1) - 1; ++line) bytes_before += static_cast<std::int64_t>(lines[line].size() + 2);
    SCOPED_TRACE(::testing::Message() << "mark " << mark + 1);
    EXPECT_LE(watch.offsets[mark], bytes_before + 1024 + static_cast<std::int64_t>(platform::kReadAheadBytes));
  }
}

}  // namespace
}  // namespace plenta
