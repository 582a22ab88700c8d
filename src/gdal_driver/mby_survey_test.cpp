#include "gdal_driver/mby_survey.h"

#include <cpl_vsi.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "gdal_driver/mby_failure.h"

namespace plenta::gdal_driver {
namespace {

// A line record of class `class_code` and vertex count `count` (columns 5-6, 50-55).
std::string line_record(const std::string& class_code, const std::string& count) {
  return "L  1" + class_code + std::string(43, ' ') + count;
}

// `bytes` as a file of GDAL's memory file system, surveyed.
class Surveyed {
 public:
  explicit Surveyed(std::string bytes) : bytes_(std::move(bytes)) {
    // GDAL reads the bytes where they are, for as long as the file lives.
    VSILFILE* file = VSIFileFromMemBuffer(kPath, reinterpret_cast<GByte*>(bytes_.data()),
                                          static_cast<vsi_l_offset>(bytes_.size()), FALSE);
    file_.reset(VSIFOpenL(kPath, "rb"));
    VSIFCloseL(file);
  }
  ~Surveyed() { VSIUnlink(kPath); }
  Surveyed(const Surveyed&) = delete;
  Surveyed& operator=(const Surveyed&) = delete;

  MbySurvey survey() {
    VsiLines lines(file_.get());
    return survey_file(lines);
  }

 private:
  static constexpr const char* kPath = "/vsimem/mby_survey_test.MBY";
  struct Close {
    void operator()(VSILFILE* file) const { VSIFCloseL(file); }
  };
  std::string bytes_;
  std::unique_ptr<VSILFILE, Close> file_;
};

TEST(MbySurvey, CountsThePolylinesOfTwoOrMoreVerticesAndTheirExtent) {
  // One of three vertices in 493425, one of a single vertex (no feature), one of class 9.
  Surveyed file("H 4934\r\nM 493425\r\n" + line_record(" 1", "     3") + "\r\n" +
                "    0    0 5000 500010000 8000\r\n" + line_record(" 2", "     1") + "\r\n 2500 2500\r\n" +
                line_record(" 9", "     2") + "\r\n 1000 1000 1000 1000\r\n");
  const MbySurvey survey = file.survey();
  EXPECT_EQ(survey.features, 1);
  // Square 493425: longitude 134 + 5/8 to 134 + 6/8, latitude (49 + 2/8)/1.5 up.
  EXPECT_EQ(survey.extent.MinX, 100.0 + 34.0 + 5.0 / 8.0);
  EXPECT_EQ(survey.extent.MaxX, 100.0 + 34.0 + (5.0 + 1.0) / 8.0);
  EXPECT_EQ(survey.extent.MinY, (49.0 + 2.0 / 8.0) / 1.5);
  EXPECT_EQ(survey.extent.MaxY, (49.0 + (2.0 + 0.8) / 8.0) / 1.5);
}

TEST(MbySurvey, AFailureNamesTheCodeAndTheLineBeingRead) {
  struct Case {
    const char* label;
    std::string bytes;
    int code;
    std::int64_t line;
  };
  const Case cases[] = {
      {"empty", "", 62, 1},
      {"only a 0x1A", "\x1A", 62, 1},
      {"a coordinate that overflows a single", "H 4934\r\nM 493425\r\n" + line_record(" 5", "     1") + "\r\n 9E99 2500\r\n", 6, 4},
      {"a vertex count that overflows", "H 4934\r\nM 493425\r\n" + line_record(" 5", "1E+99") + "\r\n", 6, 3},
      {"a line of 32,767 bytes, in the extent pass", "H 4934\r\n" + std::string(32767, 'x') + "\r\n", 5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Surveyed file(c.bytes);
    try {
      file.survey();
      ADD_FAILURE() << "no failure";
    } catch (const MbyReadFailure& failure) {
      EXPECT_EQ(failure.code, c.code);
      EXPECT_EQ(failure.line, c.line);
    }
  }
}

TEST(MbyFailure, TheConverterMessageAfterTheFileAndTheLine) {
  // The unit tests run without a Japanese locale: the batch command's English words.
  EXPECT_EQ(failure_text("maps/OVER.MBY", 4, 6), "maps/OVER.MBY: line 4: error 6: overflow");
  EXPECT_EQ(failure_text("EMPTY.MBY", 1, 62), "EMPTY.MBY: line 1: error 62: input past end of file");
}

}  // namespace
}  // namespace plenta::gdal_driver
