// The conversion pass between two numbered files, its marks on the console, the traps
// polled; the dialogue's converter that lives from program start; the trailer.
#include "dialogue/conversion_pass.h"

#include "converter/entity_lines.h"
#include "dialogue/file_layer_adapter.h"

namespace plenta {

Converter& program_converter() {
  static Converter converter;
  return converter;
}

void convert_records(Converter& converter, int input, int output, const GridPlacement& placement) {
  FileLineSource source{input};
  FileLineSink sink{output};
  ConsoleTrapObserver observer;
  converter.convert_records(source, sink, placement, observer);
}

void convert_records(int input, int output, const GridPlacement& placement) {
  convert_records(program_converter(), input, output, placement);
}

void write_trailer(int file) {
  FileLineSink sink{file};
  ConsoleTrapObserver observer;
  write_trailer(sink, observer);
}

}  // namespace plenta
