#include "geo/geo_layer_writer.h"

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "geo/boundary_feature.h"
#include "geo/geo_failure.h"
#include "geo/geo_merge.h"
#include "testing/raised_code.h"

namespace plenta {
namespace {

namespace fs = std::filesystem;

// Tests declare it before the writer, so it is destroyed last, after the writer has cleaned up its
// own temporary directory.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::random_device seed;
    // create_directory returns false when the name already exists, so another number is drawn and
    // no directory is shared with an earlier run; other errors throw.
    do {
      path_ = fs::temp_directory_path() / ("plenta-geo-" + std::to_string(seed()));
    } while (!fs::create_directory(path_));
  }
  ~ScratchDirectory() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  // Entries directly in the directory, names with a leading dot included, so a temporary directory
  // left behind shows up. The set makes comparisons independent of the order the file system lists
  // them in.
  std::set<std::string> names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) names.insert(entry.path().filename().string());
    return names;
  }

 private:
  fs::path path_;
};

GeoLayerSettings settings_for(const char* driver) {
  GeoLayerSettings settings;
  settings.format = find_vector_format(driver);
  return settings;
}

// Vertices run east from 134.5, 33.0 in steps of 0.001 degree: three vertices give 134.500,
// 134.501 and 134.502. Counts of 0 and 1 are allowed, to try what the writer refuses.
GeoPolyline polyline(std::int64_t line_number, std::size_t vertices) {
  GeoPolyline line;
  line.class_code = "5";
  line.mesh_code = "493425";
  line.vertex_target = static_cast<float>(vertices);
  line.count_reached = true;
  line.line_number = line_number;
  for (std::size_t i = 0; i < vertices; ++i) line.vertices.push_back({134.5 + 0.001 * static_cast<double>(i), 33.0});
  return line;
}

// The line numbers and sources of the features of the file's first layer, in order.
std::vector<std::pair<std::int64_t, std::string>> read_back(const fs::path& path) {
  GDALDatasetUniquePtr dataset(GDALDataset::Open(path.string().c_str(), GDAL_OF_VECTOR));
  EXPECT_NE(dataset, nullptr);
  std::vector<std::pair<std::int64_t, std::string>> features;
  // EXPECT_NE records the failure but lets the function go on, so a null dataset has to be turned
  // away here.
  if (!dataset) return features;
  OGRLayer* layer = dataset->GetLayer(0);
  for (const auto& feature : *layer) {
    // The index is -1 in a layer written without a source field; its features then read back with
    // an empty source.
    const int source = feature->GetFieldIndex(kSourceField);
    features.emplace_back(feature->GetFieldAsInteger64(kLineField),
                          source >= 0 ? feature->GetFieldAsString(source) : "");
  }
  return features;
}

