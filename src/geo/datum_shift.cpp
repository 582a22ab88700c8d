// The coordinate operations between the data's system and the layer's, asked of PROJ for
// the data's area, and each vertex taken by the first that holds and transforms it.
#include "geo/datum_shift.h"

#include <proj.h>

#include <algorithm>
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
  // A Context has to be declared before the objects made in it: destruction runs in reverse order,
  // and PROJ objects must go before their context.
  PJ_CONTEXT* context = proj_context_create();
  ~Context() { proj_context_destroy(context); }
  Context() = default;
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
};

// Owns one PJ, or null when PROJ made nothing, so it is tested before use. Copying is deleted
// because two owners would destroy the same PJ twice.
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
  // When PROJ gives no datum object for either system the answer is false, so stage_between then
  // treats the pair as a datum change.
  Object datum_a(proj_crs_get_datum(context, a));
  Object datum_b(proj_crs_get_datum(context, b));
  if (!datum_a || !datum_b) return false;
  return proj_is_equivalent_to_with_ctx(context, datum_a.object, datum_b.object, PJ_COMP_EQUIVALENT) != 0;
}

std::optional<GeoArea> area_of_use(PJ_CONTEXT* context, const PJ* operation) {
  GeoArea area;
  // PROJ reports an unknown bound as -1000, which must not pass for a longitude. No value means
  // that the operation states no area.
  if (proj_get_area_of_use(context, operation, &area.west, &area.south, &area.east, &area.north, nullptr) == 0 ||
      area.west == -1000.0) {
    return std::nullopt;
  }
  return area;
}

std::string code_of(const PJ* operation) {
  const char* authority = proj_get_id_auth_name(operation, 0);
  const char* code = proj_get_id_code(operation, 0);
  return authority != nullptr && code != nullptr ? std::string(authority) + ":" + code : "";
}

// The operations from `source` to `target` that PROJ lists for `area` (partly inside
// it, as an operation for a part of the data serves that part), best first; with
// `availability` PROJ_GRID_AVAILABILITY_DISCARD_OPERATION_IF_MISSING_GRID those it can
// use, with PROJ_GRID_AVAILABILITY_IGNORED those whose grids are missing too.
PJ_OBJ_LIST* listed_operations(PJ_CONTEXT* context, const PJ* source, const PJ* target,
                               const std::optional<GeoArea>& area, PROJ_GRID_AVAILABILITY_USE availability) {
  PJ_OPERATION_FACTORY_CONTEXT* factory = proj_create_operation_factory_context(context, nullptr);
  proj_operation_factory_context_set_grid_availability_use(context, factory, availability);
  proj_operation_factory_context_set_spatial_criterion(context, factory, PROJ_SPATIAL_CRITERION_PARTIAL_INTERSECTION);
  // Without an area PROJ lists operations for the systems wherever they apply; with one, those
  // that touch it at least partly.
  if (area) proj_operation_factory_context_set_area_of_interest(context, factory, area->west, area->south, area->east,
                                                                area->north);
  PJ_OBJ_LIST* operations = proj_create_operations(context, source, target, factory);
  proj_operation_factory_context_destroy(factory);
  return operations;
}

