/*
 * Converts whole texts between UTF-8 and Shift_JIS, and between Shift_JIS and a terminal's own
 * codeset, with iconv doing the work. The two fixed directions share per-thread converters; a
 * TerminalCodeset instead owns a pair of descriptors when its locale names some other codeset.
 * Both routes run through convert_all, which resets the descriptor first, so no call depends on
 * how the previous one ended. A text that can't be converted in full gives nullopt, not a partial
 * result.
 */
#include "platform/encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace plenta::platform {
namespace {

// The whole of `in` through `cd`, from the initial state to the initial state again (a
// stateful codeset ends with the bytes that shift it back); nullopt when `in` holds a
// sequence that has no form in the target codeset.
std::optional<std::string> convert_all(iconv_t cd, std::string_view in) {
  // Null input and output put the descriptor back in its initial state, clearing whatever an
  // earlier call that stopped midway left in it.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  char buffer[256];
  while (src_left > 0) {
    char* dst = buffer;
    std::size_t dst_left = sizeof buffer;
    const std::size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
    // Appended before the result is looked at, because a call that stops with E2BIG has already
    // filled the buffer with good bytes.
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    // E2BIG means only that the 256 bytes are full: src and src_left have moved on, so the next
    // round resumes there. Other errors, including a sequence cut off at the end of the input,
    // give up the whole text.
    if (rc != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    return std::nullopt;
  }
  char* dst = buffer;
  std::size_t dst_left = sizeof buffer;
  // Null input with a real output buffer writes the closing shift sequence, if the codeset has
  // one.
  iconv(cd, nullptr, nullptr, &dst, &dst_left);
  out.append(buffer, static_cast<std::size_t>(dst - buffer));
  return out;
}

// One converter per direction and thread for the life of the thread (an iconv descriptor
// serves one thread at a time: the batch command converts on many); its state is reset
// per call.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  // A copy would close the same descriptor a second time.
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  std::optional<std::string> convert(std::string_view in) {
    // A failed iconv_open stays as -1 for the life of the object, so each conversion then answers
    // nullopt.
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    return convert_all(cd_, in);
  }

 private:
  iconv_t cd_;
};

Converter& to_sjis() {
  // Built on a thread's first call and closed when that thread ends.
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
    // The precision bounds the print, since a string_view need not end in NUL.
    std::fprintf(stderr, "plenta: message without a Shift_JIS form: %.*s\n",
                 static_cast<int>(utf8.size()), utf8.data());
    std::abort();
  }
  return *bytes;
}

namespace {

// Folds ASCII letters only and by hand, so the result doesn't vary with the locale: "sjis" equals
// "SJIS", while "SHIFT-JIS" and "SHIFT_JIS" differ and both need a place in the list below.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    char d = b[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (d >= 'a' && d <= 'z') d = static_cast<char>(d - 'a' + 'A');
    if (c != d) return false;
  }
  return true;
}

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

}  // namespace

bool is_shift_jis_codeset(std::string_view codeset) {
  static constexpr std::string_view kNames[] = {"SHIFT_JIS", "SHIFT-JIS", "SJIS",
                                                "CP932",     "WINDOWS-31J", "MS_KANJI",
                                                "CSSHIFTJIS", "IBM-943",  "PCK"};
  for (std::string_view name : kNames) {
    if (same_name(name, codeset)) return true;
  }
  return false;
}

TerminalCodeset::TerminalCodeset(std::string_view locale_codeset) : kind_(Kind::kUtf8) {
  if (is_shift_jis_codeset(locale_codeset)) {
    kind_ = Kind::kShiftJis;
    return;
  }
  if (locale_codeset.empty() || same_name(locale_codeset, "UTF-8") ||
      same_name(locale_codeset, "UTF8") || same_name(locale_codeset, "ANSI_X3.4-1968")) {
    return;
  }
  const std::string name(locale_codeset);
  // Both directions are opened before either is stored, so the object holds two descriptors or
  // none.
  const iconv_t to = iconv_open("CP932", name.c_str());
  const iconv_t from = iconv_open(name.c_str(), "CP932");
  if (to == kNoConverter || from == kNoConverter) {
    if (to != kNoConverter) iconv_close(to);
    if (from != kNoConverter) iconv_close(from);
    return;  // a codeset without a converter: UTF-8, as for any terminal of today
  }
  kind_ = Kind::kOther;
  to_sjis_ = to;
  from_sjis_ = from;
}

TerminalCodeset::~TerminalCodeset() {
  // Null marks a descriptor that was never stored, as for the UTF-8 and Shift_JIS kinds.
  if (to_sjis_ != nullptr) iconv_close(static_cast<iconv_t>(to_sjis_));
  if (from_sjis_ != nullptr) iconv_close(static_cast<iconv_t>(from_sjis_));
}

std::optional<std::string> TerminalCodeset::from_sjis(std::string_view sjis) const {
  switch (kind_) {
    case Kind::kShiftJis: return std::string(sjis);
    case Kind::kUtf8: return sjis_to_utf8(sjis);
    case Kind::kOther: break;
  }
  return convert_all(static_cast<iconv_t>(from_sjis_), sjis);
}

TerminalCodeset::Typed TerminalCodeset::typed_to_sjis(std::string_view bytes,
                                                      std::string& sjis) const {
  if (kind_ != Kind::kOther || bytes.empty()) return Typed::kRefused;
  const iconv_t cd = static_cast<iconv_t>(to_sjis_);
  // Each call starts afresh, so the caller passes all bytes of the character typed so far, not
  // just the newest one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* src = const_cast<char*>(bytes.data());
  std::size_t src_left = bytes.size();
  char buffer[16];
  char* dst = buffer;
  std::size_t dst_left = sizeof buffer;
  const std::size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
  if (rc == static_cast<std::size_t>(-1)) {
    // EINVAL is iconv's answer for input that ends inside a sequence: in EUC-JP, B4 alone is
    // incomplete, while B4 41 is refused. `sjis` is left as it was in both cases.
    return errno == EINVAL ? Typed::kIncomplete : Typed::kRefused;
  }
  sjis.assign(buffer, static_cast<std::size_t>(dst - buffer));
  return Typed::kCharacter;
}

}  // namespace plenta::platform
