#include "conventions/files/file_failures.h"

namespace plenta {

using platform::Failure;

int fault_code(Failure failure) {
  switch (failure) {
    case Failure::kHardwareFault: return 57;
    case Failure::kWriteProtected: return 70;
    case Failure::kBadName: return 64;
    default: return 0;
  }
}

int open_input_code(Failure failure) {
  if (const int code = fault_code(failure)) return code;
  switch (failure) {
    case Failure::kPathNotFound: return 76;
    // Linux has no sharing or lock violations, the other cause of access denied (70).
    case Failure::kAccessDenied: return 75;
    default: return 53;
  }
}

int create_code(Failure failure) {
  if (const int code = fault_code(failure)) return code;
  switch (failure) {
    // The kernel finds no room for the new entry: the directory cannot take it.
    case Failure::kDiskFull: return 67;
    case Failure::kFileNotFound: return 53;
    default: return 75;
  }
}

int transfer_code(Failure failure, bool device) {
  if (const int code = fault_code(failure)) return code;
  return device ? 57 : 75;
}

}  // namespace plenta
