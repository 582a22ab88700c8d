// The file layer's side of writing behind: the blocks handed to the platform's writer and
// the markers waiting for them (the rest is in sequential_files.h).
#pragma once

#include "conventions/files/file_table.h"

namespace plenta {

// The full buffer of a file writing behind handed to the platform's writer: position 0.
void hand_block_behind(OpenFile& file);

}  // namespace plenta
