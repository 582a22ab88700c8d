// The look of the boundary lines in a GIS: the drawing's linetypes and colours by class,
// as a QGIS style (QML), an OGC Styled Layer Descriptor (SLD) and OGR feature style
// strings.
//
// The drawing gives classes 1-4 the linetypes of its header template and the AutoCAD
// colour numbers below; every other class takes layer A's (continuous, colour 7):
//
//   class  linetype  pattern (drawing units)      colour
//   1      DIVIDE    8 dash, 2 gap, dot, 2, dot, 2   1 red
//   2      DOT       dot, 2 gap                      6 magenta
//   3      DASHDOT   8 dash, 2 gap, dot, 2 gap       5 blue
//   4      BORDER    8, 2, 8, 2, dot, 2              7 black on a light ground
//   other  CONTINUOUS                                7 black
//
// A drawing unit becomes half a millimetre on the map (a dot is a quarter).
#pragma once

#include <string>
#include <string_view>

namespace plenta {

// The QML document of the style, a rule per class on the field "class".
std::string boundary_style_qml();

// The look of a line of class `class_code` ("1", "5", ...) as an OGR feature style string:
// "1" -> PEN(c:#FF0000,w:0.4mm,p:"4mm 1mm 0.25mm 1mm 0.25mm 1mm"), "5" -> PEN(c:#000000,w:0.4mm).
std::string boundary_style_string(std::string_view class_code);

// The SLD document of the style for the layer `layer_name`.
std::string boundary_style_sld(const std::string& layer_name);

inline constexpr const char* kStyleName = "PLENTA boundary classes";

}  // namespace plenta
