// list_files: a directory's entries that match a pattern, listed on the console.
#pragma once

#include "conventions/text/text.h"

namespace plenta {

// Lists the entries matching `pattern` on the console with the free-space line;
// 53 when nothing matches, 68 when the drive has no current directory.
void list_files(const Text& pattern);

}  // namespace plenta
