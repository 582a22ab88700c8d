// One map boundary file into geographic polylines, and into one GDAL vector file: the
// extent pass for the grid origin, then the record reading of geo_records.h.
//
//   InputLines lines(...);                   // any line source with rewind()
//   QuietObserver observer;                  // any PassObserver
//   write_geo_file(lines, observer, settings, "out/4934.gpkg", "4934");
//
// A failure leaves no output: the system's code (RaisedError) of a field or a read, as
// the dialogue would raise it; GeoWriteError when GDAL cannot write.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "converter/extent_measure.h"
#include "converter/pass_interfaces.h"
#include "geo/geo_layer_writer.h"
#include "geo/geo_records.h"
#include "geo/line_join.h"

namespace plenta {

// Every polyline of `source` (read from its first line; rewound once) handed to `take`
// in file order. The extent pass runs first, as in the dialogue: it finds the grid
// origin that a line record before any mesh record lies in, and its failures (62 for an
// empty file) come first.
template <LineSource Source, PassObserver Observer, typename Take>
void read_geo_file(Source& source, Observer& observer, Take&& take) {
  const GridPlacement placement = measure_extent(source, observer);
  source.rewind();
  read_geo_polylines(source, placement, observer, std::forward<Take>(take));
}

// The extent of the vertices of `source` (read from its first line; rewound after), in
// the datum's degrees: the area the datum shift is chosen for. None for a file without
// a polyline of two or more vertices.
template <LineSource Source, PassObserver Observer>
std::optional<GeoArea> data_area(Source& source, Observer& observer) {
  std::optional<GeoArea> area;
  read_geo_file(source, observer, [&](GeoPolyline&& polyline) {
    if (polyline.vertices.size() < 2) return;
    for (const auto& vertex : polyline.vertices) {
      if (!area) area = GeoArea{vertex.longitude, vertex.latitude, vertex.longitude, vertex.latitude};
      area->extend(vertex.longitude, vertex.latitude);
    }
  });
  source.rewind();
  return area;
}

// One layer `layer_name` in the file `path`, one LineString per polyline of two or more
// vertices (per joined line with settings.join_lines, the file's pieces held until all
// are read), with the layer's provenance where given; the number of features written.
// Where the output shifts the datum, the file is read once more before: its operations
// are chosen for its own area.
// What `keep_going` throws before the file is put in place abandons it (GeoLayerWriter's
// commit).
template <LineSource Source, PassObserver Observer>
std::size_t write_geo_file(Source& source, Observer& observer, const GeoLayerSettings& settings,
                           const std::string& path, const std::string& layer_name,
                           const LayerProvenance* provenance = nullptr,
                           const std::function<void()>& keep_going = [] {}) {
  const std::optional<GeoArea> area =
      settings.shift && settings.shift->shifts_datum() ? data_area(source, observer) : std::nullopt;
  GeoLayerWriter writer(settings, path, layer_name, false, provenance, area);
  std::size_t features = 0;
  if (settings.join_lines) {
    // Every piece is held: a line's last piece may be the file's last.
    std::vector<JoinPiece> pieces;
    read_geo_file(source, observer, [&](GeoPolyline&& polyline) {
      if (polyline.vertices.size() >= 2) pieces.push_back({std::move(polyline), 0});
    });
    for (const JoinedLine& line : join_lines(pieces)) {
      keep_going();
      if (writer.add(line)) ++features;
    }
  } else {
    read_geo_file(source, observer, [&](GeoPolyline&& polyline) {
      if (writer.add(polyline)) ++features;
    });
  }
  writer.commit(keep_going);
  return features;
}

}  // namespace plenta
