// Many map boundary files into one layer of one GDAL vector file, each feature naming
// the file it came from: a folder of squares becomes one coastline layer.
//
//   write_geo_merge(files.size(), 4, read_file, file_name, settings, "coast.gpkg", "coast");
//
// Up to `jobs` inputs are read at once, each on a thread of its own, while one writer (the
// calling thread) writes their features in input order, so the file is the same whatever
// the number of jobs. The features stream from the readers to the writer: each input
// reads only a bounded number of vertices ahead of the writer, so the memory a merge
// takes does not grow with its inputs' sizes. The output is written whole or not at all: the first input that
// fails (in input order) fails the merge, and nothing is left, unless the merge is told
// to leave failing inputs out (--skip-failures).
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <string>

#include "geo/geo_layer_writer.h"
#include "geo/geo_polyline.h"

namespace plenta {

// The input that failed the merge and what it raised (a RaisedError with the system's
// code, Cancelled, ...).
class MergeInputFailure : public std::exception {
 public:
  // The cause is kept, not thrown: whoever reports the failure rethrows it.
  MergeInputFailure(std::size_t index, std::exception_ptr cause)
      // NOLINTNEXTLINE(bugprone-throw-keyword-missing)
      : index_(index), cause_(std::move(cause)) {}
  std::size_t index() const { return index_; }
  const std::exception_ptr& cause() const { return cause_; }
  const char* what() const noexcept override { return "an input of the merge failed"; }

 private:
  std::size_t index_;
  std::exception_ptr cause_;
};

// An input that failed and is left out of the merge (--skip-failures), with what it
// raised; what this throws (a run stopped by a signal) ends the merge as a failure does.
using SkipInput = std::function<void(std::size_t index, const std::exception_ptr& cause)>;

// Hands every polyline of input `index` to `take`, in file order (read_geo_file).
using ReadGeoInput = std::function<void(std::size_t index, const std::function<void(GeoPolyline&&)>& take)>;

// The features written. MergeInputFailure for a failing input (a vertex of it that cannot
// be transformed too), GeoWriteError when GDAL cannot write; GeoSettingError as
// GeoLayerWriter gives it. With `skip`, an input that fails (its reading, or a vertex of
// it that cannot be transformed) is handed to it and leaves nothing in the merge, which
// goes on: each input is then held whole until it is known to convert. With
// settings.join_lines every input is held, and the lines are joined across them
// (line_join.h) once all are read. `keep_going` is called before
// each feature is written and before the file is completed: what it throws (the run
// stopped by a signal) abandons the merge, nothing left, as a failing input does.
std::size_t write_geo_merge(std::size_t inputs, unsigned jobs, const ReadGeoInput& read_input,
                            const std::function<std::string(std::size_t index)>& source_name,
                            const GeoLayerSettings& settings, const std::string& path,
                            const std::string& layer_name, const LayerProvenance* provenance = nullptr,
                            const std::function<void()>& keep_going = [] {}, const SkipInput* skip = nullptr);

}  // namespace plenta
