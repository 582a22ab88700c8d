// The whole drawing: the header template as copied, then the entity stream and the
// trailer, byte for byte.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "conventions/console/trap_state.h"
#include "conventions/console/traps.h"
#include "conventions/files/sequential_files.h"
#include "testing/fake_console_control.h"
#include "testing/job_passes.h"
#include "testing/pass_test_support.h"

namespace plenta {
namespace {

using testing::lines_text;

// A template that ends inside an open ENTITIES section with the "  0" that the first
// POLYLINE completes.
const std::string kTemplate = lines_text({"  0", "SECTION", "  2", "ENTITIES", "  0"});

const std::string kTrailer =
    lines_text({"SEQEND", "  8", "A", "  0", "ENDSEC", "  0", "EOF"});

class Drawing : public testing::PassTest {
 protected:
  // The job's order: both files open, the two passes, the trailer, every file closed.
  std::string drawing(const std::string& template_bytes, const std::vector<Text>& work) {
    Converter converter;
    write_bytes("OUT.DXF", template_bytes);
    write_lines("WORK.MBY", work);
    testing::run_job_passes(converter, "WORK.MBY", "OUT.DXF");
    return file_bytes("OUT.DXF");
  }
};

TEST_F(Drawing, TemplateThenStreamThenTrailer) {
  // The end-of-text mark after the template is replaced by the first byte written; the
  // polyline that reached its count is followed by the trailer's second SEQEND.
  const std::string polyline = lines_text({
      "POLYLINE", "  8", "A", " 66", "     1", "  0",
      "VERTEX", "  8", "A", " 10", " 525", " 20", " 300", "  0",
      "VERTEX", "  8", "A", " 10", " 600", " 20", " 200", "  0",
      "SEQEND", "  8", "A", "  0",
  });
  const std::vector<Text> work{"H 4934", "M 493425",
                               "L  1 5" + Text(43, ' ') + "     2", " 25001000010000    0"};
  EXPECT_EQ(drawing(kTemplate + "\x1A", work), kTemplate + polyline + kTrailer);
  EXPECT_EQ(drawing(kTemplate, work), kTemplate + polyline + kTrailer);
}

TEST_F(Drawing, WithoutLineRecordsOnlyTheTrailer) {
  EXPECT_EQ(drawing(kTemplate + "\x1A", {"H 4934", "N 4934", "M 493425", " 2500 2500"}),
            kTemplate + kTrailer);
}

// A terminal whose STOP key is pressed just before the n-th look at it from now on.
class StopAtPoll : public FakeConsoleControl {
 public:
  void press_at(int n) { left_ = n; }
  bool take_stop_presses() override { return --left_ == 0; }

 private:
  int left_ = 0;
};

struct StopTaken {};

TEST_F(Drawing, StopCanEndTheDrawingAfterAnyLine) {
  // The STOP key is taken before every line written, so a press can leave the drawing
  // ending after any of its lines but the last, inside an entity too; what was written
  // stays.
  const std::vector<Text> work{"H 4934", "M 493425", "L  1 1" + Text(43, ' ') + "     2",
                               " 2500 2500 5000 5000"};
  const std::string whole = drawing(kTemplate, work);
  std::set<std::size_t> lengths;
  for (int n = 1;; ++n) {
    StopAtPoll control;
    reset_traps(&control);
    arm_stop_trap([] { throw StopTaken{}; });
    enable_stop_trap();
    control.press_at(n);
    bool stopped = false;
    std::string bytes;
    try {
      bytes = drawing(kTemplate, work);
    } catch (const StopTaken&) {
      stopped = true;
      close_all();
      bytes = file_bytes("OUT.DXF");
    }
    reset_traps(nullptr);
    if (!stopped) break;
    ASSERT_EQ(bytes, whole.substr(0, bytes.size()));
    ASSERT_TRUE(bytes.ends_with("\r\n"));
    lengths.insert(bytes.size());
  }
  std::set<std::size_t> line_ends{kTemplate.size()};
  for (std::size_t at = whole.find("\r\n", kTemplate.size()); at + 2 < whole.size();
       at = whole.find("\r\n", at + 1)) {
    line_ends.insert(at + 2);
  }
  EXPECT_EQ(lengths, line_ends);
}

// A keyboard looked at every k-th polling point only: the steps between looks go in
// larger pieces (a whole vertex in one copy), yet a press taken at the n-th look ends
// the drawing exactly where one taken at the (k·n)-th polling point of a keyboard
// looked at every time ends it.
TEST_F(Drawing, StopAtALookEndsTheDrawingWhereThatPollingPointWould) {
  const std::vector<Text> work{"H 4934", "M 493425", "L  1 1" + Text(43, ' ') + "     9",
                               " 2500 2500 5000 5000 1000 1000 2000 2000 3000 3000 4000 4000 6000 6000",
                               " 7000 7000 8000 8000",
                               "L  2 9" + Text(43, ' ') + "     0", " 1234 5678"};
  // The bytes left when the press is taken at the n-th look; nullopt when it never is.
  auto stopped_at = [&](int look_every, int n) -> std::optional<std::string> {
    StopAtPoll control;
    control.look_every = look_every;
    reset_traps(&control);
    arm_stop_trap([] { throw StopTaken{}; });
    enable_stop_trap();
    control.press_at(n);
    std::optional<std::string> bytes;
    try {
      drawing(kTemplate, work);
    } catch (const StopTaken&) {
      close_all();
      bytes = file_bytes("OUT.DXF");
    }
    reset_traps(nullptr);
    return bytes;
  };
  for (const int k : {3, 7, 64}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(::testing::Message() << "look every " << k << ", press at look " << n);
      const std::optional<std::string> bytes = stopped_at(k, n);
      ASSERT_EQ(bytes, stopped_at(1, k * n));
      if (!bytes) break;
    }
  }
}

}  // namespace
}  // namespace plenta
