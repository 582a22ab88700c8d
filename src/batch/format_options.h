// FormatOptions: what the command line says of the output, in one record from the
// options to the writer: the DXF header template, the merge's file, and the settings of
// the geographic output (geo/geo_settings.h) as the user gave them.
//
//   plenta-convert -f GPKG --datum jgd2000 -t_srs EPSG:6677 --lco FID=id -nln coast ...
//     -> geo.datum kJgd2000 (datum_given), geo.target_srs "EPSG:6677",
//        geo.layer_options {FID=id}, geo.layer_name "coast"
#pragma once

#include <optional>
#include <string>

#include "geo/geo_settings.h"

namespace plenta::batch {

struct FormatOptions {
  std::optional<std::string> template_file;  // -t: the DXF header template
  std::optional<std::string> merge_file;     // --merge: every input into this one output
  bool skip_failures = false;                // --skip-failures: a merge without its failing inputs
  // --datum, --t-srs, --lco, --dsco, --nln, --join; the format's row and the datum shift are
  // filled in when the format is made (make_geo_format).
  GeoLayerSettings geo;
};

}  // namespace plenta::batch
