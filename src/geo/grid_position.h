// Where a vertex of the map boundary file lies on the earth: the JIS X 0410 grid squares
// read as latitude and longitude in degrees of the file's geodetic datum.
#pragma once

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

}  // namespace plenta
