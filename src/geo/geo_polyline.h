// GeoPolyline: one boundary line of a map boundary file with its vertices in degrees and
// the attributes a GIS layer keeps of its line record.
#pragma once

#include <cstdint>
#include <vector>

#include "conventions/text/text.h"
#include "geo/grid_position.h"

namespace plenta {

struct GeoPolyline {
  Text class_code;   // line_class of the line record: "1", "5", ...
  Text mesh_code;    // the mesh record in force: "493425"; empty before the first one
  float vertex_target = 0.0f;   // the line record's vertex count, as the pass stores it
  bool count_reached = false;   // false: the vertices read up to the next record
  std::int64_t line_number = 0;  // of the line record in the data file, from 1
  std::vector<GridPosition> vertices;
  // The first and the last vertex as exact grid points, where the polyline's ends meet
  // others (line_join.h); as the default GridPoint while it has no vertex.
  GridPoint first_point;
  GridPoint last_point;
};

}  // namespace plenta
