// The entity stream on a numbered file; the traps are polled before each line.
#include "dxf/entity_stream.h"

#include "converter/entity_lines.h"
#include "converter/file_layer_adapter.h"

namespace plenta {

void write_polyline_header(int file, const Text& class_code) {
  FileLineSink sink{file};
  ConsoleTrapObserver observer;
  write_polyline_header(sink, observer, class_code);
}

void write_vertex(int file, float x, float y) {
  FileLineSink sink{file};
  ConsoleTrapObserver observer;
  write_vertex(sink, observer, x, y);
}

void write_seqend(int file) {
  FileLineSink sink{file};
  ConsoleTrapObserver observer;
  write_seqend(sink, observer);
}

void write_trailer(int file) {
  FileLineSink sink{file};
  ConsoleTrapObserver observer;
  write_trailer(sink, observer);
}

}  // namespace plenta
