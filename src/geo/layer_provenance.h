// Where a layer came from, for its metadata: the data files, their header records, the
// datum and why it was taken, the program. Kept where the format has a place for it: the
// DESCRIPTION layer option of the drivers that list one (GeoJSON, a GeoPackage's
// gpkg_contents, a LIBKML folder, ...), the DESCRIPTION dataset option of those that list
// that (GML, a LIBKML document) and, for a format whose row says so, items of the layer's
// GDAL metadata (a GeoPackage's gpkg_metadata).
#pragma once

#include <string>
#include <vector>

#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include "conventions/text/text.h"
#include "geo/geo_settings.h"

namespace plenta {

struct LayerProvenance {
  std::vector<std::string> sources;  // the data files' names (UTF-8): "4934.MBY"
  std::vector<Text> headers;         // their header records as they stand (Shift_JIS), "" if none
  std::string program;               // "plenta-convert 1.2.0"
};

// "Boundary lines of 4934.MBY (header: H 49344935  2  1998 SAMPLE BLOCK); datum Tokyo
// (EPSG:4301), assumed: the file does not say, and files of the PC-9800 era are on it
// (--datum); written by plenta-convert 1.2.0".
std::string provenance_text(const LayerProvenance& provenance, GeoDatum datum, bool datum_given);

// The layer's DESCRIPTION in `layer_options`, where `driver` lists that option and the
// user gave none of their own.
void describe_layer(CPLStringList& layer_options, GDALDriver& driver, const GeoLayerSettings& settings,
                    const LayerProvenance& provenance);

// The same in `dataset_options`, where `driver` lists a dataset option DESCRIPTION (GML's
// <gml:description>, a LIBKML document's <description>) and the user gave none.
void describe_dataset(CPLStringList& dataset_options, GDALDriver& driver, const GeoLayerSettings& settings,
                      const LayerProvenance& provenance);

// The provenance as items of the layer's metadata, where the format keeps them:
// SOURCE, HEADER, DATUM, DATUM_CHOSEN, PROGRAM.
void add_provenance_metadata(OGRLayer& layer, const GeoLayerSettings& settings, const LayerProvenance& provenance);

}  // namespace plenta
