// The geodetic datum of a map boundary file's grid squares, which the file does not say.
#pragma once

#include <optional>
#include <string_view>

namespace plenta {

// JIS X 0410 squares were drawn on the Tokyo datum until the 2002 revision of the
// standard and on JGD2000 after it; JGD2011, the datum since the 2011 earthquake moved
// eastern Japan, is today's.
enum class GeoDatum {
  kTokyo,    // EPSG:4301
  kJgd2000,  // EPSG:4612
  kJgd2011,  // EPSG:6668: JGD2000 as surveyed again after the 2011 earthquake
};

// The files this converter reads come from the PC-9800 era, before 2002 (the bundled
// sample's header is dated 1998): their squares are the Tokyo datum's. A file made
// after the revision is read with --datum jgd2000.
inline constexpr GeoDatum kDefaultDatum = GeoDatum::kTokyo;

// "tokyo" -> kTokyo, "jgd2000" -> kJgd2000, "jgd2011" -> kJgd2011 (without regard to
// case); nullopt otherwise.
std::optional<GeoDatum> datum_named(std::string_view name);

// The datum's name as EPSG gives it: "Tokyo", "JGD2000", "JGD2011".
const char* datum_name(GeoDatum datum);

// The EPSG code of the datum's geographic system: 4301, 4612 or 6668.
int datum_epsg(GeoDatum datum);

}  // namespace plenta
