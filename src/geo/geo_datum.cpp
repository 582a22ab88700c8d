// The datum names of --datum and their EPSG systems.
#include "geo/geo_datum.h"

#include <string>

namespace plenta {

std::optional<GeoDatum> datum_named(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    // Only ASCII A to Z are folded, whatever the locale: "JGD2000" becomes "jgd2000", and other
    // bytes stay as they are and so match no name.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower == "tokyo") return GeoDatum::kTokyo;
  if (lower == "jgd2000") return GeoDatum::kJgd2000;
  if (lower == "jgd2011") return GeoDatum::kJgd2011;
  return std::nullopt;
}

const char* datum_name(GeoDatum datum) {
  switch (datum) {
    case GeoDatum::kTokyo: return "Tokyo";
    case GeoDatum::kJgd2000: return "JGD2000";
    case GeoDatum::kJgd2011: return "JGD2011";
  }
  // Reached only by a value without a case above; datum_epsg falls back to the same datum, so name
  // and code still agree.
  return "Tokyo";
}

int datum_epsg(GeoDatum datum) {
  switch (datum) {
    case GeoDatum::kTokyo: return 4301;
    case GeoDatum::kJgd2000: return 4612;
    case GeoDatum::kJgd2011: return 6668;
  }
  return 4301;
}

}  // namespace plenta