// Two listings are made. The first gives the operations that can run, kept in PROJ's order,
// because transform tries them by index. The second, made only for a datum change, gives those
// that lack a grid; they transform nothing and serve only to explain in the note why a vertex has
// no stated accuracy.
ShiftStage stage_between(PJ_CONTEXT* context, const PJ* source, const PJ* target, const std::optional<GeoArea>& area) {
  ShiftStage stage;
  const bool datum_change = !same_datum(context, source, target);
  PJ_OBJ_LIST* usable =
      listed_operations(context, source, target, area, PROJ_GRID_AVAILABILITY_DISCARD_OPERATION_IF_MISSING_GRID);
  const int count = usable != nullptr ? proj_list_get_count(usable) : 0;
  for (int i = 0; i < count; ++i) {
    Object operation(proj_list_get(context, usable, i));
    if (!operation || proj_coordoperation_is_instantiable(context, operation.object) == 0) continue;
    // x = longitude, y = latitude (or easting, northing) whatever the systems' axis order.
    Object normalized(proj_normalize_for_visualization(context, operation.object));
    if (!normalized) continue;
    // The returned text belongs to the normalized object, so it is copied into the step before
    // that object goes at the end of this turn of the loop.
    const char* pipeline = proj_as_proj_string(context, normalized.object, PJ_PROJ_5, nullptr);
    if (pipeline == nullptr) continue;
    OperationStep step;
    const char* name = proj_get_name(operation.object);
    step.name = name != nullptr ? name : "";
    step.code = code_of(operation.object);
    step.accuracy = proj_coordoperation_get_accuracy(context, operation.object);
    step.datum_change = datum_change;
    step.pipeline = pipeline;
    step.area = area_of_use(context, operation.object);
    step.ballpark = proj_coordoperation_has_ballpark_transformation(context, operation.object) != 0;
    stage.operations.push_back(std::move(step));
  }
  if (usable != nullptr) proj_list_destroy(usable);
  // Without a datum change, missing stays empty and the note gives no reason about grids that are
  // not installed.
  if (!datum_change) return stage;

  PJ_OBJ_LIST* all = listed_operations(context, source, target, area, PROJ_GRID_AVAILABILITY_IGNORED);
  const int listed = all != nullptr ? proj_list_get_count(all) : 0;
  for (int i = 0; i < listed; ++i) {
    Object operation(proj_list_get(context, all, i));
    // The test is the reverse of the one above: what can be instantiated is already among the
    // usable operations.
    if (!operation || proj_coordoperation_is_instantiable(context, operation.object) != 0) continue;
    const std::optional<GeoArea> its_area = area_of_use(context, operation.object);
    // A missing operation is matched to vertices by place, so one without an area could not be
    // matched.
    if (!its_area) continue;
    MissingOperation missing;
    const char* name = proj_get_name(operation.object);
    missing.name = name != nullptr ? name : "";
    missing.code = code_of(operation.object);
    missing.area = *its_area;
    for (int g = 0; g < proj_coordoperation_get_grid_used_count(context, operation.object); ++g) {
      const char* short_name = nullptr;
      int available = 0;
      if (proj_coordoperation_get_grid_used(context, operation.object, g, &short_name, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, &available) != 0 &&
          available == 0 && short_name != nullptr) {
        // Several absent grids are joined as "a, b"; grids that are installed are left out.
        missing.grids += (missing.grids.empty() ? "" : ", ") + std::string(short_name);
      }
    }
    stage.missing.push_back(std::move(missing));
  }
  if (all != nullptr) proj_list_destroy(all);
  return stage;
}

// The accuracy of a way that has a datum change, by the first operation of each stage,
// for comparing: unknown counts as worst.
double comparable_accuracy(const std::vector<ShiftStage>& stages) {
  // Each stage must have at least one operation, as front() is read. Stages on one datum add
  // nothing. Stages of 0.2 and 1 give 1.2, while a single unknown accuracy (negative) makes the
  // whole way infinite.
  double total = 0.0;
  for (const ShiftStage& stage : stages) {
    const OperationStep& step = stage.operations.front();
    if (!step.datum_change) continue;
    if (step.accuracy < 0) return std::numeric_limits<double>::infinity();
    total += step.accuracy;
  }
  return total;
}

std::string metres(double value) {
  // %g drops trailing zeros, so 0.20 prints as "0.2" and 1.0 as "1"; with its six significant
  // digits the text fits in 32 bytes.
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string quoted(const std::string& name, const std::string& code) {
  return "\"" + name + "\"" + (code.empty() ? "" : " (" + code + ")");
}

// What a vertex met in a stage besides its operation.
constexpr int kInItsArea = -1;
// Set for a vertex taken in transform's second pass, where areas are ignored. The value lies
// between -1 and the codes from -3 down, so tally_into can tell the cases apart by comparison.
constexpr int kOutsideEveryArea = -2;
// kUncovered - k: operation k, ranked before the one taken and EPSG's for the vertex's
// place, could not transform it (its grid does not cover it); else (0 and up) the index of
// a missing operation for its place.
constexpr int kUncovered = -3;

}  // namespace

// Edges count as inside. An area with west greater than east crosses the 180th meridian: from 170
// to -170 it holds 175 and -175 but not 0.
bool GeoArea::contains(double longitude, double latitude) const {
  if (latitude < south || latitude > north) return false;
  if (west <= east) return longitude >= west && longitude <= east;
  return longitude >= west || longitude <= east;
}

// Equal areas are not within each other: at least one side must lie further in. An area that
// crosses the 180th meridian on either side of the comparison gives false.
bool GeoArea::strictly_within(const GeoArea& other) const {
  if (west > east || other.west > other.east) return false;
  const bool inside = west >= other.west && east <= other.east && south >= other.south && north <= other.north;
  return inside && (west > other.west || east < other.east || south > other.south || north < other.north);
}

