// ErrorCode: the numbered codes the system raises through raise_error and reports.
//
// Each name says the condition as the system's message does (fatal_report.cpp holds the
// texts): raise_error(kFileNotFound) -> "ファイルが見つかりません(ERR=53)". The numbers are
// the ones stored files, scripts and users know, so a name never changes its number.
// An unscoped enumeration on int, so that a name stands wherever a code is taken as a
// number (a switch on error_code(), a table, a code computed from a platform failure).
#pragma once

namespace plenta {

enum ErrorCode : int {
  kNoError = 0,
  kSyntaxError = 2,           // a number text that is no number (parse_number)
  kIllegalArgument = 5,       // an argument out of range; a special operand of a comparison
  kOverflow = 6,              // an arithmetic result, a store or a rounding out of range
  kOutOfMemory = 7,           // no memory for a file record or for the interpreter
  kDivisionByZero = 11,       // a zero divisor, in floating point or long_remainder
  kTypeMismatch = 13,         // a typed number mark the value does not fit
  kOutOfStringSpace = 14,     // no text storage left for a line
  kDeviceTimeout = 24,        // hardware fault: a character device not ready
  kDeviceFault = 25,          // hardware fault: write fault
  kOutOfPaper = 27,           // hardware fault: out of paper
  kBadFileNumber = 52,        // an empty name, a number 0 or above 255, no open file
  kFileNotFound = 53,         // an input that cannot be opened; a listing that matches nothing
  kBadFileMode = 54,          // reading a file open for appending, or the reverse
  kFileAlreadyOpen = 55,      // a number or a file that is already open
  kDeviceIoError = 57,        // a character device fails; other hardware faults
  kDiskFull = 61,             // no room on the disk for a buffer being written
  kInputPastEnd = 62,         // read_line at the end of the file
  kBadRecordNumber = 63,      // the platform refuses to move a file pointer
  kBadFileName = 64,          // a bad full name, a pattern given to an open
  kTooManyFiles = 67,         // no directory entry can be made for a new file
  kDeviceUnavailable = 68,    // no such drive; hardware fault: invalid unit
  kWriteProtected = 70,       // a sharing violation; a write-protected medium
  kDiskNotReady = 71,         // hardware fault: drive not ready
  kDiskMediaError = 72,       // hardware fault: unrecognised medium
  kPathAccessError = 75,      // access denied; the other open and write failures
  kPathNotFound = 76,         // a directory on the path does not exist
};

}  // namespace plenta
