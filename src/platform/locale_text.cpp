/*
 * Converts Shift_JIS text to the codeset nl_langinfo reports, which follows the environment only
 * after use_environment_locale() has run.
 */
#include "platform/locale_text.h"

#include <langinfo.h>

#include <clocale>
#include <string>

#include "platform/encoding.h"

namespace plenta::platform {

void use_environment_locale() { std::setlocale(LC_ALL, ""); }

std::string sjis_to_locale(std::string_view sjis) {
  return sjis_to_codeset(sjis, std::string(nl_langinfo(CODESET)) + "//TRANSLIT");
}

}  // namespace plenta::platform
