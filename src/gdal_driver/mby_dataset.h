// MbyDataset: a map boundary file opened read-only, owning the file and its one layer.
#pragma once

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <memory>

#include "gdal_driver/mby_layer.h"

namespace plenta::gdal_driver {

// The MBY driver registered with GDAL's driver manager, once: what the plugin's entry
// points do, and what a program that links the driver in does instead.
void register_mby_driver();

// GDAL's identify: true for a file named .MBY (any case), or any name when the MBY driver
// is named (`ogrinfo -if MBY x.txt`), whose first record reads as this format.
int identify_mby(GDALOpenInfo* info);

// GDAL's open: the dataset of `info`'s file, which it takes over; nullptr when the file
// is not identified, when update access is asked for, for a bad DATUM open option, and
// (with a GDAL error naming the line) when the file fails as the converter fails it.
GDALDataset* open_mby(GDALOpenInfo* info);

class MbyDataset final : public GDALDataset {
 public:
  MbyDataset(VSILFILE* file, std::unique_ptr<MbyLayer> layer);
  ~MbyDataset() override;
  MbyDataset(const MbyDataset&) = delete;
  MbyDataset& operator=(const MbyDataset&) = delete;

  int GetLayerCount() override { return 1; }
  OGRLayer* GetLayer(int index) override { return index == 0 ? layer_.get() : nullptr; }
  int TestCapability(const char*) override { return FALSE; }

 private:
  VSILFILE* file_;
  std::unique_ptr<MbyLayer> layer_;  // goes before the file it reads
};

}  // namespace plenta::gdal_driver
