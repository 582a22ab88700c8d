// DatumShift: the coordinate operations from the data's geographic system to the layer's,
// chosen through PROJ for the data's own area, so that the run can say which ones took
// how many vertices and how accurate PROJ states them to be; applied by each writer on
// its own thread.
//
//   DatumShift shift = choose_datum_shift(tokyo_wkt, wgs84_wkt, true, file_area);
//   DatumShift::Applied apply(shift);   // one per thread
//   apply.transform(xs, ys);            // longitude/latitude in, the target's x/y out
//   apply.tally_into(run_tally);        // once the file is written
//   run_tally.note("Tokyo", "WGS 84")
//     // "datum shift Tokyo -> WGS 84: 90 vertices by PROJ's operation "Tokyo to WGS 84
//     //  (108)" (EPSG:15484), stated accuracy 9 m"
//
// PROJ lists the operations between two systems for an area of interest (the file's
// extent) best first, leaving out those whose grid is not installed in its data path
// (PROJ_DATA). Each vertex takes the first of them whose area of use holds it and that
// can transform it, as cs2cs does: a grid installed but not covering a vertex hands that
// vertex to the next (Tokyo to JGD2000 (2), EPSG:6712, on tky2jgd.gsb, else Tokyo to
// JGD2000 (1), EPSG:15483). A vertex for whose place EPSG gives an operation within a
// smaller area than the one taken, whose grid is missing or does not cover the vertex,
// gets no stated accuracy: the one taken is EPSG's for elsewhere (JGD2000 to JGD2011 (2),
// EPSG:6698, "excluding northern prefectures", in Miyagi, where JGD2000 to JGD2011 (1),
// EPSG:6713, needs touhokutaiheiyouoki2011.gsb).
//
// Where the data's datum is Tokyo and the target's another, the way through JGD2000 is
// taken when it is stated to be more accurate for the area than the direct one: with
// tky2jgd.gsb installed, Tokyo to JGD2000 (2) and then JGD2000 to WGS 84 beat the 9 m
// Helmert shift of Tokyo to WGS 84 (108) (EPSG:15484) that PROJ would otherwise take.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace plenta {

// A region in degrees of longitude and latitude: an operation's area of use as PROJ gives
// it, or the data's extent. West beyond east: the region crosses the antimeridian.
struct GeoArea {
  double west = -180.0;
  double south = -90.0;
  double east = 180.0;
  double north = 90.0;

  bool contains(double longitude, double latitude) const;
  // Inside `other` and smaller than it.
  bool strictly_within(const GeoArea& other) const;
  // The smallest region holding this one and the point.
  void extend(double longitude, double latitude);
};

struct OperationStep {
  std::string name;       // PROJ's: "Tokyo to JGD2000 (2)"
  std::string code;       // "EPSG:6712", or "" for one PROJ made up
  double accuracy = -1;   // metres, as stated; -1 when unknown
  bool datum_change = false;  // false for a map projection or a change of units alone
  std::string pipeline;   // the step as a PROJ string, longitude/latitude (x, y) order
  std::optional<GeoArea> area;  // its area of use; none: PROJ gives none
  // PROJ's stand-in where no operation covers the place ("Ballpark geographic offset"):
  // the datum is not shifted at all.
  bool ballpark = false;
};

// An operation EPSG gives for a place that PROJ cannot use here: its grid is missing.
struct MissingOperation {
  std::string name;
  std::string code;
  std::string grids;  // the missing ones: "tky2jgd.gsb, touhokutaiheiyouoki2011.gsb"
  GeoArea area;
};

// One stage of the shift, from one system to the next (Tokyo to JGD2000, then JGD2000 to
// the target; or directly): the operations PROJ can use for the data's area, best first,
// and those it cannot.
struct ShiftStage {
  std::vector<OperationStep> operations;
  std::vector<MissingOperation> missing;
};

// How many vertices of the run took which way, summed over its files (any thread).
class ShiftTally {
 public:
  void add(const std::string& way, std::size_t vertices);
  // One line a way, in the order first met: "datum shift Tokyo -> JGD2000: 45 vertices by
  // PROJ's operation ..., stated accuracy 0.2 m; 45 vertices by ..."; "" when no vertex
  // was shifted.
  std::string note(const std::string& from, const std::string& to) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> ways_;
  std::map<std::string, std::size_t> vertices_;
};

class DatumShift {
 public:
  std::vector<ShiftStage> stages;

  // Whether a stage changes the datum (a projection alone is no datum shift).
  bool shifts_datum() const;

  // The operations made for one thread: PROJ's objects are not shared between threads.
  class Applied {
   public:
    explicit Applied(const DatumShift& shift);
    ~Applied();
    Applied(const Applied&) = delete;
    Applied& operator=(const Applied&) = delete;
    // Each x (longitude) and y (latitude) in place, each vertex by the first operation of
    // each stage whose area holds it and that transforms it (else by the first that
    // transforms it at all); false when a point cannot be transformed (it is then
    // infinite). The ways taken are counted when `counted`.
    bool transform(std::vector<double>& xs, std::vector<double>& ys, bool counted = true);
    // The ways of the last transform's vertices counted (a feature kept after a filter).
    void count_last();
    // The ways counted so far added to `tally`, and the counts started again.
    void tally_into(ShiftTally& tally);

   private:
    struct Objects;
    std::unique_ptr<Objects> objects_;
  };
};

// The best operations from `source_wkt` to `target_wkt` (WKT of two systems) for `area`
// (the data's extent in the source's degrees; none: wherever the systems are used), or
// through JGD2000 as above when `source_is_tokyo`. GeoSettingError when PROJ has none.
DatumShift choose_datum_shift(const std::string& source_wkt, const std::string& target_wkt, bool source_is_tokyo,
                              const std::optional<GeoArea>& area = std::nullopt);

}  // namespace plenta
