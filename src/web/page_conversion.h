// The page's two conversions of one map boundary file held in memory, the bytes handed
// on as they are made:
//   - the DXF drawing, byte for byte the batch command's: the header template up to where
//     the entities begin (its end, or a 0x1A in its last 128 bytes), the converter's
//     entities and trailer, then whatever of the template they did not reach;
//   - the GeoJSON features of the batch command's GeoJSON layer: one LineString per
//     polyline of two or more vertices, the same attributes, the vertices in WGS 84
//     through the datum's operation (wgs84_placement.h).
// A failure is the system's code (RaisedError: 62 for an empty file or template, 6 for
// a field that overflows) or a mesh record that is no secondary square (GeoDataError,
// GeoJSON only), raised before or while the bytes are handed on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "geo/geo_datum.h"
#include "web/page_output.h"
#include "web/progress_blocks.h"

namespace plenta::web {

// The drawing of `mby` after `header_template` (the bundled DXFHEAD.TXT or the user's).
void convert_to_dxf(std::string_view mby, std::string_view header_template, PageOutput& output,
                    const ProgressBlocks::Report& report);

// The features of `mby`, each on its own line, separated by ",\n" and preceded by one
// when `after_others` (a merged layer's second file); with the attribute source =
// `source_name` when it is not empty. Gives the number of features written.
std::size_t convert_to_geojson_features(std::string_view mby, GeoDatum datum, std::string_view source_name,
                                        bool after_others, PageOutput& output, const ProgressBlocks::Report& report);

// `text` (UTF-8) as a JSON string, quotes included.
std::string json_string(std::string_view text);

}  // namespace plenta::web
