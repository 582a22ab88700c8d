// The coordinate operation between the data's system and the layer's, asked of PROJ.
#include "geo/datum_shift.h"

#include <proj.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "geo/geo_failure.h"
#include "host/message_catalogue.h"

namespace plenta {

namespace {

using platform::fill;
using platform::translated;

// PROJ's objects, destroyed with their context.
struct Context {
  PJ_CONTEXT* context = proj_context_create();
  ~Context() { proj_context_destroy(context); }
  Context() = default;
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
};

struct Object {
  PJ* object;
  explicit Object(PJ* made) : object(made) {}
  ~Object() {
    if (object != nullptr) proj_destroy(object);
  }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  explicit operator bool() const { return object != nullptr; }
};

// True when the two systems stand on the same datum (a projection of it is the same).
bool same_datum(PJ_CONTEXT* context, const PJ* a, const PJ* b) {
  Object datum_a(proj_crs_get_datum(context, a));
  Object datum_b(proj_crs_get_datum(context, b));
  if (!datum_a || !datum_b) return false;
  return proj_is_equivalent_to_with_ctx(context, datum_a.object, datum_b.object, PJ_COMP_EQUIVALENT) != 0;
}

// The operations from `source` to `target`, best first, as PROJ ranks them for any place:
// those whose grids are missing left out.
std::vector<OperationStep> best_operation(PJ_CONTEXT* context, const PJ* source, const PJ* target) {
  PJ_OPERATION_FACTORY_CONTEXT* factory = proj_create_operation_factory_context(context, nullptr);
  proj_operation_factory_context_set_grid_availability_use(context, factory,
                                                           PROJ_GRID_AVAILABILITY_DISCARD_OPERATION_IF_MISSING_GRID);
  proj_operation_factory_context_set_spatial_criterion(context, factory, PROJ_SPATIAL_CRITERION_PARTIAL_INTERSECTION);
  PJ_OBJ_LIST* operations = proj_create_operations(context, source, target, factory);
  proj_operation_factory_context_destroy(factory);
  std::vector<OperationStep> steps;
  const int count = operations != nullptr ? proj_list_get_count(operations) : 0;
  for (int i = 0; i < count && steps.empty(); ++i) {
    Object operation(proj_list_get(context, operations, i));
    if (!operation || proj_coordoperation_is_instantiable(context, operation.object) == 0) continue;
    // x = longitude, y = latitude (or easting, northing) whatever the systems' axis order.
    Object normalized(proj_normalize_for_visualization(context, operation.object));
    if (!normalized) continue;
    const char* pipeline = proj_as_proj_string(context, normalized.object, PJ_PROJ_5, nullptr);
    if (pipeline == nullptr) continue;
    OperationStep step;
    const char* name = proj_get_name(operation.object);
    step.name = name != nullptr ? name : "";
    const char* authority = proj_get_id_auth_name(operation.object, 0);
    const char* code = proj_get_id_code(operation.object, 0);
    if (authority != nullptr && code != nullptr) step.code = std::string(authority) + ":" + code;
    step.accuracy = proj_coordoperation_get_accuracy(context, operation.object);
    step.datum_change = !same_datum(context, source, target);
    step.pipeline = pipeline;
    steps.push_back(std::move(step));
  }
  if (operations != nullptr) proj_list_destroy(operations);
  return steps;
}

// The accuracy of a way that has a datum change, for comparing: unknown counts as worst.
double comparable_accuracy(const std::vector<OperationStep>& steps) {
  double total = 0.0;
  for (const OperationStep& step : steps) {
    if (!step.datum_change) continue;
    if (step.accuracy < 0) return std::numeric_limits<double>::infinity();
    total += step.accuracy;
  }
  return total;
}

std::string metres(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

bool DatumShift::shifts_datum() const {
  for (const OperationStep& step : steps) {
    if (step.datum_change) return true;
  }
  return false;
}

double DatumShift::accuracy() const {
  double total = 0.0;
  for (const OperationStep& step : steps) {
    if (!step.datum_change) continue;
    if (step.accuracy < 0) return -1;
    total += step.accuracy;
  }
  return total;
}

std::string DatumShift::operations() const {
  std::string text;
  for (const OperationStep& step : steps) {
    if (!text.empty()) text += " + ";
    text += "\"" + step.name + "\"";
    if (!step.code.empty()) text += " (" + step.code + ")";
  }
  return text;
}

std::string datum_shift_note(const DatumShift& shift, const std::string& from, const std::string& to) {
  const double accuracy = shift.accuracy();
  const std::string stated = accuracy < 0 ? translated("unknown") : metres(accuracy) + " m";
  return fill(translated("datum shift %1 -> %2: PROJ's operation %3, stated accuracy %4"),
              {from, to, shift.operations(), stated});
}

DatumShift choose_datum_shift(const std::string& source_wkt, const std::string& target_wkt, bool source_is_tokyo) {
  Context context;
  Object source(proj_create(context.context, source_wkt.c_str()));
  Object target(proj_create(context.context, target_wkt.c_str()));
  if (!source || !target) throw GeoSettingError(translated("PROJ cannot read the coordinate systems"));
  DatumShift shift;
  shift.steps = best_operation(context.context, source.object, target.object);
  if (shift.steps.empty()) throw GeoSettingError(translated("PROJ has no transformation to the target system"));

  if (source_is_tokyo && shift.shifts_datum()) {
    Object jgd2000(proj_create_from_database(context.context, "EPSG", "4612", PJ_CATEGORY_CRS, 0, nullptr));
    if (jgd2000 && !same_datum(context.context, jgd2000.object, target.object)) {
      std::vector<OperationStep> way = best_operation(context.context, source.object, jgd2000.object);
      const std::vector<OperationStep> rest = best_operation(context.context, jgd2000.object, target.object);
      if (!way.empty() && !rest.empty()) {
        way.insert(way.end(), rest.begin(), rest.end());
        if (comparable_accuracy(way) < comparable_accuracy(shift.steps)) shift.steps = std::move(way);
      }
    }
  }
  return shift;
}

struct DatumShift::Applied::Objects {
  Context context;
  std::vector<PJ*> steps;
  ~Objects() {
    for (PJ* step : steps) proj_destroy(step);
  }
};

DatumShift::Applied::Applied(const DatumShift& shift) : objects_(std::make_unique<Objects>()) {
  for (const OperationStep& step : shift.steps) {
    PJ* made = proj_create(objects_->context.context, step.pipeline.c_str());
    if (made == nullptr) throw GeoSettingError(fill(translated("PROJ cannot make the operation %1"), {step.name}));
    objects_->steps.push_back(made);
  }
}

DatumShift::Applied::~Applied() = default;

bool DatumShift::Applied::transform(std::vector<double>& xs, std::vector<double>& ys) const {
  const std::size_t count = xs.size();
  for (PJ* step : objects_->steps) {
    proj_trans_generic(step, PJ_FWD, xs.data(), sizeof(double), count, ys.data(), sizeof(double), count, nullptr, 0, 0,
                       nullptr, 0, 0);
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) return false;
  }
  return true;
}

}  // namespace plenta
