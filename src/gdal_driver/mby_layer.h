// MbyLayer: the one layer of a map boundary file, its polylines of two or more vertices
// as LineString features in file order, read one at a time.
//
//   FID    the feature's place in that order, from 1 (as in the GeoPackage the converter
//          writes)
//   fields class, mesh_code, vertices, reached, line_no (boundary_feature.h)
//   SRS    the datum's geographic system, longitude then latitude
//
// The opening pass (mby_survey.h) has read the file whole, so the count and the extent
// are known and exact: GetFeatureCount without filters and GetExtent give them without
// reading (an empty layer's extent is zeros, and a failure). Filters are OGR's own: each
// feature read is tested against them. Every read is checked, block by block, against
// what the opening read: a file truncated, overwritten or appended to since then reports
// a GDAL error with the line, and no feature of the changed bytes is given. A failed read
// ends the reading; the next ResetReading starts over.
#pragma once

#include <ogrsf_frmts.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gdal_driver/mby_survey.h"
#include "gdal_driver/vsi_lines.h"
#include "geo/geo_records.h"

namespace plenta::gdal_driver {

class MbyLayer final : public OGRLayer {
 public:
  // `file` stays open while the layer lives (its dataset owns it); `path` names it in
  // errors; `srs` is referenced.
  MbyLayer(VSILFILE* file, std::string path, const std::string& name, OGRSpatialReference* srs,
           const MbySurvey& survey);
  ~MbyLayer() override;
  MbyLayer(const MbyLayer&) = delete;
  MbyLayer& operator=(const MbyLayer&) = delete;

  void ResetReading() override;
  OGRFeature* GetNextFeature() override;
  OGRFeatureDefn* GetLayerDefn() override { return definition_; }
  GIntBig GetFeatureCount(int force) override;
  using OGRLayer::GetExtent;
  OGRErr GetExtent(OGREnvelope* extent, int force) override;
  int TestCapability(const char* capability) override;
  // Fields left unset and a geometry not made, as GDAL's ignored fields ask.
  OGRErr SetIgnoredFields(const char** names) override;

 private:
  // The next feature of the file, filters aside; nullptr at the end or after a failure.
  OGRFeature* read_feature();

  VsiLines lines_;
  std::string path_;
  OGRFeatureDefn* definition_;
  OGRSpatialReference* srs_;
  MbySurvey survey_;
  std::optional<GeoPolylineReader<VsiLines>> reader_;
  GeoPolyline polyline_;  // its storage serves every feature
  std::vector<int> ignored_fields_;
  GIntBig next_fid_ = 1;
  bool stopped_ = false;  // the end reached, or a failure reported
};

}  // namespace plenta::gdal_driver
