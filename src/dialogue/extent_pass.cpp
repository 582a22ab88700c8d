// The extent pass on a numbered file, its marks on the console, the traps polled.
#include "dialogue/extent_pass.h"

#include "converter/extent_measure.h"
#include "dialogue/file_layer_adapter.h"

namespace plenta {

GridPlacement measure_extent(int file) {
  FileLineSource source{file};
  ConsoleTrapObserver observer;
  return measure_extent(source, observer);
}

}  // namespace plenta
