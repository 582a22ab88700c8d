// The system's Shift_JIS texts in the codeset of the user's locale, for messages the
// batch command writes on standard error: UTF-8 on a UTF-8 locale.
#pragma once

#include <string>
#include <string_view>

namespace plenta::platform {

// Takes the locale from the environment (LC_ALL, LC_CTYPE, LANG) for the conversion.
void use_environment_locale();

// `sjis` in the locale's codeset; a character the codeset lacks becomes "?" (or the
// codeset's own transliteration). Safe from one thread at a time.
std::string sjis_to_locale(std::string_view sjis);

}  // namespace plenta::platform
