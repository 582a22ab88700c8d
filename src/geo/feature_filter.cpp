// The conditions compiled once for a layer, then tried on each feature before it is written.
#include "geo/feature_filter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "geo/boundary_feature.h"
#include "geo/gdal_errors.h"
#include "geo/geo_failure.h"
#include "host/message_catalogue.h"

namespace plenta {

using platform::fill;
using platform::translated;

namespace {

// The rectangle given in `from` as the extent of its outline in `to`.
std::array<double, 4> rectangle_in(const std::array<double, 4>& rectangle, const OGRSpatialReference& from,
                                   const OGRSpatialReference& to) {
  std::unique_ptr<OGRCoordinateTransformation> transform(OGRCreateCoordinateTransformation(&from, &to));
  if (!transform) {
    throw GeoSettingError(translated("--spat-srs: no coordinate operation reaches the layer's system from it"));
  }
  // An edge that is straight in one system can curve in the other, so the four corners alone could
  // give too small an extent.
  constexpr int kSteps = 20;
  std::vector<double> xs;
  std::vector<double> ys;
  const auto [x0, y0, x1, y1] = rectangle;
  for (int i = 0; i <= kSteps; ++i) {
    const double t = static_cast<double>(i) / kSteps;
    // Each step adds a point on the bottom, top, left and right edges: for 0, 0, 10, 20 and t =
    // 0.5 these are (5, 0), (5, 20), (0, 10) and (10, 10). The corners come twice, which a minimum
    // and maximum do not notice.
    for (const auto& [x, y] : {std::pair{x0 + (x1 - x0) * t, y0}, std::pair{x0 + (x1 - x0) * t, y1},
                               std::pair{x0, y0 + (y1 - y0) * t}, std::pair{x1, y0 + (y1 - y0) * t}}) {
      xs.push_back(x);
      ys.push_back(y);
    }
  }
  std::vector<int> ok(xs.size(), 0);
  transform->Transform(static_cast<int>(xs.size()), xs.data(), ys.data(), nullptr, ok.data());
  // Starting inside out lets the first point set all four bounds.
  std::array<double, 4> out{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (std::size_t i = 0; i < xs.size(); ++i) {
    // One lost point refuses the whole rectangle: an extent from the remaining points could be too
    // small and drop features without a word.
    if (ok[i] == 0 || !std::isfinite(xs[i]) || !std::isfinite(ys[i])) {
      throw GeoSettingError(translated("--spat-srs: the rectangle cannot be taken into the layer's system"));
    }
    out[0] = std::min(out[0], xs[i]);
    out[1] = std::min(out[1], ys[i]);
    out[2] = std::max(out[2], xs[i]);
    out[3] = std::max(out[3], ys[i]);
  }
  return out;
}

}  // namespace

bool FeatureFilter::filters(const GeoLayerSettings& settings) {
  return settings.where || settings.spat || !settings.classes.empty();
}

FeatureFilter::FeatureFilter(const GeoLayerSettings& settings, OGRFeatureDefn& fields,
                             const OGRSpatialReference& layer_system)
    : classes_(settings.classes) {
  if (settings.spat) {
    rectangle_ = *settings.spat;
    if (settings.spat_srs) {
      OGRSpatialReference given;
      if (given.SetFromUserInput(settings.spat_srs->c_str()) != OGRERR_NONE) {
        throw GeoSettingError(fill(translated("--spat-srs: '%1' is no coordinate system GDAL knows"), {*settings.spat_srs}));
      }
      // Both systems must read x as longitude or easting. Under the authority's order, EPSG:4326
      // would take the rectangle's x values as latitudes.
      given.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
      OGRSpatialReference layer = layer_system;
      layer.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
      rectangle_ = rectangle_in(*rectangle_, given, layer);
    }
  }
  if (settings.where) {
    GdalErrors errors = GdalErrors::failures_only();
    where_ = std::make_unique<OGRFeatureQuery>();
    if (where_->Compile(&fields, settings.where->c_str()) != OGRERR_NONE) {
      throw GeoSettingError(errors.message(fill(translated("--where '%1' is no condition over the fields"), {*settings.where})));
    }
  }
}

FeatureFilter::~FeatureFilter() = default;

// The class, rectangle and condition tests must all pass, and one that is not set lets every
// feature through. The class and the condition are read from the feature, the extent from `xs` and
// `ys` alone.
bool FeatureFilter::keeps(OGRFeature& feature, const std::vector<double>& xs, const std::vector<double>& ys) const {
  if (!classes_.empty()) {
    const std::string class_code = feature.GetFieldAsString(kClassField);
    if (std::find(classes_.begin(), classes_.end(), class_code) == classes_.end()) return false;
  }
  // A feature without vertices has no extent to compare, so the rectangle does not drop it.
  if (rectangle_ && !xs.empty()) {
    const auto [x0, y0, x1, y1] = *rectangle_;
    const auto [xmin, xmax] = std::minmax_element(xs.begin(), xs.end());
    const auto [ymin, ymax] = std::minmax_element(ys.begin(), ys.end());
    // Only the extents are compared, and touching counts as meeting. With the rectangle 0, 0, 10,
    // 10, a line from (-5, 8) to (5, 18) is kept although it passes the corner outside.
    if (*xmax < x0 || *xmin > x1 || *ymax < y0 || *ymin > y1) return false;
  }
  return !where_ || where_->Evaluate(&feature) != 0;
}

}  // namespace plenta
