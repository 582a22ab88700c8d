// UsageError: a command line the batch command cannot run (exit status 2).
#pragma once

#include <stdexcept>

namespace plenta::batch {

// The message says why: "invalid job count '0'", "format 'GPKG' not supported in this build".
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace plenta::batch
