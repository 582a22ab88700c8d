// Conversion between the system's Shift_JIS (code page 932) texts and the host's codesets
// (UTF-8, and the terminal's locale codeset), used only at the two boundaries: the
// terminal and the names handed to the kernel.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plenta::platform {

// UTF-8 to Shift_JIS; nullopt when a character has no Shift_JIS form or the UTF-8 is bad.
std::optional<std::string> utf8_to_sjis(std::string_view utf8);

// Shift_JIS to UTF-8; nullopt when the bytes are not valid Shift_JIS.
std::optional<std::string> sjis_to_utf8(std::string_view sjis);

// For the system's own message literals, which are known to convert: aborts otherwise.
std::string utf8_to_sjis_strict(std::string_view utf8);

// True for the names the C library gives Shift_JIS and code page 932 as a locale's
// codeset ("SHIFT_JIS", "CP932", "WINDOWS-31J" ...), in any case.
bool is_shift_jis_codeset(std::string_view codeset);

// The terminal's codeset as its locale names it (nl_langinfo(CODESET)), and the
// conversion of texts and typed characters between it and Shift_JIS:
//   Shift_JIS / CP932 (is_shift_jis_codeset)  bytes unchanged
//   UTF-8, the C/POSIX locale's "ANSI_X3.4-1968", an empty or unknown name   UTF-8
//   any other codeset iconv knows (EUC-JP ...)  through iconv
class TerminalCodeset {
 public:
  enum class Kind { kShiftJis, kUtf8, kOther };
  // What a typed character's bytes give: a character (its Shift_JIS bytes), bytes that
  // may still be the start of one, or bytes that are none or have no Shift_JIS form.
  enum class Typed { kCharacter, kIncomplete, kRefused };

  explicit TerminalCodeset(std::string_view locale_codeset);
  ~TerminalCodeset();
  TerminalCodeset(const TerminalCodeset&) = delete;
  TerminalCodeset& operator=(const TerminalCodeset&) = delete;

  Kind kind() const { return kind_; }

  // Shift_JIS text in the terminal's codeset; nullopt when it has no form there.
  std::optional<std::string> from_sjis(std::string_view sjis) const;
  // The bytes typed so far for one character (kOther; the other kinds have their own
  // decoding): its Shift_JIS bytes in `sjis` when complete.
  Typed typed_to_sjis(std::string_view bytes, std::string& sjis) const;

 private:
  Kind kind_;
  void* to_sjis_ = nullptr;    // iconv descriptors, kOther only
  void* from_sjis_ = nullptr;
};

}  // namespace plenta::platform
