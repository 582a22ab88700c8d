// The coordinate systems of a layer: the data's geographic system from its datum, the
// layer's from the target the user named (or the format's only one), and the operation
// between them through PROJ.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <ogr_spatialref.h>

#include "geo/datum_shift.h"
#include "geo/geo_settings.h"

namespace plenta {

// The layer's system and the operation to it from the datum's; no shift when the layer
// stays in the datum's system. Geographic systems have x = longitude, y = latitude.
struct LayerSystems {
  OGRSpatialReference source;
  OGRSpatialReference layer;
  std::shared_ptr<const DatumShift> shift;
};

// The systems of `settings`; the shift chosen here for `area` (the data's extent in the
// datum's degrees) when given, else the settings' shift when they have one, else one
// chosen here. GeoSettingError as check_geo_settings says.
LayerSystems systems_of(const GeoLayerSettings& settings, const std::optional<GeoArea>& area = std::nullopt);

// The names of the two systems of a datum shift, for its note: "Tokyo", "WGS 84".
struct ShiftSystems {
  std::string from;
  std::string to;
};

// The datum whose geographic system `srs` names (anything GDAL's SetFromUserInput takes):
// "EPSG:4301" -> kTokyo, "EPSG:4612" -> kJgd2000, "EPSG:6668" -> kJgd2011, the same
// system as WKT too; nullopt for any other system (a projected one, WGS 84) and for text
// that is no system. The data's grid squares are latitudes and longitudes of one of these.
std::optional<GeoDatum> datum_of_system(const std::string& srs);

// The system the layer is in, as WKT, and the transformation checked: GeoSettingError
// when the target system is no coordinate system, PROJ has no way to it, or the format is
// one that holds WGS 84 only and the target is another. Called once before any
// file is read, so a bad setting fails the run rather than every file. A target other
// than WGS 84 is refused for the formats that hold nothing else (GeoJSON, KML).
// When the output changes the datum, the settings get the run's tally of the ways the
// vertices are shifted (ShiftTally) and the systems' names go into `shift_systems`.
std::string check_geo_settings(GeoLayerSettings& settings, std::optional<ShiftSystems>* shift_systems = nullptr);

}  // namespace plenta
