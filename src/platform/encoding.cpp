#include "platform/encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace plenta::platform {
namespace {

// One converter per direction and thread for the life of the thread (an iconv descriptor
// serves one thread at a time: the batch command converts on many); its state is reset
// per call.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  std::optional<std::string> convert(std::string_view in) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    char* src = const_cast<char*>(in.data());
    std::size_t src_left = in.size();
    char buffer[256];
    while (src_left > 0) {
      char* dst = buffer;
      std::size_t dst_left = sizeof buffer;
      const std::size_t rc = iconv(cd_, &src, &src_left, &dst, &dst_left);
      out.append(buffer, static_cast<std::size_t>(dst - buffer));
      if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) return std::nullopt;
    }
    return out;
  }

 private:
  iconv_t cd_;
};

Converter& to_sjis() {
  static thread_local Converter converter("CP932", "UTF-8");
  return converter;
}

Converter& from_sjis() {
  static thread_local Converter converter("UTF-8", "CP932");
  return converter;
}

}  // namespace

std::optional<std::string> utf8_to_sjis(std::string_view utf8) { return to_sjis().convert(utf8); }

std::optional<std::string> sjis_to_utf8(std::string_view sjis) { return from_sjis().convert(sjis); }

std::string utf8_to_sjis_strict(std::string_view utf8) {
  std::optional<std::string> bytes = utf8_to_sjis(utf8);
  if (!bytes) {
    std::fprintf(stderr, "plenta: message without a Shift_JIS form: %.*s\n",
                 static_cast<int>(utf8.size()), utf8.data());
    std::abort();
  }
  return *bytes;
}

}  // namespace plenta::platform
