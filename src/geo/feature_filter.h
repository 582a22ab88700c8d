// Which features a layer keeps, as ogr2ogr's -where and -spat choose them, and the plain
// shorthand --classes: an OGR SQL condition over the layer's fields, a rectangle that a
// line's extent must meet, the classes kept.
//
//   FeatureFilter filter(settings, *layer->GetLayerDefn(), layer_system);
//   if (filter.keeps(feature, xs, ys)) layer->CreateFeature(&feature);
//
// The rectangle is in the layer's coordinate system, or in settings.spat_srs, whose
// rectangle is taken into the layer's system by its outline (21 points a side) and the
// extent of that.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include <ogr_feature.h>
#include <ogr_spatialref.h>

#include "geo/geo_settings.h"

namespace plenta {

class FeatureFilter {
 public:
  // GeoSettingError for a condition that is no OGR SQL over `fields` ("--where 'clas =
  // 1': ...") and a --spat-srs GDAL cannot read or reach the layer's system from.
  FeatureFilter(const GeoLayerSettings& settings, OGRFeatureDefn& fields, const OGRSpatialReference& layer_system);
  ~FeatureFilter();
  FeatureFilter(const FeatureFilter&) = delete;
  FeatureFilter& operator=(const FeatureFilter&) = delete;

  // Whether the settings choose any features at all (without: every one is kept).
  static bool filters(const GeoLayerSettings& settings);

  // Whether the feature (its attributes set) with the vertices `xs`, `ys` in the layer's
  // system is kept.
  bool keeps(OGRFeature& feature, const std::vector<double>& xs, const std::vector<double>& ys) const;

 private:
  std::vector<std::string> classes_;
  std::optional<std::array<double, 4>> rectangle_;  // xmin, ymin, xmax, ymax in the layer's system
  std::unique_ptr<OGRFeatureQuery> where_;
};

}  // namespace plenta
