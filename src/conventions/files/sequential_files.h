// Sequential text files under numbers 1-255: reading line by line, appending lines,
// 512-byte blocks, the end-of-text mark 0x1A, and the numbered failures of the file layer.
#pragma once

#include <string_view>

#include "conventions/text/text.h"

namespace plenta {

// Opens an existing file for reading under `number`; the first read starts at its first
// byte. Raises 52, 53, 55, 64, 68, 70, 75, 76 as the file layer's table says (57 for a
// hardware fault, 7 without memory). KYBD: and CONS: read the keyboard.
void open_input(const Text& name, int number);

// Opens a file for appending under `number`, creating it empty when missing; writing
// starts after its last byte or at a 0x1A within its last 128 bytes. 55 when a file of
// the same full name is open under any number. SCRN: and CONS: write to the console.
void open_append(const Text& name, int number);

// The next line without its line end; 62 at the end of the file.
Text read_line(int number);

// read_line into `line`, whose storage is used again: a pass that reads every line into
// the same text allocates nothing per line. After a failure `line` holds nothing useful.
void read_line(int number, Text& line);

// True when no further byte can be read (the physical end or an end-of-text mark).
bool at_end(int number);

// The next read starts at the file's first byte again.
void rewind(int number);

// The text and CR LF, on their way to the file in blocks of 512 bytes; 61 when the
// disk is full (the file is then closed and its number free).
void write_line(int number, std::string_view text);

// Closes every open file, oldest first, writing what waits in their buffers. A failure
// closes that file too and stops there: files opened after it stay open.
void close_all();

}  // namespace plenta
