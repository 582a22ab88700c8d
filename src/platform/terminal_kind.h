// Whether the terminal that TERM names can place the cursor. A terminal that cannot (TERM
// unset, "dumb", or a name the system knows nothing of) would show the sequences that
// draw the screen as garbage: the dialogue is then written to it as plain lines.
#pragma once

#include <string>
#include <vector>

namespace plenta::platform {

// The terminal description's own answer when one is found for `term` in `directories`
// (the terminfo directories, each holding one subdirectory per first letter): whether it
// has cursor addressing. Without one, true only for the families of terminals that all
// have it (xterm, screen, tmux, linux, the VT100 line, ...). False for no name, an empty
// one, one with a "/" in it, and "dumb".
bool terminal_addresses_cursor(const char* term, const std::vector<std::string>& directories);

// The terminfo directories of this process: $TERMINFO, ~/.terminfo, the entries of
// $TERMINFO_DIRS, then the system's.
std::vector<std::string> terminfo_directories();

}  // namespace plenta::platform
