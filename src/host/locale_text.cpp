#include "host/locale_text.h"

#include <clocale>

namespace plenta::platform {

void use_environment_locale() { std::setlocale(LC_ALL, ""); }

}  // namespace plenta::platform
