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
// Failures are the system's codes: a source or sink that fails calls raise_error (61 for
// a full disk, 62 at the end of the text, ...), and so do the passes (6 for a field that
// overflows a single). Nothing here keeps any state between calls.
#pragma once

#include <concepts>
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

// An observer for a caller that shows no progress and has nothing to poll.
struct QuietObserver {
  void poll() {}
  void progress_mark() {}
  void end_of_marks() {}
};

}  // namespace plenta
