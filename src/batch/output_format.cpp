// The formats this build has, by name.
#include "batch/output_format.h"

#include <algorithm>

#include "batch/dxf_format.h"
#include "batch/usage_error.h"

namespace plenta::batch {

std::unique_ptr<OutputFormat> make_output_format(std::string_view name, const FormatOptions& options) {
  std::string upper(name);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  if (upper != "DXF") throw UsageError("format '" + std::string(name) + "' not supported in this build");
  // A drawing is in drawing units, one file per input: no target system, no merging.
  if (options.target_srs) throw UsageError("--t-srs is not supported by the DXF format");
  if (options.merge_file) throw UsageError("--merge is not supported by the DXF format");
  return std::make_unique<DxfFormat>(load_header_template(options.template_file));
}

}  // namespace plenta::batch
