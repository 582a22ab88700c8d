// The formats this build has, by name.
#include "batch/output_format.h"

#include <algorithm>
#include <optional>

#include "batch/dxf_format.h"
#include "batch/failure_report.h"
#include "batch/geo_format.h"
#include "batch/usage_error.h"
#include "conventions/errors/error_codes.h"
#include "conventions/errors/raised_error.h"
#include "geo/vector_format.h"
#include "host/message_catalogue.h"

namespace plenta::batch {

// DXF is settled here and any other name goes to make_geo_format. For DXF, options that only the
// GIS formats can honour are refused one group at a time, so the user sees the first conflict, and
// the template is opened last.
std::unique_ptr<OutputFormat> make_output_format(std::string_view name, const FormatOptions& options) {
  std::string upper(name);
  // Folds only a to z, by hand, so the result does not depend on the locale and bytes above 127
  // pass unchanged.
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  // The name goes on as typed; the upper-case copy serves this comparison only.
  if (upper != "DXF") return make_geo_format(name, options);
  // A drawing is in drawing units, one file per input: no target system, no merging.
  if (options.geo.target_srs) throw UsageError(platform::translated("--t-srs is not supported by the DXF format"));
  if (options.merge_file) throw UsageError(platform::translated("--merge is not supported by the DXF format"));
  if (options.geo.where || options.geo.spat || options.geo.spat_srs || !options.geo.classes.empty()) {
    throw UsageError(platform::translated("--where, --spat, --spat-srs and --classes are not supported by the DXF format"));
  }
  if (options.geo.add_to != GeoLayerSettings::AddTo::kNewFile) {
    throw UsageError(platform::translated("--update and --append are not supported by the DXF format"));
  }
  // The drawing is the dialogue's, piece for piece: joined lines are for the GIS formats.
  if (options.geo.join_lines) {
    throw UsageError(platform::translated("--join is for the GIS formats (-f GPKG, ...): the DXF drawing keeps "
                                          "the pieces as the dialogue draws them"));
  }
  if (!options.geo.layer_options.empty() || !options.geo.dataset_options.empty() || options.geo.layer_name) {
    throw UsageError(platform::translated("--lco, --dsco and --nln are not supported by the DXF format"));
  }
  // Worked out before the try block because every handler below names this path in its error.
  const std::string path = header_template_path(options.template_file);
  try {
    // Opening the template now means a bad one stops the run before any input is converted.
    return std::make_unique<DxfFormat>(HeaderTemplate::open(path));
  } catch (const RaisedError& error) {
    // No template where it was looked for: nothing can be converted, and what the user
    // must do is give one (a build tree has none installed).
    if (error.code() == kFileNotFound || error.code() == kPathNotFound) {
      // A UsageError thrown inside this handler leaves the function; the handlers after it do not
      // see it.
      if (options.template_file) {
        throw UsageError(platform::fill(platform::translated("the DXF header template '%1' does not exist"), {path}));
      }
      throw UsageError(platform::fill(platform::translated("no DXF header template: no DXFHEAD.TXT in the current "
                                                           "directory, and none installed ('%1'); give one with -t FILE"),
                                      {path}));
    }
    // A code other than 0 speaks for itself, so the message stays empty; the two handlers below do
    // the reverse, giving code 0 and a text.
    throw FormatSetupError{path, error.code(), {}};
  } catch (const CommandFailure& error) {
    throw FormatSetupError{path, 0, error.what()};
  } catch (const OutOfHandles&) {
    throw FormatSetupError{path, 0, too_many_open_files_text()};
  }
}

std::string format_for_output_name(const std::string& path) {
  // Without a "/" rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
  // "v1.2/sd" gives "sd", whose lack of a "." then makes it a shapefile directory.
  const std::string name = path.substr(path.rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  // A leading "." starts no extension, so ".gpkg" counts as a name without one.
  if (dot == std::string::npos || dot == 0) return "ESRI Shapefile";
  const std::string extension = name.substr(dot + 1);
  std::string upper = extension;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  // Compared before the drivers are asked, so "all.dxf" and "all.DXF" both get this program's own
  // DXF format.
  if (upper == "DXF") return "DXF";
  if (std::optional<std::string> driver = driver_for_extension(extension)) return *driver;
  throw UsageError(platform::fill(platform::translated("no format writes '.%1' files ('%2'): name one with -f"),
                                  {extension, path}));
}

// Reached only if a caller skips merges(), which is false by default; a format that returns true
// there must override this too. It is a logic_error because the mistake is the program's, not the
// user's.
void OutputFormat::merge(const std::vector<std::string>&, unsigned, const std::string&, const SkippedInput*) const {
  throw std::logic_error("this format does not merge");
}

}  // namespace plenta::batch
