// The look of a boundary line as OGR feature styles: the drawing's colour and linetype of
// each class as an OGR pen, the same look as the QGIS style that plenta-convert writes
// (layer_style.h), for the programs that draw features by their OGR_STYLE.
//
//   class 1   PEN(c:#FF0000,w:0.4mm,p:"4mm 1mm 0.25mm 1mm 0.25mm 1mm")   DIVIDE, red
//   class 2   PEN(c:#FF00FF,w:0.4mm,p:"0.25mm 1mm")                      DOT, magenta
//   class 3   PEN(c:#0000FF,w:0.4mm,p:"4mm 1mm 0.25mm 1mm")              DASHDOT, blue
//   class 4   PEN(c:#000000,w:0.4mm,p:"4mm 1mm 4mm 1mm 0.25mm 1mm")      BORDER, black
//   other     PEN(c:#000000,w:0.4mm)                                     CONTINUOUS, black
#pragma once

#include <ogrsf_frmts.h>

#include <memory>
#include <string_view>

namespace plenta::gdal_driver {

// The pen of a line of class `class_code` ("1", "5", ...).
const char* class_style(std::string_view class_code);

// The five pens as a style table, named "class1" to "class4" and "other".
std::unique_ptr<OGRStyleTable> class_style_table();

}  // namespace plenta::gdal_driver