TEST(VectorFormat, ExtensionsFromTheDriversMetadata) {
  struct Case {
    const char* name;
    const char* driver;
    const char* extension;
  };
  const Case cases[] = {
      {"GPKG", "GPKG", "gpkg"},          {"gpkg", "GPKG", "gpkg"},
      {"GeoJSON", "GeoJSON", "geojson"},  // "json geojson": the one bearing its name
      {"ESRI Shapefile", "ESRI Shapefile", "shp"},
      {"FlatGeobuf", "FlatGeobuf", "fgb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VectorFormat format = find_vector_format(c.name);
    EXPECT_EQ(format.driver, c.driver);
    EXPECT_EQ(format.extension, c.extension);
  }
  EXPECT_TRUE(find_vector_format("GeoJSON").wgs84_only);
  EXPECT_EQ(find_vector_format("shapefile").driver, "ESRI Shapefile");
  EXPECT_THROW(find_vector_format("PDF"), GeoSettingError);  // it would lose vertices
  EXPECT_THROW(find_vector_format("NOSUCH"), GeoSettingError);
  EXPECT_THROW(find_vector_format("PostgreSQL"), GeoSettingError);  // no file of its own
}

TEST(GeoLayerWriter, ShapefilesAppearWithTheirSidecarsOnlyWhenCommitted) {
  ScratchDirectory scratch;
  const std::string path = (scratch.path() / "4934.shp").string();
  {
    GeoLayerWriter writer(settings_for("ESRI Shapefile"), path, "4934", false);
    EXPECT_TRUE(writer.add(polyline(4, 3)));
    EXPECT_FALSE(writer.add(polyline(9, 1)));  // a single vertex is no line
    EXPECT_FALSE(writer.add(polyline(12, 0)));
    // While it is written, only the temporary directory is there, under a short name
    // that carries none of the output's.
    ASSERT_EQ(scratch.names().size(), 1u);
    EXPECT_EQ(scratch.names().begin()->rfind(".pc-", 0), 0u);
    EXPECT_EQ(scratch.names().begin()->size(), 16u);
    writer.commit();
  }
  EXPECT_EQ(scratch.names(), (std::set<std::string>{"4934.cpg", "4934.dbf", "4934.prj", "4934.qml", "4934.shp", "4934.shx"}));
  EXPECT_EQ(read_back(path), (std::vector<std::pair<std::int64_t, std::string>>{{4, ""}}));
}

TEST(GeoLayerWriter, AWriterGivenUpLeavesNothing) {
  ScratchDirectory scratch;
  {
    GeoLayerWriter writer(settings_for("GPKG"), (scratch.path() / "4934.gpkg").string(), "4934", false);
    writer.add(polyline(4, 3));
  }
  EXPECT_TRUE(scratch.names().empty());
}

TEST(GeoLayerWriter, ClassCodesInShiftJisBecomeUtf8) {
  ScratchDirectory scratch;
  const fs::path path = scratch.path() / "k.gpkg";
  // The class code's bytes and the text the layer keeps: never a byte that is no UTF-8.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\x82\xA0", "\xE3\x81\x82"},  // a hiragana A
      {"\x82", "\xEF\xBF\xBD"},       // a lead byte alone: no character
      {"\x80", "\xEF\xBF\xBD"},       // the first byte beyond ASCII, no Shift_JIS character
      {"1\x80", "1\xEF\xBF\xBD"},
      {"\x7F", "\x7F"},               // the last byte of ASCII stays as it is
  };
  {
    GeoLayerWriter writer(settings_for("GPKG"), path.string(), "k", false);
    std::int64_t line = 1;
    for (const auto& [bytes, text] : cases) {
      GeoPolyline classed = polyline(line++, 2);
      classed.class_code = Text(bytes);
      writer.add(classed);
    }
    writer.commit();
  }
  GDALDatasetUniquePtr dataset(GDALDataset::Open(path.string().c_str(), GDAL_OF_VECTOR));
  ASSERT_NE(dataset, nullptr);
  std::vector<std::string> classes;
  for (const auto& feature : *dataset->GetLayer(0)) classes.emplace_back(feature->GetFieldAsString(kClassField));
  std::vector<std::string> expected;
  expected.reserve(cases.size());
  for (const auto& [bytes, text] : cases) expected.push_back(text);
  EXPECT_EQ(classes, expected);
}

TEST(GeoLayerWriter, AMissingDirectoryRaisesAsForADrawing) {
  ScratchDirectory scratch;
  // Only the constructor runs inside the lambda, so the code is raised before any polyline is
  // added.
  EXPECT_EQ(code_of([&] {
              GeoLayerWriter writer(settings_for("GPKG"), (scratch.path() / "no" / "4934.gpkg").string(), "x", false);
            }),
            76);
}

TEST(GeoLayerSettings, TargetSystemsChecked) {
  GeoLayerSettings settings = settings_for("GPKG");
  settings.target_srs = "EPSG:6677";
  EXPECT_NE(check_geo_settings(settings).find("Japan Plane Rectangular CS IX"), std::string::npos);
  settings.target_srs = "not a system";
  EXPECT_THROW(check_geo_settings(settings), GeoSettingError);
  GeoLayerSettings geojson = settings_for("GeoJSON");
  // With no target given, a GeoJSON layer is in WGS 84, although the source datum is another
  // system.
  EXPECT_NE(check_geo_settings(geojson).find("WGS 84"), std::string::npos);
  geojson.target_srs = "EPSG:4326";
  EXPECT_NO_THROW(check_geo_settings(geojson));
  // A valid system, so it is the format that refuses it, unlike the unreadable text above.
  geojson.target_srs = "EPSG:3857";
  EXPECT_THROW(check_geo_settings(geojson), GeoSettingError);
}

// Input i has i + 1 polylines numbered i * 100 + k; inputs listed in `failing` raise
// the code 60 + i instead.
ReadGeoInput inputs_reading(const std::set<std::size_t>& failing) {
  return [failing](std::size_t index, const std::function<void(GeoPolyline&&)>& take) {
    if (failing.count(index)) raise_error(static_cast<int>(60 + index));
    for (std::size_t k = 0; k <= index; ++k) take(polyline(static_cast<std::int64_t>(index * 100 + k), 2));
  };
}

std::string source_of(std::size_t index) {
  std::string name = "F";
  name += std::to_string(index);
  name += ".MBY";
  return name;
}

