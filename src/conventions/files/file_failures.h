// Which numbered code a condition reported by the disk services raises, step by step.
//
// The same condition means different things in different steps: access denied is 75
// for open_input but leads open_append to a second try; file not found is 53 for
// open_input but makes open_append create the file.
#pragma once

#include "conventions/errors/error_codes.h"
#include "platform/file_system.h"

namespace plenta {

// Conditions that raise their own code in every step: a hardware fault 57, a
// write-protected medium 70, a name the kernel refuses 64; 0 for every other.
int fault_code(platform::Failure failure);

// open_input's open: path not found 76, access denied 75, every other failure (file not
// found, no free handle, a FIFO or socket that is no disk file, ...) 53.
int open_input_code(platform::Failure failure);

// open_append's creation of a missing file: no directory entry can be made (the disk is
// full) 67, file not found 53, anything else (access denied among them) 75.
int create_code(platform::Failure failure);

// A read, write or close reported as failed: 57 for a character device, else 75.
int transfer_code(platform::Failure failure, bool device);

// A step of an output that the batch command writes whole (a write, the flush to the
// disk, the close, the rename into place) reported as failed: a fault its own code, a
// full disk 61, a missing directory 76, everything else 75.
int output_code(platform::Failure failure);

}  // namespace plenta
