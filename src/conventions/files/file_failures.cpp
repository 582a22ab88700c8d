#include "conventions/files/file_failures.h"

namespace plenta {

using platform::Failure;

int fault_code(Failure failure) {
  switch (failure) {
    case Failure::kHardwareFault: return kDeviceIoError;
    case Failure::kWriteProtected: return kWriteProtected;
    case Failure::kBadName: return kBadFileName;
    default: return kNoError;
  }
}

int open_input_code(Failure failure) {
  if (const int code = fault_code(failure)) return code;
  switch (failure) {
    case Failure::kPathNotFound: return kPathNotFound;
    // Linux has no sharing or lock violations, the other cause of access denied (70).
    case Failure::kAccessDenied: return kPathAccessError;
    default: return kFileNotFound;
  }
}

int create_code(Failure failure) {
  if (const int code = fault_code(failure)) return code;
  switch (failure) {
    // The kernel finds no room for the new entry: the directory cannot take it.
    case Failure::kDiskFull: return kTooManyFiles;
    case Failure::kFileNotFound: return kFileNotFound;
    default: return kPathAccessError;
  }
}

int transfer_code(Failure failure, bool device) {
  if (const int code = fault_code(failure)) return code;
  return device ? kDeviceIoError : kPathAccessError;
}

int output_code(Failure failure) {
  if (const int code = fault_code(failure)) return code;
  switch (failure) {
    case Failure::kDiskFull: return kDiskFull;
    case Failure::kPathNotFound: return kPathNotFound;
    default: return transfer_code(failure, false);
  }
}

}  // namespace plenta