TEST(GeoMerge, FeaturesInInputOrderWhateverTheJobs) {
  std::vector<std::pair<std::int64_t, std::string>> expected;
  for (std::size_t i = 0; i < 12; ++i) {
    for (std::size_t k = 0; k <= i; ++k) expected.emplace_back(i * 100 + k, source_of(i));
  }
  // One job reads on the calling thread, three share a window of six inputs, and sixteen are cut
  // to twelve readers, one per input.
  for (unsigned jobs : {1u, 3u, 16u}) {
    SCOPED_TRACE(jobs);
    ScratchDirectory scratch;
    const fs::path path = scratch.path() / "coast.gpkg";
    const std::size_t written = write_geo_merge(
        12, jobs, inputs_reading({}), source_of,
        settings_for("GPKG"), path.string(), "coast");
    EXPECT_EQ(written, expected.size());
    EXPECT_EQ(read_back(path), expected);
    EXPECT_EQ(scratch.names(), (std::set<std::string>{"coast.gpkg"}));
  }
}

TEST(GeoMerge, TheFirstFailingInputFailsTheMergeAndNothingIsLeft) {
  // With four jobs the window is eight inputs, so input 5 may fail before input 2 does; results
  // are collected in index order, so 2 is still the one reported.
  for (unsigned jobs : {1u, 4u}) {
    SCOPED_TRACE(jobs);
    ScratchDirectory scratch;
    try {
      write_geo_merge(8, jobs, inputs_reading({5, 2}), [](std::size_t) { return std::string("F"); },
                      settings_for("GPKG"), (scratch.path() / "coast.gpkg").string(), "coast");
      ADD_FAILURE() << "the merge completed";
    } catch (const MergeInputFailure& failure) {
      EXPECT_EQ(failure.index(), 2u);
      // The cause is the exception the reader caught, rethrown here to get its code: 60 + 2.
      EXPECT_EQ(code_of([&] { std::rethrow_exception(failure.cause()); }), 62);
    }
    // Inputs 0 and 1 had already been added; the writer was destroyed uncommitted as the exception
    // left the merge.
    EXPECT_TRUE(scratch.names().empty());
  }
}

// A signal is seen before each feature (keep_going throws once it has come): in the merge
// of one large input the writer stops at the next feature, not at the end of the input.
TEST(GeoMerge, StopsBeforeTheNextFeatureOnceTold) {
  struct Stopped {};
  for (unsigned jobs : {1u, 4u}) {
    SCOPED_TRACE(jobs);
    ScratchDirectory scratch;
    std::size_t asked = 0;
    const ReadGeoInput one_large = [](std::size_t, const std::function<void(GeoPolyline&&)>& take) {
      for (std::int64_t k = 0; k < 500; ++k) take(polyline(k, 2));
    };
    EXPECT_THROW(write_geo_merge(1, jobs, one_large, source_of, settings_for("GPKG"),
                                 (scratch.path() / "coast.gpkg").string(), "coast", nullptr,
                                 [&] {
                                   if (++asked == 3) throw Stopped{};
                                 }),
                 Stopped);
    EXPECT_EQ(asked, 3u);  // two features written, the third never
    EXPECT_TRUE(scratch.names().empty());
  }
}

// The features stream from the readers to the writer: an input is never read far ahead of
// what is written (at most 65536 vertices an input, at least a polyline), whatever its size.
TEST(GeoMerge, InputsAreReadOnlyALittleAheadOfTheWriter) {
  constexpr std::int64_t kPolylines = 5000;
  constexpr std::size_t kVertices = 64;  // 1024 polylines make the 65536 vertices ahead
  for (unsigned jobs : {1u, 2u}) {
    SCOPED_TRACE(jobs);
    ScratchDirectory scratch;
    std::atomic<std::int64_t> read{0};
    std::int64_t written = 0;
    std::int64_t most_ahead = 0;
    const ReadGeoInput large = [&](std::size_t, const std::function<void(GeoPolyline&&)>& take) {
      for (std::int64_t k = 0; k < kPolylines; ++k) {
        read.fetch_add(1);
        take(polyline(k, kVertices));
      }
    };
    write_geo_merge(2, jobs, large, source_of, settings_for("GPKG"), (scratch.path() / "coast.gpkg").string(),
                    "coast", nullptr, [&] { most_ahead = std::max(most_ahead, read.load() - written++); });
    // And once before the file is completed, once before it is put in place.
    EXPECT_EQ(written, 2 * kPolylines + 2);
    // Each input: 1024 waiting and one more read; and the one being written.
    EXPECT_LE(most_ahead, 2 * (1024 + 1) + 1);
  }
}

}  // namespace
}  // namespace plenta
