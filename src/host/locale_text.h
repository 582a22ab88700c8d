// The user's locale for the batch command: the codeset of its messages, which its
// message catalogue gives in that codeset, and of the file names the user types.
#pragma once

#include <string>
#include <string_view>

namespace plenta::platform {

// Takes the locale from the environment (LC_ALL, LC_CTYPE, LANG, ...): the language and
// codeset of the messages.
void use_environment_locale();

// A host name (a file's name as the kernel has it) as UTF-8, for a format that holds
// UTF-8 texts (a layer's name, a feature's source): read in `codeset` (a locale's
// nl_langinfo(CODESET) name), or in Shift_JIS where its bytes are no text of that codeset
// (names of the PC-9800 era copied as they stand); a byte that is neither becomes U+FFFD.
//   "\x93\x8c\x8b\x9e.MBY" under "UTF-8" -> "東京.MBY"; "東京.MBY" (UTF-8) stays.
std::string name_as_utf8(std::string_view name, std::string_view codeset);

// The same in the codeset of the locale in force.
std::string name_as_utf8(std::string_view name);

}  // namespace plenta::platform
