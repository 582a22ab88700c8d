// DatumShift: the coordinate operation from the data's geographic system to the layer's,
// chosen once through PROJ so that the run can say which one it is and how accurate
// PROJ states it to be, and applied by each writer on its own thread.
//
//   DatumShift shift = choose_datum_shift(tokyo_wkt, wgs84_wkt);
//   shift.description()  // "Tokyo to WGS 84 (108)" (EPSG:15484), stated accuracy 9 m
//   DatumShift::Applied apply(shift);   // one per thread
//   apply.transform(xs, ys);            // longitude/latitude in, the target's x/y out
//
// PROJ lists the operations between two systems best first, leaving out those whose grid
// is not installed in its data path (PROJ_DATA). Where the data's datum is Tokyo and the
// target's another, the way through JGD2000 is taken when it is stated to be more
// accurate than the direct one: with tky2jgd.gsb installed, Tokyo to JGD2000 (2)
// (EPSG:6712, 0.2 m) and then JGD2000 to WGS 84 beat the 9 m Helmert shift of Tokyo to
// WGS 84 (108) (EPSG:15484) that PROJ would otherwise take for GeoJSON.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace plenta {

struct OperationStep {
  std::string name;       // PROJ's: "Tokyo to JGD2000 (2)"
  std::string code;       // "EPSG:6712", or "" for one PROJ made up
  double accuracy = -1;   // metres, as stated; -1 when unknown
  bool datum_change = false;  // false for a map projection or a change of units alone
  std::string pipeline;   // the step as a PROJ string, longitude/latitude (x, y) order
};

class DatumShift {
 public:
  std::vector<OperationStep> steps;

  // Whether a step changes the datum (a projection alone is no datum shift).
  bool shifts_datum() const;
  // The stated accuracy of the whole: the sum of the steps' (-1 when one is unknown).
  double accuracy() const;
  // "Tokyo to JGD2000 (2) (EPSG:6712) + JGD2000 to WGS 84 (1) (EPSG:1826)".
  std::string operations() const;

  // The operation made for one thread: PROJ's objects are not shared between threads.
  class Applied {
   public:
    explicit Applied(const DatumShift& shift);
    ~Applied();
    Applied(const Applied&) = delete;
    Applied& operator=(const Applied&) = delete;
    // Each x (longitude) and y (latitude) in place; false when a point cannot be
    // transformed (it is then infinite).
    bool transform(std::vector<double>& xs, std::vector<double>& ys) const;

   private:
    struct Objects;
    std::unique_ptr<Objects> objects_;
  };
};

// What the run says of the shift on standard error, once:
//   "datum shift Tokyo -> WGS 84: PROJ's operation "Tokyo to WGS 84 (108)" (EPSG:15484),
//    stated accuracy 9 m"
std::string datum_shift_note(const DatumShift& shift, const std::string& from, const std::string& to);

// The best operation from `source_wkt` to `target_wkt` (WKT of two systems), or through
// JGD2000 as above when `source_is_tokyo`. GeoSettingError when PROJ has none.
DatumShift choose_datum_shift(const std::string& source_wkt, const std::string& target_wkt, bool source_is_tokyo);

}  // namespace plenta
