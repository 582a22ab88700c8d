// What the batch command asks of its process: the processors it may use, whether
// standard error is a terminal, its width, and the standard streams' bytes.
#pragma once

#include <string_view>

namespace plenta::platform::host_process {

// The processors this process may run on (at least 1).
unsigned processor_count();

bool standard_error_is_terminal();

// The terminal's width in columns on standard error; 80 when it cannot be had.
int standard_error_columns();

// The bytes as they stand, in full, to standard output or standard error.
void write_standard_output(std::string_view bytes);
void write_standard_error(std::string_view bytes);

}  // namespace plenta::platform::host_process
