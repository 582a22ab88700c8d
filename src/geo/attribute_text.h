// attribute_text: a text of the data file (Shift_JIS) as the GIS formats hold an
// attribute, in UTF-8, with no library of the formats behind it (the web page's
// GeoJSON takes it too).
//   attribute_text("493425")       -> "493425"
//   attribute_text("\x83\x41")     -> "ア"
//   attribute_text("1\x81")        -> "1\xEF\xBF\xBD"  (a lead byte alone: U+FFFD)
#pragma once

#include <string>
#include <string_view>

namespace plenta {

// `sjis` in UTF-8: ASCII as it stands, a Shift_JIS text converted, and where the text is
// not Shift_JIS every byte of 0x80 or more as U+FFFD, never raw.
std::string attribute_text(std::string_view sjis);

}  // namespace plenta
