#include "host/locale_text.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <optional>

#include "host/host_files.h"
#include "platform/encoding.h"

namespace plenta::platform {

namespace {

// The length of the UTF-8 character at the start of `text`, 0 when none starts there
// (a stray continuation byte, an overlong form, a surrogate, a sequence cut short).
std::size_t utf8_character(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned int code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return 0;
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

bool is_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8_character(text.substr(at));
    if (length == 0) return false;
    at += length;
  }
  return true;
}

// The UTF-8 characters of `text` kept, every other byte U+FFFD.
std::string with_replacements(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8_character(text.substr(at));
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++at;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  return out;
}

// Whether UTF-8 `text` holds a C1 control (U+0080-U+009F), which no name is written
// with: a codeset that maps the bytes 0x80-0x9F to them (EUC-JP) is then not the one
// the name was written in.
bool has_c1_control(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '\xC2' && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      return true;
    }
  }
  return false;
}

// `text` of `codeset` through iconv; nothing when iconv knows no such codeset or the
// bytes are no text of it (or only one of control characters).
std::optional<std::string> through_iconv(std::string_view text, const std::string& codeset) {
  const iconv_t cd = iconv_open("UTF-8", codeset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  char* src = const_cast<char*>(text.data());
  std::size_t src_left = text.size();
  bool ok = true;
  char buffer[256];
  for (bool flushing = false;;) {
    char* dst = buffer;
    std::size_t dst_left = sizeof buffer;
    const std::size_t rc = flushing ? iconv(cd, nullptr, nullptr, &dst, &dst_left)
                                    : iconv(cd, &src, &src_left, &dst, &dst_left);
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    if (rc == static_cast<std::size_t>(-1) && errno == E2BIG) continue;
    if (rc == static_cast<std::size_t>(-1)) {
      ok = false;
      break;
    }
    if (flushing) break;
    flushing = true;
  }
  iconv_close(cd);
  if (!ok || has_c1_control(out)) return std::nullopt;
  return out;
}

}  // namespace

void use_environment_locale() { std::setlocale(LC_ALL, ""); }

std::string name_as_utf8(std::string_view name, std::string_view codeset) {
  // The C locale's "ANSI_X3.4-1968" names no codeset the user chose: names are taken as
  // UTF-8 there, as the programs of a UTF-8 system write them.
  const bool utf8 = codeset.empty() || host_files::equal_ignoring_case(codeset, "UTF-8") || host_files::equal_ignoring_case(codeset, "UTF8") ||
                    host_files::equal_ignoring_case(codeset, "ANSI_X3.4-1968");
  if (utf8) {
    if (is_utf8(name)) return std::string(name);
  } else if (!is_shift_jis_codeset(codeset)) {
    if (std::optional<std::string> converted = through_iconv(name, std::string(codeset))) return *converted;
  }
  if (std::optional<std::string> converted = sjis_to_utf8(name)) return *converted;
  return with_replacements(name);
}

std::string name_as_utf8(std::string_view name) { return name_as_utf8(name, nl_langinfo(CODESET)); }

}  // namespace plenta::platform
