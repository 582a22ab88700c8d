// The layer of a map boundary file.
#include "gdal_driver/mby_layer.h"

#include <memory>
#include <new>
#include <utility>

#include "conventions/errors/raised_error.h"
#include "converter/pass_interfaces.h"
#include "gdal_driver/mby_failure.h"
#include "gdal_driver/mby_style.h"
#include "geo/geo_failure.h"
#include "geo/boundary_feature.h"

namespace plenta::gdal_driver {

// `survey.print` goes to `lines_` so that later reads are checked against what the survey read.
// The definition and the spatial reference are each referenced here once and released once in the
// destructor; keep the two in step.
MbyLayer::MbyLayer(VSILFILE* file, std::string path, const std::string& name, OGRSpatialReference* srs,
                   const MbySurvey& survey)
    : lines_(file, survey.print), path_(std::move(path)), definition_(new OGRFeatureDefn(name.c_str())), srs_(srs),
      survey_(survey) {
  SetDescription(definition_->GetName());
  definition_->Reference();
  definition_->SetGeomType(wkbLineString);
  definition_->GetGeomFieldDefn(0)->SetSpatialRef(srs_);
  for (const auto& field : boundary_fields(true)) definition_->AddFieldDefn(field.get());
  srs_->Reference();
  const auto styles = class_style_table();
  SetStyleTable(styles.get());  // copied
  ResetReading();
}

MbyLayer::~MbyLayer() {
  definition_->Release();
  srs_->Release();
}

// Only the reader is dropped here. The rewind waits for the next read_feature, which can report
// its failure. The ignored fields stay as they were set.
void MbyLayer::ResetReading() {
  reader_.reset();
  next_fid_ = 1;
  stopped_ = false;
}

OGRFeature* MbyLayer::read_feature() {
  if (stopped_) return nullptr;
  QuietObserver observer;
  try {
    if (!reader_) {
      lines_.rewind();
      reader_.emplace(lines_, survey_.placement);
    }
    // Polylines of fewer than two vertices are passed over before an FID is given, by the same
    // test as survey_file, so the FIDs run from 1 to `survey_.features` without gaps.
    do {
      if (!reader_->next(observer, polyline_)) {
        stopped_ = true;
        return nullptr;
      }
    } while (polyline_.vertices.size() < 2);

    // Held by a unique_ptr until the return, so an exception in the steps below frees the
    // half-built feature.
    auto feature = std::make_unique<OGRFeature>(definition_);
    set_boundary_attributes(*feature, polyline_);
    for (const int field : ignored_fields_) feature->UnsetField(field);
    if (!definition_->IsStyleIgnored()) feature->SetStyleString(class_style(polyline_.class_code));
    if (!definition_->IsGeometryIgnored()) {
      auto line = std::make_unique<OGRLineString>();
      const auto count = static_cast<int>(polyline_.vertices.size());
      // FALSE leaves the new points unzeroed, which is fine because the loop sets every one of
      // them.
      line->setNumPoints(count, FALSE);
      for (int i = 0; i < count; ++i) {
        const GridPosition& vertex = polyline_.vertices[static_cast<std::size_t>(i)];
        line->setPoint(i, vertex.longitude, vertex.latitude);
      }
      line->assignSpatialReference(srs_);
      feature->SetGeometryDirectly(line.release());
    }
    // Numbered before GetNextFeature applies the filters, so an FID doesn't depend on them: if the
    // first feature is filtered out, the next one still has FID 2.
    feature->SetFID(next_fid_++);
    return feature.release();
  } catch (const RaisedError& error) {
    stopped_ = true;
    report_read_failure(path_, reader_ ? reader_->line_number() : 0, error.code());
  } catch (const vsi_lines::FileChanged& failure) {
    // The bytes are checked before a line is taken from them: the line being read is the
    // one after those read.
    stopped_ = true;
    report_read_failure(path_, (reader_ ? reader_->line_number() : 0) + 1, failure.what());
  } catch (const vsi_lines::FileNotRewound& failure) {
    stopped_ = true;
    report_read_failure(path_, 1, failure.what());
  } catch (const GeoDataError& error) {
    stopped_ = true;
    CPLError(CE_Failure, CPLE_AppDefined, "%s: %s", path_.c_str(), error.what());
  } catch (const std::bad_alloc&) {
    stopped_ = true;
    CPLError(CE_Failure, CPLE_OutOfMemory, "%s: no memory for the feature %lld", path_.c_str(),
             static_cast<long long>(next_fid_));
  }
  return nullptr;
}

OGRFeature* MbyLayer::GetNextFeature() {
  for (;;) {
    OGRFeature* feature = read_feature();
    if (feature == nullptr) return nullptr;
    if ((m_poFilterGeom == nullptr || FilterGeometry(feature->GetGeometryRef())) &&
        (m_poAttrQuery == nullptr || m_poAttrQuery->Evaluate(feature))) {
      return feature;
    }
    // A rejected feature is still owned here and must be freed; one that passes becomes the
    // caller's.
    delete feature;
  }
}

GIntBig MbyLayer::GetFeatureCount(int force) {
  // The surveyed count holds for the unfiltered layer only. With a filter set, OGR's own version
  // counts by reading the features through GetNextFeature.
  if (m_poFilterGeom == nullptr && m_poAttrQuery == nullptr) return survey_.features;
  return OGRLayer::GetFeatureCount(force);
}

OGRErr MbyLayer::GetExtent(OGREnvelope* extent, int) {
  if (survey_.features == 0) {
    // No vertex, no extent: zeros and a failure, as OGR's own reckoning gives.
    extent->MinX = extent->MaxX = extent->MinY = extent->MaxY = 0.0;
    return OGRERR_FAILURE;
  }
  *extent = survey_.extent;
  return OGRERR_NONE;
}

OGRErr MbyLayer::SetIgnoredFields(const char** names) {
  const OGRErr result = OGRLayer::SetIgnoredFields(names);
  // The base call has to come first, as it sets the flags that the loop reads from the definition.
  // The list is rebuilt from empty, so names ignored by an earlier call don't linger.
  ignored_fields_.clear();
  for (int i = 0; i < definition_->GetFieldCount(); ++i) {
    if (definition_->GetFieldDefn(i)->IsIgnored()) ignored_fields_.push_back(i);
  }
  return result;
}

int MbyLayer::TestCapability(const char* capability) {
  // The same condition as in GetFeatureCount: the count is fast only while no filter is set.
  if (EQUAL(capability, OLCFastFeatureCount)) return m_poFilterGeom == nullptr && m_poAttrQuery == nullptr;
  if (EQUAL(capability, OLCFastGetExtent)) return TRUE;
  if (EQUAL(capability, OLCStringsAsUTF8)) return TRUE;
  if (EQUAL(capability, OLCIgnoreFields)) return TRUE;
  return FALSE;
}

}  // namespace plenta::gdal_driver
