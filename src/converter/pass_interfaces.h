// What the passes stand on: a line source they read, a line sink they write and an
// observer that sees their progress marks and polling points.
//
// The passes are templates over these three, so an adapter's calls are inlined: the
// dialogue's polling point stays the test of a flag, its line written a copy into the
// file buffer. Any type with these members will do:
//
//   struct MySource {                 // a map boundary file, line by line
//     bool at_end();                  // true when no further byte can be read
//     void read_line(Text& line);     // the next line without its line end; 62 at the end
//   };
//   struct MySink {                   // the drawing
//     void write_line(std::string_view text);  // the text and CR LF
//   };
//   struct MyObserver {
//     void poll();                    // before each step of a pass; may raise or throw
//     void progress_mark();           // "o": every 200 lines (extent), 50 lines (conversion)
//     void end_of_marks();            // the line end after the extent pass's marks
//   };
//
// Two members are optional, for a sink that can take several lines in one call:
//
//   void MySink::write_lines(std::string_view lines);  // whole lines, each with its CR LF,
//                                   // exactly as write_line of each would write them
//   int MyObserver::poll_quietly(int wanted);  // passes up to `wanted` of the next
//                                   // polling points, as many as would each do nothing
//                                   // (0 when the next one may act), and gives how many
//
// With both, the lines of an entity whose polling points can do nothing go out in one
// call, and a polling point that may act is polled on its own before its line. A sink
// that has both may also let such an entity be made in its own buffer:
//
//   template <typename Make>
//   bool MySink::write_lines_in_place(std::size_t room, Make&& make);
//                                   // when `room` bytes can be had at once: make(at)
//                                   // writes whole lines at `at` (the rest of the room
//                                   // is its scratch) and gives their length; they go
//                                   // out exactly as write_lines of them would. Else
//                                   // false, nothing made (the caller uses write_lines)
//
// Failures are the system's codes: a source or sink that fails calls raise_error (61 for
// a full disk, 62 at the end of the text, ...), and so do the passes (6 for a field that
// overflows a single). Nothing here keeps any state between calls.
#pragma once

#include <concepts>
#include <cstddef>
#include <string_view>

#include "conventions/text/text.h"

namespace plenta {

template <typename Source>
concept LineSource = requires(Source& source, Text& line) {
  { source.at_end() } -> std::convertible_to<bool>;
  source.read_line(line);
};

template <typename Sink>
concept LineSink = requires(Sink& sink, std::string_view text) { sink.write_line(text); };

template <typename Observer>
concept PassObserver = requires(Observer& observer) {
  observer.poll();
  observer.progress_mark();
  observer.end_of_marks();
};

template <typename Sink, typename Observer>
concept TakesWholeEntities = requires(Sink& sink, Observer& observer, std::string_view lines) {
  sink.write_lines(lines);
  { observer.poll_quietly(1) } -> std::convertible_to<int>;
};

template <typename Sink>
concept MakesLinesInPlace = requires(Sink& sink, std::size_t room) {
  { sink.write_lines_in_place(room, [](char*) { return std::size_t{0}; }) } -> std::convertible_to<bool>;
};

// An observer for a caller that shows no progress and has nothing to poll.
struct QuietObserver {
  void poll() {}
  int poll_quietly(int wanted) { return wanted; }
  void progress_mark() {}
  void end_of_marks() {}
};

}  // namespace plenta
