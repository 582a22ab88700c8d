// The words of a command line as the built-in command interpreter reads them: the line
// split at runs of blanks and tabs. The job reads its own command lines the same way, so
// that what it decides about a file is about the file the command will take.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plenta::platform {

// "COPY  4934.MBY\tSAGYO.MBY" -> {"COPY", "4934.MBY", "SAGYO.MBY"}; "" and " \t" -> {}.
// No other byte separates or is special: quotes, ";" and "," stay inside their word.
std::vector<std::string> command_words(std::string_view line);

}  // namespace plenta::platform
