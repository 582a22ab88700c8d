// The batch command's output formats: what a format is given and what it must do, so
// that formats other than DXF can be plugged in beside it.
//
//   FormatOptions options;  options.template_file = "my/DXFHEAD.TXT";
//   std::unique_ptr<OutputFormat> format = make_output_format("DXF", options);
//   format->output_extension(true);                               // ".dxf"
//   format->convert_to_file(input_lines, "4934.MBY", "out/4934.dxf");  // from any thread
//
// A format is made once, on the main thread, and then used by every worker thread at
// once: convert_to_file must not change the format object. It reads the input through
// InputLines (the file layer's line rules, rewound with rewind()) and puts its output in
// place whole; a failure raises the system's numbered code (raise_error), which the
// command reports for that file while the others go on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "batch/file_lines.h"
#include "batch/format_options.h"
#include "batch/usage_error.h"

namespace plenta::batch {

// The options a format may use (batch/format_options.h); a format refuses (UsageError)
// what it cannot take.

// An input left out of a merge, with what it raised (its place in the list).
using SkippedInput = std::function<void(std::size_t index, const std::exception_ptr& cause)>;

class OutputFormat {
 public:
  virtual ~OutputFormat() = default;

  // The extension that replaces the input's: ".DXF", or ".dxf" for an input whose
  // extension is in lower case.
  virtual std::string output_extension(bool lower_case) const = 0;

  // What the run should say once before it starts (standard error, unless -q), or "":
  // what a geographic format's texts cut; one line each, with
  // "\n" between them.
  virtual std::string note() const { return {}; }

  // What the run should say once its outputs are written (standard error, unless -q), or
  // "": the vertices of a geographic format's datum shift by operation.
  virtual std::string closing_note() const { return {}; }

  // The descriptors one file's conversion holds at once: the run converts no more files
  // at once than the process has descriptors for. A format takes at least its input
  // and its output.
  virtual unsigned descriptors_per_file() const { return 2; }

  // Converts one input file, from its first byte to its last, into the output at its
  // final path `output_path`, put in place whole or not at all: staged beside it and
  // swapped in by host/output_placement.h, the drawing and every GIS format alike.
  // Raises the system's code for the input (or for the disk, as the file layer would),
  // OutputFailure for what a format's library refuses. `input_path` names the input as
  // given, for what the output says of its source.
  virtual void convert_to_file(InputLines& input, const std::string& input_path,
                               const std::string& output_path) const = 0;

  // --merge FILE: every input into the one output `output_path`, whole or not at all;
  // MergedInputFailed names the input that failed it, OutputFailure the library's refusal.
  // With `skip` (--skip-failures), an input that fails is handed to it with what it
  // raised and left out, and the merge goes on; what `skip` throws ends the merge.
  virtual bool merges() const { return false; }
  virtual void merge(const std::vector<std::string>& inputs, unsigned jobs, const std::string& output_path,
                     const SkippedInput* skip) const;
};

// The output library's own failure, in its words: "cannot create 'out/4934.gpkg': ...".
class OutputFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The input of a merge that failed it (its place in the list) and what it raised.
struct MergedInputFailed {
  std::size_t index;
  std::exception_ptr cause;
};

// What a format needs before any file is converted cannot be had: `subject` (the file
// as named, "DXFHEAD.TXT") failed with the system's `code` (53, 76, 75, ...), or, when
// the code is 0, for the reason `message` says ("not a regular file").
struct FormatSetupError {
  std::string subject;
  std::uint16_t code = 0;
  std::string message;
};

// The format called `name` with `options`: DXF (without regard to case), else the GDAL
// vector driver of that name (batch/geo_format.h). UsageError for a name that is
// neither, and the format's own UsageError for options it cannot take, or a DXF header
// template that is not there (given with -t, or none here and none installed);
// FormatSetupError when what it needs cannot be read (a template that is no file, or
// that may not be read).
std::unique_ptr<OutputFormat> make_output_format(std::string_view name, const FormatOptions& options);

// The format of an output named `path` when -f is not given, as ogr2ogr finds it: by the
// name's extension ("coast.gpkg" -> "GPKG", "all.dxf" -> "DXF", "coast.json" ->
// "GeoJSON"), a name without one a shapefile's directory ("sd" -> "ESRI Shapefile",
// which writes sd/sd.shp). UsageError for an extension that no format writes.
std::string format_for_output_name(const std::string& path);

}  // namespace plenta::batch