// Grows by minimum and maximum, so an area with west at most east stays that way and does not come
// to wrap. A NaN compares false and leaves the sides as they are.
void GeoArea::extend(double longitude, double latitude) {
  west = std::min(west, longitude);
  east = std::max(east, longitude);
  south = std::min(south, latitude);
  north = std::max(north, latitude);
}

// ways_ keeps the order in which the ways first came and vertices_ their sums, so the note lists
// ways in order of first appearance. Both change under the lock, which lets several threads add to
// one tally.
void ShiftTally::add(const std::string& way, std::size_t vertices) {
  if (vertices == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  auto [entry, added] = vertices_.try_emplace(way, 0);
  if (added) ways_.push_back(way);
  entry->second += vertices;
}

std::string ShiftTally::note(const std::string& from, const std::string& to) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string ways;
  for (const std::string& way : ways_) {
    if (!ways.empty()) ways += "; ";
    ways += fill(translated("%1 vertices by %2"), {std::to_string(vertices_.at(way)), way});
  }
  // With nothing added the note is empty, without even the names of the systems.
  return ways.empty() ? "" : fill(translated("datum shift %1 -> %2: %3"), {from, to, ways});
}

bool DatumShift::shifts_datum() const {
  for (const ShiftStage& stage : stages) {
    // The first operation speaks for its stage, since stage_between gives the same datum_change to
    // every operation of one stage.
    if (!stage.operations.empty() && stage.operations.front().datum_change) return true;
  }
  return false;
}

// Starts with the direct way as a single stage. For Tokyo data it also builds a way of two stages
// through JGD2000 (EPSG:4612) and takes that one only when its comparable accuracy is strictly
// better. If the direct accuracy is unknown and the two stages state 0.2 and 1, infinity loses to
// 1.2 and the way through JGD2000 wins; a tie keeps the direct way.
DatumShift choose_datum_shift(const std::string& source_wkt, const std::string& target_wkt, bool source_is_tokyo,
                              const std::optional<GeoArea>& area) {
  Context context;
  // Asking whether an operation whose grid is missing can be made has PROJ print that it
  // cannot: the missing ones are the answer looked for here, not a fault.
  proj_log_level(context.context, PJ_LOG_NONE);
  Object source(proj_create(context.context, source_wkt.c_str()));
  Object target(proj_create(context.context, target_wkt.c_str()));
  if (!source || !target) throw GeoSettingError(translated("PROJ cannot read the coordinate systems"));
  DatumShift shift;
  shift.stages.push_back(stage_between(context.context, source.object, target.object, area));
  if (shift.stages.front().operations.empty()) {
    throw GeoSettingError(translated("PROJ has no transformation to the target system"));
  }

  if (source_is_tokyo && shift.shifts_datum()) {
    Object jgd2000(proj_create_from_database(context.context, "EPSG", "4612", PJ_CATEGORY_CRS, 0, nullptr));
    // For a target on JGD2000's own datum, the second stage would change no datum, so the detour
    // is not tried.
    if (jgd2000 && !same_datum(context.context, jgd2000.object, target.object)) {
      std::vector<ShiftStage> way = {stage_between(context.context, source.object, jgd2000.object, area),
                                     stage_between(context.context, jgd2000.object, target.object, area)};
      // Both stages are checked for operations first, because comparable_accuracy reads the first
      // one of each.
      if (!way[0].operations.empty() && !way[1].operations.empty() &&
          comparable_accuracy(way) < comparable_accuracy(shift.stages)) {
        shift.stages = std::move(way);
      }
    }
  }
  return shift;
}

// The destructor body destroys the operations, and only then does the context member go. `shift`
// is a borrowed pointer, so the DatumShift must outlive the Applied made from it.
struct DatumShift::Applied::Objects {
  Context context;
  const DatumShift* shift = nullptr;
  std::vector<std::vector<PJ*>> stages;  // one object per operation of each stage
  // Per way (for each stage, the operation's index and what the vertex met there), the
  // vertices that took it.
  std::map<std::vector<int>, std::size_t> ways;
  std::vector<std::vector<int>> last;  // the ways of the last transform's vertices
  ~Objects() {
    for (std::vector<PJ*>& operations : stages) {
      for (PJ* operation : operations) proj_destroy(operation);
    }
  }
};

