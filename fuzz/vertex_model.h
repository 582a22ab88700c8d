// The entities the two passes make of a file's lines, worked out from the rules of the
// extent pass and the conversion pass alone, sharing no code with them: the oracle of the
// coordinate values the passes target writes. The numbers are read by the reference
// reading of parse_number and laid out by the reference format_single.
//
//   extent: the first line's columns 3-4 and 5-6 seed the rows and columns, every mesh
//     record's widen them; range = the larger side - 1 squares; scale = 800 / (range x 8 + 8)
//     in single precision, each step rounded;
//   mesh record: square column = (u - column min) x 8 + v, square row likewise, in double,
//     stored as single;
//   a vertex: X = x x scale / 10000 + square column x scale (the last product in single),
//     the sum in double, stored as single; Y likewise with the row.
#pragma once

#include <string>
#include <vector>

#include "conventions/text/text.h"

namespace plenta::fuzzing {

struct ModelEntity {
  char kind;      // 'P' a polyline header, 'V' a vertex, 'S' its end
  std::string x;  // a vertex's coordinate texts
  std::string y;
  friend bool operator==(const ModelEntity&, const ModelEntity&) = default;
};

struct ModelDrawing {
  std::vector<ModelEntity> entities;  // those made before any failure
  int failure = 0;                    // the code of the field that fails, else 0
};

// The lines must not be empty (an empty file fails before the passes).
ModelDrawing model_drawing(const std::vector<Text>& lines);

}  // namespace plenta::fuzzing
