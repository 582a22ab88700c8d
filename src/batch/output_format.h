// The batch command's output formats: what a format is given and what it must do, so
// that formats other than DXF can be plugged in beside it.
//
//   FormatOptions options;  options.template_file = "my/DXFHEAD.TXT";
//   std::unique_ptr<OutputFormat> format = make_output_format("DXF", options);
//   format->output_extension(true);                 // ".dxf"
//   format->convert(input_lines, output_lines);     // one file, from any thread
//
// A format is made once, on the main thread, and then used by every worker thread at
// once: convert must not change the format object. It reads the input through
// InputLines (the file layer's line rules, rewound with rewind()) and writes through
// OutputLines; a failure raises the system's numbered code (raise_error), which the
// command reports for that file while the others go on.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "batch/file_lines.h"
#include "batch/usage_error.h"

namespace plenta::batch {

// The options a format may use; a format refuses (UsageError) what it cannot take.
struct FormatOptions {
  std::optional<std::string> template_file;  // -t: the DXF header template
  std::optional<std::string> datum;          // --datum: "tokyo" or "jgd2000"
  std::optional<std::string> target_srs;     // --t-srs
  std::optional<std::string> merge_file;     // --merge: every input into this one output
};

class OutputFormat {
 public:
  virtual ~OutputFormat() = default;

  // The extension that replaces the input's: ".DXF", or ".dxf" for an input whose
  // extension is in lower case.
  virtual std::string output_extension(bool lower_case) const = 0;

  // Converts one input file into the output, from its first byte to its last.
  virtual void convert(InputLines& input, OutputLines& output) const = 0;
};

// The format called `name` (without regard to case) with `options`. UsageError "format
// not supported in this build" for a format this build has not, and the format's own
// UsageError for options it cannot take; the system's code (RaisedError) when what the
// format needs cannot be read (the template: 53, 76, 75, ...).
std::unique_ptr<OutputFormat> make_output_format(std::string_view name, const FormatOptions& options);

}  // namespace plenta::batch
