#include "platform/key_decoder.h"

#include <optional>
#include <string_view>

#include "platform/encoding.h"
#include "platform/key_codes.h"
#include "platform/sjis_char.h"

namespace plenta::platform {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kStopByte = 0x1C;   // Ctrl+\ .
constexpr unsigned char kPauseByte = 0x13;  // Ctrl+S.

// Longer parameter strings are no key this terminal layer knows: the sequence is read
// to its final byte and dropped.
constexpr std::size_t kMaxParameters = 16;

// No character of a terminal's codeset takes more bytes than this.
constexpr std::size_t kMaxCharacterBytes = 8;

KeyEvent key(int code) { return KeyEvent{KeyEvent::Kind::kKey, code}; }

// The final byte shared by ESC [ and ESC O: the arrows, Home and End.
std::optional<int> cursor_key(unsigned char final_byte) {
  switch (final_byte) {
    case 'A': return kKeyUp;
    case 'B': return kKeyDown;
    case 'C': return kKeyRight;
    case 'D': return kKeyLeft;
    case 'H': return kKeyHome;
    case 'F': return kKeyEnd;
    default: return std::nullopt;
  }
}

// ESC [ n ~ : the editing keypad by its number (vt220 and xterm 1-6, rxvt 7 and 8);
// 5 and 6 (page up and down) and 11 and above (function keys) enter nothing.
std::optional<int> keypad_key(std::string_view parameters) {
  int number = 0;
  for (char c : parameters) {
    if (c == ';') break;  // a modifier follows
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  switch (number) {
    case 1: case 7: return kKeyHome;
    case 2: return kKeyInsert;
    case 3: return kKeyDelete;
    case 4: case 8: return kKeyEnd;
    default: return std::nullopt;
  }
}

// The lead byte of a UTF-8 character: how many continuation bytes follow, or nullopt
// for a byte that cannot start one.
std::optional<std::size_t> utf8_continuations(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return std::nullopt;
}

}  // namespace

void KeyDecoder::feed(unsigned char byte, std::vector<KeyEvent>& out) {
  switch (state_) {
    case State::kGround:
      ground(byte, out);
      return;

    case State::kEscape:
      if (byte == '[') {
        state_ = State::kCsi;
        pending_.clear();
      } else if (byte == 'O') {
        state_ = State::kSs3;
      } else {
        // ESC followed by anything else (Alt+key, a second ESC): the ESC was a key of
        // its own and the byte starts afresh.
        state_ = State::kGround;
        out.push_back(key(kEsc));
        ground(byte, out);
      }
      return;

    case State::kCsi:
      if (pending_.empty() && byte == '[') {
        state_ = State::kLinuxFunction;
      } else if (byte >= 0x20 && byte <= 0x3F) {  // parameter and intermediate bytes
        if (pending_.size() <= kMaxParameters) pending_.push_back(static_cast<char>(byte));
      } else if (byte >= 0x40 && byte <= 0x7E) {  // the final byte
        state_ = State::kGround;
        if (pending_.size() > kMaxParameters) return;
        std::optional<int> code =
            byte == '~' ? keypad_key(pending_) : cursor_key(byte);
        if (code) out.push_back(key(*code));
      } else {
        // A control byte cannot be inside a key's sequence: the sequence is dropped and
        // the byte read as typed.
        state_ = State::kGround;
        ground(byte, out);
      }
      return;

    case State::kSs3:
      state_ = State::kGround;
      if (std::optional<int> code = cursor_key(byte)) out.push_back(key(*code));
      return;

    case State::kLinuxFunction:
      state_ = State::kGround;  // ESC [ [ A..E: F1-F5 enter nothing
      return;

    case State::kCharacter:
      if (codeset_ == KeyboardCodeset::kOther) {
        other_character(byte, out);
        return;
      }
      if (codeset_ == KeyboardCodeset::kUtf8 && (byte < 0x80 || byte > 0xBF)) {
        // A UTF-8 character cut short by a byte that cannot continue it.
        state_ = State::kGround;
        out.push_back(KeyEvent{KeyEvent::Kind::kRefused});
        ground(byte, out);
        return;
      }
      pending_.push_back(static_cast<char>(byte));
      if (--awaited_ == 0) finish_character(out);
      return;
  }
}

void KeyDecoder::ground(unsigned char byte, std::vector<KeyEvent>& out) {
  if (byte == kEsc) {
    state_ = State::kEscape;
  } else if (byte == kStopByte) {
    out.push_back(KeyEvent{KeyEvent::Kind::kStop});
  } else if (byte == kPauseByte) {
    out.push_back(KeyEvent{KeyEvent::Kind::kPause});
  } else if (byte == 0x7F || byte == 0x08) {
    out.push_back(key(kKeyBackspace));
  } else if (byte < 0x80) {
    out.push_back(key(byte));
  } else if (codeset_ == KeyboardCodeset::kOther) {
    state_ = State::kCharacter;
    pending_.clear();
    other_character(byte, out);
  } else if (codeset_ == KeyboardCodeset::kShiftJis) {
    if (is_lead_byte(byte)) {
      state_ = State::kCharacter;
      pending_.assign(1, static_cast<char>(byte));
      awaited_ = 1;
    } else {
      out.push_back(key(byte));  // one-byte katakana and the other single bytes
    }
  } else if (std::optional<std::size_t> more = utf8_continuations(byte)) {
    state_ = State::kCharacter;
    pending_.assign(1, static_cast<char>(byte));
    awaited_ = *more;
  } else {
    out.push_back(KeyEvent{KeyEvent::Kind::kRefused});
  }
}

// One more byte of a character of the terminal's own codeset: "漢" in EUC-JP (B4 C1)
// -> key 0x8A 0xBF once both bytes are there.
void KeyDecoder::other_character(unsigned char byte, std::vector<KeyEvent>& out) {
  pending_.push_back(static_cast<char>(byte));
  std::string sjis;
  const TerminalCodeset::Typed typed =
      other_ == nullptr ? TerminalCodeset::Typed::kRefused : other_->typed_to_sjis(pending_, sjis);
  if (typed == TerminalCodeset::Typed::kIncomplete && pending_.size() < kMaxCharacterBytes) {
    return;
  }
  state_ = State::kGround;
  if (typed != TerminalCodeset::Typed::kCharacter || sjis.empty() || sjis.size() > 2) {
    out.push_back(KeyEvent{KeyEvent::Kind::kRefused});
    // A byte that cannot continue the character starts afresh when it is one of its own.
    if (pending_.size() > 1 && byte < 0x80) ground(byte, out);
    return;
  }
  KeyEvent event = key(static_cast<unsigned char>(sjis[0]));
  if (sjis.size() == 2) event.second = static_cast<unsigned char>(sjis[1]);
  out.push_back(event);
}

void KeyDecoder::finish_character(std::vector<KeyEvent>& out) {
  state_ = State::kGround;
  // "ア" (E3 82 A2) -> key 0x83 0x41; "ｱ" (EF BD B1) -> key 0xB1; "€" -> refused.
  std::optional<std::string> sjis = codeset_ == KeyboardCodeset::kShiftJis
                                        ? std::optional<std::string>(pending_)
                                        : utf8_to_sjis(pending_);
  if (!sjis || sjis->empty() || sjis->size() > 2) {
    out.push_back(KeyEvent{KeyEvent::Kind::kRefused});
    return;
  }
  KeyEvent event = key(static_cast<unsigned char>((*sjis)[0]));
  if (sjis->size() == 2) event.second = static_cast<unsigned char>((*sjis)[1]);
  out.push_back(event);
}

void KeyDecoder::expire(std::vector<KeyEvent>& out) {
  const State state = state_;
  state_ = State::kGround;
  if (state == State::kEscape) out.push_back(key(kEsc));
  if (state == State::kCharacter) out.push_back(KeyEvent{KeyEvent::Kind::kRefused});
}

}  // namespace plenta::platform
