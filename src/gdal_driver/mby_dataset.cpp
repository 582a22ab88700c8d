// Identifying and opening a map boundary file.
#include "gdal_driver/mby_dataset.h"

#include <cpl_string.h>
#include <ogr_spatialref.h>

#include <new>
#include <optional>
#include <string_view>

#include "conventions/text/text.h"
#include "gdal_driver/mby_failure.h"
#include "geo/geo_failure.h"
#include "gdal_driver/mby_identify.h"
#include "gdal_driver/mby_style.h"
#include "gdal_driver/mby_survey.h"
#include "geo/boundary_feature.h"
#include "geo/geo_datum.h"

namespace plenta::gdal_driver {

namespace {

bool driver_named(const GDALOpenInfo& info) {
  if (info.papszAllowedDrivers == nullptr) return false;
  for (const char* const* name = info.papszAllowedDrivers; *name != nullptr; ++name) {
    if (EQUAL(*name, "MBY")) return true;
  }
  return false;
}

// The datum's geographic system with x = longitude and y = latitude, as the features
// are; nullptr (and a GDAL error) when PROJ does not know it.
OGRSpatialReference* datum_system(GeoDatum datum) {
  auto* srs = new OGRSpatialReference();
  if (srs->importFromEPSG(datum_epsg(datum)) != OGRERR_NONE) {
    srs->Release();
    CPLError(CE_Failure, CPLE_AppDefined, "PROJ has no EPSG:%d (is proj-data's proj.db installed?)", datum_epsg(datum));
    return nullptr;
  }
  srs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return srs;
}

// The layer is named for the file: "maps/4934.MBY" and "/vsigzip/maps/4934.MBY.gz" ->
// "4934"; a path with no base name ("/vsistdin/") gives "layer", as GDAL's drivers name
// such a layer.
std::string layer_name(const char* path) {
  const std::string base = CPLGetBasename(std::string(without_gzip_suffix(path)).c_str());
  return base.empty() ? "layer" : base;
}

#ifndef PROJECT_VERSION
#define PROJECT_VERSION "unknown"
#endif

// Where the layer came from, in the items of plenta-convert's GeoPackage: the file, its
// header record, the datum and why it was taken, the program, and all of it in one
// sentence (DESCRIPTION), said of the driver's open option rather than of --datum.
void describe_provenance(OGRLayer& layer, const std::string& path, const Text& header, GeoDatum datum,
                         bool datum_given) {
  std::string source = CPLGetFilename(path.c_str());
  if (source.empty()) source = "standard input";
  const std::string header_text = attribute_text(trim_right(header));
  const std::string datum_text = std::string(datum_name(datum)) + " (EPSG:" + std::to_string(datum_epsg(datum)) + ")";
  const char* why = datum_given ? "given with the open option DATUM"
                                : "assumed: the file does not say, and files of the PC-9800 era are on it "
                                  "(open option DATUM)";
  const std::string program = std::string("the MBY driver of PLENTA ") + PROJECT_VERSION;
  const std::string description = "Boundary lines of " + source + " (header: " + header_text + "); datum " +
                                  datum_text + ", " + why + "; read by " + program;
  layer.SetMetadataItem("DESCRIPTION", description.c_str());
  layer.SetMetadataItem("SOURCE", source.c_str());
  layer.SetMetadataItem("HEADER", header_text.c_str());
  layer.SetMetadataItem("DATUM", datum_text.c_str());
  layer.SetMetadataItem("DATUM_CHOSEN", datum_given ? "given with the open option DATUM"
                                                   : "assumed (open option DATUM default)");
  layer.SetMetadataItem("PROGRAM", program.c_str());
}

}  // namespace

int identify_mby(GDALOpenInfo* info) {
  if (info->fpL == nullptr || info->bIsDirectory) return FALSE;
  if (!driver_named(*info) && !has_map_boundary_extension(info->pszFilename)) return FALSE;
  const std::string_view head(reinterpret_cast<const char*>(info->pabyHeader),
                              static_cast<std::size_t>(info->nHeaderBytes));
  return first_record_reads(head) ? TRUE : FALSE;
}

GDALDataset* open_mby(GDALOpenInfo* info) {
  // Update access is refused without an error, as GDAL's read-only drivers refuse it: a
  // program that tries update first (QGIS) then opens the file read-only, and nothing
  // lands in its log.
  if ((info->nOpenFlags & GDAL_OF_VECTOR) == 0 || info->eAccess == GA_Update || !identify_mby(info)) {
    return nullptr;
  }
  const std::string path = info->pszFilename;
  GeoDatum datum = kDefaultDatum;
  const char* given = CSLFetchNameValue(info->papszOpenOptions, "DATUM");
  if (given != nullptr) {
    const std::optional<GeoDatum> named = datum_named(given);
    if (!named) {
      CPLError(CE_Failure, CPLE_IllegalArg, "DATUM=%s: the datum is tokyo, jgd2000 or jgd2011", given);
      return nullptr;
    }
    datum = *named;
  }

  try {
    // The dataset takes the file over from GDAL.
    VSILFILE* file = info->fpL;
    info->fpL = nullptr;
    std::unique_ptr<VSILFILE, int (*)(VSILFILE*)> owned(file, VSIFCloseL);
    if (is_stream_path(path)) {
      // A stream keeps only its first bytes to go back to, and the file is read more than
      // once: it is read into memory whole, once.
      owned.reset(copied_into_memory(file));
      file = owned.get();
    }
    MbySurvey survey;
    {
      VsiLines lines(file);
      lines.rewind();
      survey = survey_file(lines);
    }
    OGRSpatialReference* srs = datum_system(datum);
    if (srs == nullptr) return nullptr;
    auto layer = std::make_unique<MbyLayer>(file, path, layer_name(info->pszFilename), srs, survey);
    srs->Release();
    describe_provenance(*layer, path, survey.header, datum, given != nullptr);
    auto* dataset = new MbyDataset(owned.release(), std::move(layer));
    dataset->SetDescription(info->pszFilename);
    const auto styles = class_style_table();
    dataset->SetStyleTable(styles.get());  // copied
    return dataset;
  } catch (const MbyReadFailure& failure) {
    if (failure.reason.empty()) {
      report_read_failure(path, failure.line, failure.code);
    } else {
      report_read_failure(path, failure.line, failure.reason.c_str());
    }
  } catch (const vsi_lines::FileNotRewound& failure) {
    report_read_failure(path, 1, failure.what());
  } catch (const RaisedError& error) {
    report_read_failure(path, 0, error.code());
  } catch (const GeoDataError& error) {
    // A mesh code with no place on the earth: the line and the code, as plenta-convert says.
    CPLError(CE_Failure, CPLE_AppDefined, "%s: %s", path.c_str(), error.what());
  } catch (const std::bad_alloc&) {
    CPLError(CE_Failure, CPLE_OutOfMemory, "%s: no memory to open it", path.c_str());
  }
  return nullptr;
}

void register_mby_driver() {
  if (!GDAL_CHECK_VERSION("MBY driver")) return;
  if (GDALGetDriverByName("MBY") != nullptr) return;
  auto* driver = new GDALDriver();
  driver->SetDescription("MBY");
  driver->SetMetadataItem(GDAL_DCAP_VECTOR, "YES");
  driver->SetMetadataItem(GDAL_DMD_LONGNAME, "VELKARA 25000 map boundary data (.MBY)");
  driver->SetMetadataItem(GDAL_DMD_EXTENSION, "mby");
  driver->SetMetadataItem(GDAL_DCAP_VIRTUALIO, "YES");
  driver->SetMetadataItem(GDAL_DMD_HELPTOPIC, "man:plenta-convert(1)");
  driver->SetMetadataItem(GDAL_DMD_SUPPORTED_SQL_DIALECTS, "OGRSQL SQLITE");
  driver->SetMetadataItem(GDAL_DMD_OPENOPTIONLIST,
                          "<OpenOptionList>"
                          "  <Option name='DATUM' type='string-select' default='tokyo' "
                          "description='geodetic datum of the grid squares'>"
                          "    <Value>tokyo</Value>"
                          "    <Value>jgd2000</Value>"
                          "    <Value>jgd2011</Value>"
                          "  </Option>"
                          "</OpenOptionList>");
  driver->pfnIdentify = identify_mby;
  driver->pfnOpen = open_mby;
  GetGDALDriverManager()->RegisterDriver(driver);
}

MbyDataset::MbyDataset(VSILFILE* file, std::unique_ptr<MbyLayer> layer) : file_(file), layer_(std::move(layer)) {}

MbyDataset::~MbyDataset() {
  layer_.reset();
  VSIFCloseL(file_);
}

}  // namespace plenta::gdal_driver
