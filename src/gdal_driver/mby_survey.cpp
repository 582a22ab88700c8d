// The opening pass over a map boundary file.
#include "gdal_driver/mby_survey.h"

#include "converter/extent_measure.h"
#include "converter/pass_interfaces.h"
#include "geo/geo_records.h"

namespace plenta::gdal_driver {

namespace {

// The lines of the extent pass, counted so a failure can name its line.
struct CountedLines {
  VsiLines& lines;
  Text& first;  // the first line, kept
  std::int64_t read = 0;
  bool at_end() { return lines.at_end(); }
  void read_line(Text& line) {
    ++read;
    lines.read_line(line);
    if (read == 1) first = line;
  }
};

}  // namespace

MbySurvey survey_file(VsiLines& lines) {
  MbySurvey survey;
  QuietObserver observer;
  CountedLines counted{lines, survey.header};
  try {
    survey.placement = measure_extent(counted, observer);
    lines.rewind();
  } catch (const RaisedError& error) {
    throw MbyReadFailure{error.code(), counted.read};
  } catch (const vsi_lines::FileNotRewound& failure) {
    throw MbyReadFailure{0, counted.read, failure.what()};
  }
  GeoPolylineReader<VsiLines> reader(lines, survey.placement);
  try {
    GeoPolyline polyline;
    while (reader.next(observer, polyline)) {
      if (polyline.vertices.size() < 2) continue;
      ++survey.features;
      for (const GridPosition& vertex : polyline.vertices) survey.extent.Merge(vertex.longitude, vertex.latitude);
    }
  } catch (const RaisedError& error) {
    throw MbyReadFailure{error.code(), reader.line_number()};
  } catch (const vsi_lines::FileChanged& failure) {
    throw MbyReadFailure{0, reader.line_number() + 1, failure.what()};  // the line being read
  }
  survey.print = lines.blocks().print();
  return survey;
}

}  // namespace plenta::gdal_driver
