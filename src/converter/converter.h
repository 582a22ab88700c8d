// The converter as a library: a map boundary file's lines in, the DXF entities of its
// drawing out, through the extent pass and the conversion pass.
//
//   #include "converter/converter.h"
//   #include "converter/memory_lines.h"
//
//   plenta::Converter converter;                     // square and counts all 0
//   plenta::MemoryLineSource source(mby_bytes);      // or any LineSource
//   plenta::StringLineSink sink;                     // or any LineSink
//   plenta::QuietObserver observer;                  // or any PassObserver
//   try {
//     converter.convert_whole(source, sink, observer);  // both passes and the trailer
//   } catch (const plenta::RaisedError& error) {
//     error.code();  // 62: the file is empty; 6: a field overflows a single; ...
//   }
//   // sink.text(): "POLYLINE\r\n  8\r\nA\r\n ... EOF\r\n", the bytes that follow the
//   // header template in the drawing.
//
// Line sources, sinks and observers are described in pass_interfaces.h. A failure is the
// system's numbered code, the one the dialogue would report, carried by a RaisedError;
// raise_error only throws, so a failure in one thread touches nothing in another.
//
// A converter holds the pass state that outlives a pass (the current square, the vertex
// target and count): a second conversion with the same converter starts where the first
// left, as the dialogue's second job does. There is no other state, so each thread with
// a converter of its own converts independently of every other.
#pragma once

#include "converter/entity_lines.h"
#include "converter/extent_measure.h"
#include "converter/pass_interfaces.h"
#include "converter/pass_state.h"
#include "converter/record_conversion.h"

namespace plenta {

class Converter {
 public:
  // The extent pass: reads `source` from its first line to its end. Gives the grid
  // origin and the scale; changes nothing in the converter.
  template <LineSource Source, PassObserver Observer>
  GridPlacement measure_extent(Source& source, Observer& observer) {
    return plenta::measure_extent(source, observer);
  }

  // The conversion pass: reads `source` from its first line to its end and writes one
  // polyline per line record (class "9" excepted) to `sink`.
  template <LineSource Source, LineSink Sink, PassObserver Observer>
  void convert_records(Source& source, Sink& sink, const GridPlacement& placement, Observer& observer) {
    plenta::convert_records(source, sink, placement, state_, observer);
  }

  // The drawing's closing groups, once after the conversion pass.
  template <LineSink Sink, PassObserver Observer>
  void write_trailer(Sink& sink, Observer& observer) {
    plenta::write_trailer(sink, observer);
  }

  // The whole of the drawing after its header template: the extent pass, `source`
  // rewound, the conversion pass and the trailer, as a job runs them.
  template <LineSource Source, LineSink Sink, PassObserver Observer>
    requires requires(Source& source) { source.rewind(); }
  void convert_whole(Source& source, Sink& sink, Observer& observer) {
    const GridPlacement placement = measure_extent(source, observer);
    source.rewind();
    convert_records(source, sink, placement, observer);
    write_trailer(sink, observer);
  }

  // The pass state carried from one conversion to the next.
  ConversionState& state() { return state_; }
  const ConversionState& state() const { return state_; }

 private:
  ConversionState state_;
};

}  // namespace plenta
