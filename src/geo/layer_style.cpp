// The drawing's classes as QML and SLD: one table of linetypes and colours, two documents.
#include "geo/layer_style.h"

#include <array>
#include <string_view>

namespace plenta {

namespace {

// One row feeds three outputs: the QML, the SLD and the OGR style string. The colour and the
// dashes are therefore each held in two notations that have to change together. For class 1 the 4
// mm dash, 1 mm gap and 0.25 mm dot of dashes_mm are 8, 2 and 1 in dashes_px. The row with the
// empty code must stay last, because boundary_style_string takes the last row as its fallback.
struct ClassLook {
  std::string_view class_code;  // "" for every other class
  std::string_view linetype;
  // The QML adds ",255" to this for an opaque colour, so it holds three components only.
  std::string_view rgb;          // "255,0,0"
  std::string_view hex;          // "#ff0000"
  std::string_view dashes_mm;    // QGIS custom dash, dash;gap;... in millimetres; "" solid
  std::string_view dashes_px;    // SLD stroke-dasharray; "" solid
};

// The drawing's units at 0.5 mm; its dots (length 0) as 0.25 mm.
constexpr std::array<ClassLook, 5> kLooks{{
    {"1", "DIVIDE", "255,0,0", "#ff0000", "4;1;0.25;1;0.25;1", "8 2 1 2 1 2"},
    {"2", "DOT", "255,0,255", "#ff00ff", "0.25;1", "1 2"},
    {"3", "DASHDOT", "0,0,255", "#0000ff", "4;1;0.25;1", "8 2 1 2"},
    {"4", "BORDER", "0,0,0", "#000000", "4;1;4;1;0.25;1", "8 2 8 2 1 2"},
    {"", "CONTINUOUS", "0,0,0", "#000000", "", ""},
}};

// The value goes in unescaped, which holds as long as callers pass only table entries and literals
// without markup characters.
std::string option(std::string_view name, std::string_view value) {
  return "            <Option name=\"" + std::string(name) + "\" type=\"QString\" value=\"" + std::string(value) + "\"/>\n";
}

// Works in one pass over the input, so the ampersand of an entity just written is not escaped
// again: "a<b&c" becomes "a&lt;b&amp;c". Bytes of multi-byte UTF-8 characters fall to the default
// case and pass through unchanged.
std::string xml_text(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// Gives "class 1 (DIVIDE)" or "other classes (CONTINUOUS)". Both documents insert the label
// without escaping, so linetype names must stay free of markup characters.
std::string label_of(const ClassLook& look) {
  return look.class_code.empty() ? "other classes (" + std::string(look.linetype) + ")"
                                 : "class " + std::string(look.class_code) + " (" + std::string(look.linetype) + ")";
}

}  // namespace

// Rules and symbols are built in the same loop and tied together by the row index: the rule
// "class0" refers to the symbol named "0". Reordering the table renumbers both alike.
std::string boundary_style_qml() {
  std::string rules;
  std::string symbols;
  for (std::size_t i = 0; i < kLooks.size(); ++i) {
    const ClassLook& look = kLooks[i];
    // The filter stands inside a double-quoted XML attribute, hence &quot; around the field name;
    // once parsed it reads "class" = '1'. ELSE catches the features that no other rule matched.
    const std::string filter = look.class_code.empty() ? "ELSE" : "&quot;class&quot; = '" + std::string(look.class_code) + "'";
    rules += "      <rule key=\"class" + std::to_string(i) + "\" filter=\"" + filter + "\" label=\"" + label_of(look) +
             "\" symbol=\"" + std::to_string(i) + "\"/>\n";
    // For a solid row use_custom_dash is 0, so the "5;2" written as customdash has no effect on
    // the line.
    symbols += "      <symbol type=\"line\" name=\"" + std::to_string(i) +
               "\" alpha=\"1\" clip_to_extent=\"1\" force_rhr=\"0\">\n"
               "        <layer class=\"SimpleLine\" enabled=\"1\" pass=\"0\" locked=\"0\">\n"
               "          <Option type=\"Map\">\n" +
               option("line_color", std::string(look.rgb) + ",255") + option("line_width", "0.4") +
               option("line_width_unit", "MM") + option("line_style", "solid") + option("capstyle", "flat") +
               option("joinstyle", "round") + option("use_custom_dash", look.dashes_mm.empty() ? "0" : "1") +
               option("customdash", look.dashes_mm.empty() ? "5;2" : look.dashes_mm) +
               option("customdash_unit", "MM") +
               "          </Option>\n"
               "        </layer>\n"
               "      </symbol>\n";
  }
  return "<!DOCTYPE qgis PUBLIC 'http://mrcc.com/qgis.dtd' 'SYSTEM'>\n"
         "<qgis version=\"3.22.0\" styleCategories=\"Symbology\">\n"
         "  <renderer-v2 type=\"RuleRenderer\" forceraster=\"0\" symbollevels=\"0\" enableorderby=\"0\">\n"
         "    <rules key=\"root\">\n" +
         rules +
         "    </rules>\n"
         "    <symbols>\n" +
         symbols +
         "    </symbols>\n"
         "  </renderer-v2>\n"
         "</qgis>\n";
}

// The code must equal a table entry exactly. An unknown one such as "7" keeps the last row, a
// solid black pen. Class 3 gives PEN(c:#0000FF,w:0.4mm,p:"4mm 1mm 0.25mm 1mm").
std::string boundary_style_string(std::string_view class_code) {
  const ClassLook* look = &kLooks.back();
  for (const ClassLook& candidate : kLooks) {
    if (candidate.class_code == class_code) look = &candidate;
  }
  std::string hex(look->hex);
  for (char& c : hex) {
    // Only a to f change; the leading # and the digits lie outside that range.
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  std::string style = "PEN(c:" + hex + ",w:0.4mm";
  if (!look->dashes_mm.empty()) {
    // The QML dash "4;1;0.25" as OGR's pattern "4mm 1mm 0.25mm".
    std::string pattern;
    for (const char c : look->dashes_mm) {
      if (c == ';') {
        pattern += "mm ";
      } else {
        pattern += c;
      }
    }
    // Each semicolon closes the number before it with its unit, but the last number has none after
    // it, so its unit is added here.
    pattern += "mm";
    style += ",p:\"" + pattern + "\"";
  }
  return style + ")";
}

// The layer name is the one text here that comes from the caller, so it alone passes through
// xml_text.
std::string boundary_style_sld(const std::string& layer_name) {
  std::string rules;
  for (const ClassLook& look : kLooks) {
    rules += "        <se:Rule>\n          <se:Name>" + label_of(look) + "</se:Name>\n";
    // ElseFilter plays the part of the QML's ELSE: it takes the features that none of the class
    // rules matched.
    if (look.class_code.empty()) {
      rules += "          <se:ElseFilter/>\n";
    } else {
      rules += "          <ogc:Filter><ogc:PropertyIsEqualTo><ogc:PropertyName>class</ogc:PropertyName>"
               "<ogc:Literal>" + std::string(look.class_code) + "</ogc:Literal></ogc:PropertyIsEqualTo></ogc:Filter>\n";
    }
    rules += "          <se:LineSymbolizer>\n            <se:Stroke>\n"
             "              <se:SvgParameter name=\"stroke\">" + std::string(look.hex) + "</se:SvgParameter>\n"
             "              <se:SvgParameter name=\"stroke-width\">1.5</se:SvgParameter>\n";
    // A solid row leaves the parameter out altogether, since a stroke without a dash array is
    // drawn unbroken.
    if (!look.dashes_px.empty()) {
      rules += "              <se:SvgParameter name=\"stroke-dasharray\">" + std::string(look.dashes_px) +
               "</se:SvgParameter>\n";
    }
    rules += "            </se:Stroke>\n          </se:LineSymbolizer>\n        </se:Rule>\n";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<StyledLayerDescriptor version=\"1.1.0\" xmlns=\"http://www.opengis.net/sld\" "
         "xmlns:ogc=\"http://www.opengis.net/ogc\" xmlns:se=\"http://www.opengis.net/se\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xsi:schemaLocation=\"http://www.opengis.net/sld http://schemas.opengis.net/sld/1.1.0/StyledLayerDescriptor.xsd\">\n"
         "  <NamedLayer>\n    <se:Name>" + xml_text(layer_name) + "</se:Name>\n    <UserStyle>\n      <se:Name>" + kStyleName +
         "</se:Name>\n      <se:FeatureTypeStyle>\n" + rules +
         "      </se:FeatureTypeStyle>\n    </UserStyle>\n  </NamedLayer>\n</StyledLayerDescriptor>\n";
}

}  // namespace plenta
