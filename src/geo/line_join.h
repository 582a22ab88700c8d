// Boundary lines joined where their ends meet: the pieces a map boundary file cuts at
// every secondary square's edge made one line again, as a GIS's line merge makes them.
//
//   std::vector<JoinPiece> pieces = ...;   // every polyline of two or more vertices
//   std::vector<JoinedLine> lines = join_lines(pieces);
//
// Two pieces of one class join where an end of one and an end of the other are the same
// grid point (GridPoint: the square and the position inside it, exact, never degrees
// rounded), and no other end is there: where three or more ends meet (a junction of
// boundaries) every line stops, and so does a line at an end that meets nothing. Pieces
// of different classes never join. A piece may be turned round to join; the vertex the
// two share is kept once. A chain whose last end comes back to its first is one closed
// line (a ring: an island's coast).
//
// The order is the pieces' own: the joined lines go out in the order of their first
// piece in the input, each running the way that piece runs. So the result depends on
// the pieces' order only (a merge gives them in input order whatever its jobs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "conventions/text/text.h"
#include "geo/geo_polyline.h"
#include "geo/grid_position.h"

namespace plenta {

// One polyline of the input and the data file it came from (its place in a merge's
// list; 0 for one file).
struct JoinPiece {
  GeoPolyline polyline;
  std::size_t source = 0;
};

// What a joined line was made of, one entry a piece, in the line's order.
struct JoinedPart {
  std::size_t source = 0;
  Text mesh_code;          // the piece's square; empty before the first mesh record
  std::int64_t line_number = 0;
  bool reversed = false;   // the piece runs the other way in the line
};

struct JoinedLine {
  Text class_code;
  std::vector<GridPosition> vertices;
  bool closed = false;     // its last vertex is its first: a ring
  std::vector<JoinedPart> parts;
};

// The lines `pieces` make joined; pieces of fewer than two vertices are left out (they
// make no line).
std::vector<JoinedLine> join_lines(const std::vector<JoinPiece>& pieces);

}  // namespace plenta
