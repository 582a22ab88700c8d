// The layer's systems through GDAL's spatial references, the shift chosen through PROJ.
#include "geo/coordinate_systems.h"

#include <cpl_conv.h>

#include <optional>

#include "geo/gdal_errors.h"
#include "geo/geo_failure.h"
#include "host/message_catalogue.h"

namespace plenta {

namespace {

using platform::fill;
using platform::translated;

// A geographic system with x = longitude and y = latitude, whatever order EPSG gives it.
OGRSpatialReference traditional(OGRSpatialReference srs) {
  // EPSG defines 4326 with latitude first; without this mapping GDAL would take x as the latitude.
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return srs;
}

OGRSpatialReference epsg_system(int code) {
  OGRSpatialReference srs;
  if (srs.importFromEPSG(code) != OGRERR_NONE) {
    throw GeoSettingError(fill(translated("PROJ has no EPSG:%1 (is proj-data's proj.db installed?)"), {std::to_string(code)}));
  }
  return traditional(srs);
}

// exportToWkt hands over a string from GDAL's allocator, so it is copied and then released with
// CPLFree. A null result becomes an empty text; null options give GDAL's default form of WKT.
std::string wkt_of(const OGRSpatialReference& srs, const char* const* options) {
  char* wkt = nullptr;
  srs.exportToWkt(&wkt, options);
  std::string text = wkt != nullptr ? wkt : "";
  CPLFree(wkt);
  return text;
}

std::string wkt2_of(const OGRSpatialReference& srs) {
  const char* const options[] = {"FORMAT=WKT2_2019", nullptr};
  return wkt_of(srs, options);
}

}  // namespace

// The target is settled in steps: the system the user named, then WGS 84 for a format that holds
// nothing else, then the datum's own system if neither gave one. GeoJSON from JGD2011 data
// therefore gets EPSG:4326 as its target even without --t-srs.
LayerSystems systems_of(const GeoLayerSettings& settings, const std::optional<GeoArea>& area) {
  register_gdal_drivers();
  GdalErrors errors = GdalErrors::failures_only();
  LayerSystems systems;
  systems.source = epsg_system(datum_epsg(settings.datum));
  std::optional<OGRSpatialReference> target;
  if (settings.target_srs) {
    OGRSpatialReference given;
    if (given.SetFromUserInput(settings.target_srs->c_str()) != OGRERR_NONE) {
      throw GeoSettingError(errors.message(fill(translated("--t-srs '%1' is no coordinate system"), {*settings.target_srs})));
    }
    target = traditional(given);
  }
  if (settings.format.wgs84_only) {
    // RFC 7946 (GeoJSON), RFC 8142 (its sequences), KML: WGS 84 longitude and latitude,
    // and nothing else.
    OGRSpatialReference wgs84 = epsg_system(4326);
    if (target && !target->IsSame(&wgs84)) {
      throw GeoSettingError(fill(translated("%1 is in WGS 84: --t-srs must be EPSG:4326, not '%2'"),
                                 {settings.format.driver, *settings.target_srs}));
    }
    target = wgs84;
  }
  // The shift stays null here, which means that coordinates go out as they came in.
  if (!target || target->IsSame(&systems.source)) {
    systems.layer = systems.source;
    return systems;
  }
  systems.layer = *target;
  // A shift already in the settings serves only when no area is given: an area changes which
  // operations PROJ lists, so the choice is made anew.
  systems.shift = settings.shift && !area ? settings.shift
                                         : std::make_shared<const DatumShift>(
                                               choose_datum_shift(wkt2_of(systems.source), wkt2_of(systems.layer),
                                                                  settings.datum == GeoDatum::kTokyo, area));
  return systems;
}

std::optional<GeoDatum> datum_of_system(const std::string& srs) {
  register_gdal_drivers();
  GdalErrors errors = GdalErrors::failures_only();
  OGRSpatialReference given;
  if (given.SetFromUserInput(srs.c_str()) != OGRERR_NONE || !given.IsGeographic()) return std::nullopt;
  // IsSame compares the axis mapping as well, so both sides get the same one; otherwise an equal
  // system could fail to match.
  given = traditional(given);
  for (const GeoDatum datum : {GeoDatum::kTokyo, GeoDatum::kJgd2000, GeoDatum::kJgd2011}) {
    const OGRSpatialReference system = epsg_system(datum_epsg(datum));
    if (given.IsSame(&system)) return datum;
  }
  return std::nullopt;
}

std::string check_geo_settings(GeoLayerSettings& settings, std::optional<ShiftSystems>* shift_systems) {
  // systems_of throws before the settings are touched, so a refused setting leaves them as they
  // were.
  const LayerSystems systems = systems_of(settings);
  settings.shift = systems.shift;
  // A projection on the same datum has a shift but gets no tally, and shift_systems keeps what the
  // caller put there.
  if (systems.shift && systems.shift->shifts_datum()) {
    settings.tally = std::make_shared<ShiftTally>();
    if (shift_systems != nullptr) *shift_systems = ShiftSystems{systems.source.GetName(), systems.layer.GetName()};
  }
  return wkt_of(systems.layer, nullptr);
}

}  // namespace plenta