// Makes one PROJ object per operation, at the same indexes as in the shift, which transform relies
// on. If one cannot be made, objects_ already owns the earlier ones and frees them as the
// exception leaves.
DatumShift::Applied::Applied(const DatumShift& shift) : objects_(std::make_unique<Objects>()) {
  objects_->shift = &shift;
  for (const ShiftStage& stage : shift.stages) {
    objects_->stages.emplace_back();
    for (const OperationStep& step : stage.operations) {
      PJ* made = proj_create(objects_->context.context, step.pipeline.c_str());
      if (made == nullptr) throw GeoSettingError(fill(translated("PROJ cannot make the operation %1"), {step.name}));
      objects_->stages.back().push_back(made);
    }
  }
}

// Defined here because the unique_ptr needs the complete Objects type to destroy it.
DatumShift::Applied::~Applied() = default;

// Transforms xs and ys in place, stage by stage, and records how each vertex went. Both vectors
// must have the same length. A vertex that cannot be transformed becomes infinite and makes the
// result false, while the others keep their results. The PROJ objects and the records change
// without a lock, so one Applied serves one thread at a time.
bool DatumShift::Applied::transform(std::vector<double>& xs, std::vector<double>& ys, bool counted) {
  const std::size_t count = xs.size();
  // Two numbers per stage and vertex: the operation taken and what was met. With two stages,
  // vertex 3's second stage starts at 3 * 4 + 2 = 14.
  std::vector<int> ways(count * 2 * objects_->stages.size(), 0);
  std::vector<std::size_t> chosen;
  std::vector<double> x;
  std::vector<double> y;
  for (std::size_t s = 0; s < objects_->stages.size(); ++s) {
    const ShiftStage& stage = objects_->shift->stages[s];
    const std::vector<PJ*>& operations = objects_->stages[s];
    std::vector<int> taken(count, -1);
    std::vector<int> met(count, kInItsArea);
    // Areas are tested and operations run on the coordinates as the stage received them. xs and ys
    // fill with results meanwhile, and the next stage starts from those.
    const std::vector<double> from_x = xs;
    const std::vector<double> from_y = ys;
    // First each vertex by the first operation whose area holds it; then what is left by
    // the first that transforms it at all, outside every area.
    for (const bool in_area : {true, false}) {
      for (std::size_t k = 0; k < operations.size(); ++k) {
        const std::optional<GeoArea>& area = stage.operations[k].area;
        chosen.clear();
        for (std::size_t i = 0; i < count; ++i) {
          // An operation without a stated area counts as holding every vertex. A vertex already
          // taken is left alone, so the earlier operation wins.
          if (taken[i] < 0 && (!in_area || !area || area->contains(from_x[i], from_y[i]))) chosen.push_back(i);
        }
        if (chosen.empty()) continue;
        x.resize(chosen.size());
        y.resize(chosen.size());
        for (std::size_t j = 0; j < chosen.size(); ++j) {
          x[j] = from_x[chosen[j]];
          y[j] = from_y[chosen[j]];
        }
        proj_trans_generic(operations[k], PJ_FWD, x.data(), sizeof(double), x.size(), y.data(), sizeof(double),
                           y.size(), nullptr, 0, 0, nullptr, 0, 0);
        // A vertex that fails leaves an error set on the operation. Failures are read from the
        // coordinates instead, so the error is cleared before the next use.
        proj_errno_reset(operations[k]);
        for (std::size_t j = 0; j < chosen.size(); ++j) {
          // A failed vertex stays untaken, with its input intact in from_x and from_y, so the next
          // operation can try it.
          if (!std::isfinite(x[j]) || !std::isfinite(y[j])) continue;
          xs[chosen[j]] = x[j];
          ys[chosen[j]] = y[j];
          taken[chosen[j]] = static_cast<int>(k);
          if (!in_area) met[chosen[j]] = kOutsideEveryArea;
        }
      }
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (taken[i] < 0) {
        xs[i] = std::numeric_limits<double>::infinity();
        ys[i] = std::numeric_limits<double>::infinity();
        continue;
      }
      const OperationStep& step = stage.operations[static_cast<std::size_t>(taken[i])];
      const GeoArea whole = step.area.value_or(GeoArea{});
      // A missing operation is noted when its area holds the vertex and is strictly smaller than
      // that of the operation taken, so it fits the place more closely. If the one taken covers
      // 120 to 155 east and 20 to 46 north, and a missing one 135 to 140 and 34 to 38, a vertex at
      // 136, 35 notes the missing one. The first match stays, and a vertex outside every area
      // keeps that mark.
      for (std::size_t m = 0; m < stage.missing.size() && met[i] == kInItsArea; ++m) {
        const GeoArea& its_area = stage.missing[m].area;
        if (its_area.contains(from_x[i], from_y[i]) && its_area.strictly_within(whole)) met[i] = static_cast<int>(m);
      }
      // Reached only for a vertex taken in the first pass without a missing match. An earlier
      // operation whose area holds it was therefore tried and failed.
      for (int k = 0; k < taken[i] && met[i] == kInItsArea; ++k) {
        const std::optional<GeoArea>& its_area = stage.operations[static_cast<std::size_t>(k)].area;
        if (its_area && its_area->contains(from_x[i], from_y[i]) && its_area->strictly_within(whole)) {
          // For k = 1 this stores -4, and tally_into gets the index back as -3 - (-4) = 1.
          met[i] = kUncovered - k;
        }
      }
      ways[i * 2 * objects_->stages.size() + 2 * s] = taken[i];
      ways[i * 2 * objects_->stages.size() + 2 * s + 1] = met[i];
    }
  }
  bool all = true;
  const std::size_t width = 2 * objects_->stages.size();
  objects_->last.clear();
  for (std::size_t i = 0; i < count; ++i) {
    if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) {
      all = false;
      continue;
    }
    // Only vertices that end finite leave a way, so the count covers what was really transformed.
    objects_->last.emplace_back(ways.begin() + static_cast<std::ptrdiff_t>(i * width),
                                ways.begin() + static_cast<std::ptrdiff_t>((i + 1) * width));
  }
  // With `counted` false the ways wait in `last` until count_last is called; another transform
  // before that discards them.
  if (counted) count_last();
  return all;
}

