// The drawing's classes as OGR pens.
#include "gdal_driver/mby_style.h"

#include <array>

namespace plenta::gdal_driver {

namespace {

struct ClassPen {
  std::string_view class_code;  // "" for every other class
  const char* name;
  const char* pen;
};

// The drawing's units at 0.5 mm, its dots at 0.25 mm, as the QGIS style has them.
constexpr std::array<ClassPen, 5> kPens{{
    {"1", "class1", "PEN(c:#FF0000,w:0.4mm,p:\"4mm 1mm 0.25mm 1mm 0.25mm 1mm\")"},
    {"2", "class2", "PEN(c:#FF00FF,w:0.4mm,p:\"0.25mm 1mm\")"},
    {"3", "class3", "PEN(c:#0000FF,w:0.4mm,p:\"4mm 1mm 0.25mm 1mm\")"},
    {"4", "class4", "PEN(c:#000000,w:0.4mm,p:\"4mm 1mm 4mm 1mm 0.25mm 1mm\")"},
    {"", "other", "PEN(c:#000000,w:0.4mm)"},
}};

}  // namespace

const char* class_style(std::string_view class_code) {
  for (const ClassPen& pen : kPens) {
    if (pen.class_code == class_code) return pen.pen;
  }
  return kPens.back().pen;
}

std::unique_ptr<OGRStyleTable> class_style_table() {
  auto table = std::make_unique<OGRStyleTable>();
  for (const ClassPen& pen : kPens) table->AddStyle(pen.name, pen.pen);
  return table;
}

}  // namespace plenta::gdal_driver
