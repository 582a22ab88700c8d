// What the batch command asks of its process: its standard streams present, the
// processors it may use, whether standard error is a terminal, its width, the standard
// streams' bytes, and where the data installed with it lies.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plenta::platform::host_process {

// Descriptors 0, 1 and 2 that the process was started without are opened on /dev/null,
// as standard tools do: otherwise the first files the process opens would take their
// numbers, and a message meant for standard error would land in an output file. False
// when one cannot be opened (the process must then open no file).
bool open_missing_standard_streams();

// The processors this process may run on (at least 1).
unsigned processor_count();

// How many more descriptors the process may open (its RLIMIT_NOFILE less those open);
// nullopt when the limit is too high to be worth counting (65536 or more).
std::optional<unsigned> free_descriptors();

bool standard_error_is_terminal();

// The terminal's width in columns on standard error; 80 when it cannot be had.
int standard_error_columns();

// The bytes as they stand, in full, to standard output or standard error.
void write_standard_output(std::string_view bytes);
void write_standard_error(std::string_view bytes);

// The file `name` of the data installed with this program: `from_programs` (the data's
// folder relative to the programs' folder, "../share/plenta") taken from the folder of the
// program's own file (/proc/self/exe), so the data is found wherever the tree was put:
// /usr, /usr/local, any --prefix, an unpacked package.
//   /usr/bin/plenta-convert,   "../share/plenta", "DXFHEAD.TXT" -> "/usr/share/plenta/DXFHEAD.TXT"
//   /opt/p/bin/plenta-convert, "../share/plenta", "DXFHEAD.TXT" -> "/opt/p/share/plenta/DXFHEAD.TXT"
// nullopt when the program's own path cannot be had (no /proc).
std::optional<std::string> installed_data_file(std::string_view from_programs, std::string_view name);

}  // namespace plenta::platform::host_process