void DatumShift::Applied::count_last() {
  for (const std::vector<int>& way : objects_->last) ++objects_->ways[way];
  // Cleared so that a second call does not count the same vertices again.
  objects_->last.clear();
}

// Turns each recorded way into a sentence and adds its vertices to the run's tally. Ways that
// differ in their numbers but read the same share one entry there. The ways are cleared at the
// end, so a later call adds only what was counted since.
void DatumShift::Applied::tally_into(ShiftTally& tally) {
  const DatumShift& shift = *objects_->shift;
  for (const auto& [way, vertices] : objects_->ways) {
    std::string operations;
    std::string unstated;
    double accuracy = 0.0;
    bool known = true;
    for (std::size_t s = 0; s < shift.stages.size(); ++s) {
      const ShiftStage& stage = shift.stages[s];
      const OperationStep& step = stage.operations[static_cast<std::size_t>(way[2 * s])];
      const int met = way[2 * s + 1];
      if (!operations.empty()) operations += " + ";
      operations += quoted(step.name, step.code);
      // Only stages that change the datum count towards the accuracy. An unknown one is negative
      // and spoils the sum, but `known` then keeps the sum from being printed.
      if (step.datum_change) {
        if (step.accuracy < 0) known = false;
        accuracy += step.accuracy;
      }
      // At most one reason is given per stage, the ballpark case first, and a later stage's reason
      // replaces an earlier one.
      if (step.ballpark && step.datum_change) {
        unstated = translated("no accuracy stated: no operation covers their place (PROJ's ballpark offset leaves "
                              "the datum as it is)");
      } else if (met == kOutsideEveryArea) {
        unstated = fill(translated("no accuracy stated: they lie outside the area of use of %1"),
                        {quoted(step.name, step.code)});
      } else if (met <= kUncovered) {
        const OperationStep& better = stage.operations[static_cast<std::size_t>(kUncovered - met)];
        unstated = fill(translated("no accuracy stated: EPSG's operation for their place, %1, cannot transform "
                                   "them (its grid does not cover them)"),
                        {quoted(better.name, better.code)});
      } else if (met >= 0) {
        const MissingOperation& missing = stage.missing[static_cast<std::size_t>(met)];
        unstated = fill(translated("no accuracy stated: EPSG's operation for their place, %1, needs %2, which is "
                                   "not installed"),
                        {quoted(missing.name, missing.code), missing.grids});
      }
    }
    // A reason takes the place of the figure, because the sum describes the operations, not
    // vertices that fell outside their terms. Without one, stages of 0.2 and 1 give "stated
    // accuracy 1.2 m".
    const std::string stated =
        !unstated.empty() ? unstated
                          : fill(translated("stated accuracy %1"), {known ? metres(accuracy) + " m" : translated("unknown")});
    tally.add(fill(translated("PROJ's operation %1, %2"), {operations, stated}), vertices);
  }
  objects_->ways.clear();
}

}  // namespace plenta
