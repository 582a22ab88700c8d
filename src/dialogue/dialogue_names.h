// The names the dialogue keeps for the whole run: the job converts them and the error
// handler's messages show them.
#pragma once

#include "conventions/text/text.h"

namespace plenta {

struct DialogueNames {
  Text input_name;   // the answer, upper-cased: 4934.MBY (may carry a drive and directory)
  Text output_name;  // the input name without its last four bytes, then ".DXF": 4934.DXF
};

// The one set of names of this run. They keep their values when the dialogue restarts,
// until the next answer replaces them.
DialogueNames& dialogue_names();

}  // namespace plenta
