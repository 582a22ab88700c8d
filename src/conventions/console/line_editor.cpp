#include "conventions/console/line_editor.h"

#include "platform/sjis_char.h"

namespace plenta {
namespace {

// A second byte of a double-byte character: 0x40-0x7E or 0x80-0xFC.
bool is_second_byte(int key) {
  return (key >= 0x40 && key <= 0x7E) || (key >= 0x80 && key <= 0xFC);
}

bool is_ascii_alnum(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9');
}

}  // namespace

LineEditor::Outcome LineEditor::feed(int key) {
  if (pending_lead_ >= 0) {
    const int lead = pending_lead_;
    pending_lead_ = -1;
    if (is_second_byte(key)) {
      return enter(Text{static_cast<char>(lead), static_cast<char>(key)});
    }
    // A lead byte with no second byte after it is no character: it is dropped with
    // the bell, and the key that followed it acts on its own.
    const Outcome outcome = feed_key(key);
    return outcome == Outcome::kEditing ? Outcome::kRefused : outcome;
  }
  return feed_key(key);
}

LineEditor::Outcome LineEditor::feed_key(int key) {
  const auto byte = static_cast<unsigned char>(key);
  if (is_lead_byte(byte)) {
    pending_lead_ = key;
    return Outcome::kEditing;
  }
  switch (key) {
    case kKeyNul:  // code 0 enters 0xFE
      return enter(Text(1, '\xFE'));
    case kKeyCtrlA:
    case kKeyCtrlD:
    case kKeyCtrlO:
    case kKeyCtrlP:
    case kKeyCtrlQ:
    case kKeyCtrlV:
    case kKeyCtrlW:
    case kKeyCtrlX:
    case kKeyCtrlY:
    case kKeyCtrlZ:  // control codes entered as bytes, like printable keys
      return enter(Text(1, static_cast<char>(key)));
    case kKeyCtrlG:
    case kKeyCtrlL:
    case kKeyPause:
    case kKeyUp:
    case kKeyDown:  // bell only: the answer, the cursor and the insert mode stay
      return Outcome::kRefused;
    case kKeyBackspace:
      erase_before_cursor();
      return Outcome::kEditing;
    case kKeyDelete:
      erase_at_cursor();
      return Outcome::kEditing;
    case kKeyTab:
      return tab();
    case kKeyInsert:
      insert_mode_ = !insert_mode_;
      return Outcome::kEditing;
    case kKeyCtrlT:
      function_keys_shown_ = !function_keys_shown_;
      return Outcome::kEditing;
    default:
      break;
  }
  if (key >= 32 && key != kKeyDelete) return enter(Text(1, static_cast<char>(key)));

  // Every key left switches insert mode off: Enter, the six cursor movements, Ctrl+E,
  // Ctrl+U, ESC, LF and Ctrl+C.
  insert_mode_ = false;
  switch (key) {
    case kKeyEnter:
      cursor_ = answer_.size();
      return Outcome::kAccepted;
    case kKeyBreak:
      return Outcome::kBreak;
    case kKeyRight:
      return move_right();
    case kKeyLeft:
      if (cursor_ > 0) cursor_ = start_before(cursor_);
      return Outcome::kEditing;
    case kKeyHome:
      cursor_ = 0;
      return Outcome::kEditing;
    case kKeyEnd:
      cursor_ = answer_.size();
      return Outcome::kEditing;
    case kKeyCtrlB:
      word_left();
      return Outcome::kEditing;
    case kKeyCtrlF:
      word_right();
      return Outcome::kEditing;
    case kKeyCtrlE:
      answer_.erase(cursor_);
      return Outcome::kEditing;
    case kKeyCtrlU:
    case kKeyEscape:
      answer_.clear();
      cursor_ = 0;
      return Outcome::kEditing;
    default:  // 10: LF is ignored
      return Outcome::kEditing;
  }
}

LineEditor::Outcome LineEditor::enter(const Text& character) {
  // Overwrite replaces the whole character at the cursor (or extends the answer at its
  // end); insert makes room. Either way the answer must stay within 255 bytes:
  // overwriting "a" at index 254 of 255 bytes with a kanji would need 256.
  const std::size_t replaced = insert_mode_ || cursor_ == answer_.size() ? 0 : width_at(cursor_);
  if (answer_.size() - replaced + character.size() > kMaxAnswer) return Outcome::kRefused;
  answer_.replace(cursor_, replaced, character);
  cursor_ += character.size();
  return Outcome::kEditing;
}

LineEditor::Outcome LineEditor::tab() {
  // Blanks, entered one by one as typed, up to the next index that is a multiple of 8:
  // from index 0 or 8 that is eight of them, from index 3 five.
  do {
    if (enter(" ") == Outcome::kRefused) return Outcome::kRefused;
  } while (cursor_ % 8 != 0);
  return Outcome::kEditing;
}

LineEditor::Outcome LineEditor::move_right() {
  if (cursor_ < answer_.size()) {
    cursor_ += width_at(cursor_);
    return Outcome::kEditing;
  }
  // At the end of the answer the cursor moves on over a new blank.
  if (answer_.size() + 1 > kMaxAnswer) return Outcome::kRefused;
  answer_.push_back(' ');
  cursor_ = answer_.size();
  return Outcome::kEditing;
}

void LineEditor::erase_before_cursor() {
  if (cursor_ == 0) return;
  const std::size_t start = start_before(cursor_);
  answer_.erase(start, cursor_ - start);
  cursor_ = start;
}

void LineEditor::erase_at_cursor() {
  if (cursor_ == answer_.size()) return;
  answer_.erase(cursor_, width_at(cursor_));
}

// A word is a run of A-Z, a-z, 0-9 and double-byte characters. "ab, 漢字" with the
// cursor at the end: Ctrl+B goes to the kanji, again to "ab".
void LineEditor::word_left() {
  while (cursor_ > 0 && !word_character_at(start_before(cursor_))) cursor_ = start_before(cursor_);
  while (cursor_ > 0 && word_character_at(start_before(cursor_))) cursor_ = start_before(cursor_);
}

// "ab, 漢字" with the cursor at "a": Ctrl+F goes to the kanji, again to the end.
void LineEditor::word_right() {
  while (cursor_ < answer_.size() && word_character_at(cursor_)) cursor_ += width_at(cursor_);
  while (cursor_ < answer_.size() && !word_character_at(cursor_)) cursor_ += width_at(cursor_);
}

std::size_t LineEditor::width_at(std::size_t index) const {
  return char_width_at(answer_, index);
}

// The start of the character that ends at `index`. The bytes before a position cannot
// tell a second byte from a lead byte, so the characters are counted from the start.
std::size_t LineEditor::start_before(std::size_t index) const {
  std::size_t start = 0;
  for (std::size_t at = 0; at < index; at += width_at(at)) start = at;
  return start;
}

bool LineEditor::word_character_at(std::size_t index) const {
  const auto byte = static_cast<unsigned char>(answer_[index]);
  return is_ascii_alnum(byte) || width_at(index) == 2;
}

}  // namespace plenta
