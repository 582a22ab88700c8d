// Where a vertex of the map boundary file lies on the earth: the JIS X 0410 grid squares
// read as latitude and longitude in degrees of the file's geodetic datum.
#pragma once

#include <cstdint>

namespace plenta {

// A place in degrees: x = longitude (east), y = latitude (north), the order GIS layers use.
struct GridPosition {
  double longitude = 0.0;
  double latitude = 0.0;
};

// A primary square pu spans latitude p/1.5 to (p+1)/1.5 and longitude 100+u to 101+u;
// its secondary square qv is one eighth of that each way (5' by 7.5'); x and y count
// ten-thousandths of the secondary square's side from its left and bottom edges:
//
//   longitude = 100 + u + (v + x/10000)/8,  latitude = (p + (q + y/10000)/8)/1.5
//
// in double precision, in that order of operations. The fields are the decoded numbers
// of the mesh record (p, u, q, v) and of the vertex slot (x, y):
//   grid_position(49, 34, 2, 5, 2500, 10000) -> longitude 134.65625, latitude 32.916666...
GridPosition grid_position(double p, double u, double q, double v, double x, double y);

// The same place as an exact point of the grid, for telling whether two vertices are one
// point without any rounding: the position counted in ten-thousandths of a secondary
// square's side from column 0 and row 0 of the grid, its whole part as integers and what
// remains of a slot value that is no whole number kept exactly beside it. The corner
// shared by two squares is one point whichever square names it: x 10000 in square v 5
// is x 0 in square v 6. Two vertices are one point exactly when their GridPoints are equal.
struct GridPoint {
  std::int64_t column_units = 0;  // (u * 8 + v) * 10000 + the whole part of x
  std::int64_t row_units = 0;     // (p * 8 + q) * 10000 + the whole part of y
  double column_fraction = 0.0;   // x less its whole part: 0 <= f < 1
  double row_fraction = 0.0;
  bool operator==(const GridPoint&) const = default;
  auto operator<=>(const GridPoint&) const = default;
};

// The grid point of the fields p, u, q, v of the square and x, y of the slot:
//   grid_point(49, 34, 2, 5, 10000, 0) == grid_point(49, 34, 2, 6, 0, 0)
// A field beyond what a 64-bit count holds (a slot "9E30", whose vertex the writer
// cannot place either) is kept as its nearest count; such points still compare exactly.
GridPoint grid_point(double p, double u, double q, double v, double x, double y);

}  // namespace plenta
