#include "platform/locale_text.h"

#include <iconv.h>
#include <langinfo.h>

#include <clocale>
#include <string>

namespace plenta::platform {

void use_environment_locale() { std::setlocale(LC_ALL, ""); }

std::string sjis_to_locale(std::string_view sjis) {
  const std::string target = std::string(nl_langinfo(CODESET)) + "//TRANSLIT";
  iconv_t cd = iconv_open(target.c_str(), "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(sjis);
  std::string out;
  std::string input(sjis);
  char* src = input.data();
  std::size_t src_left = input.size();
  char buffer[256];
  while (src_left > 0) {
    char* dst = buffer;
    std::size_t dst_left = sizeof buffer;
    const std::size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    if (rc == static_cast<std::size_t>(-1) && dst == buffer) {
      // A byte that cannot be converted at all: "?" in its place, and on.
      out += '?';
      ++src;
      --src_left;
    }
  }
  char* dst = buffer;
  std::size_t dst_left = sizeof buffer;
  iconv(cd, nullptr, nullptr, &dst, &dst_left);
  out.append(buffer, static_cast<std::size_t>(dst - buffer));
  iconv_close(cd);
  return out;
}

}  // namespace plenta::platform
