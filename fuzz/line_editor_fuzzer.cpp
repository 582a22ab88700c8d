// Fuzz target: the line editor and the answer's scan over arbitrary key sequences, fed
// to the editor itself and to ask_line on a virtual screen.
//
// Input: a flags byte, then the key codes. Flags: bit 0 the output is redirected, bit 1
// the input is redirected, bit 2 a screen of 20 rows instead of 25, bit 3 a long prompt
// (the answer starts near the end of a row).
//
// Properties: after every key the answer holds at most 255 bytes, no double-byte
// character (lead byte 0x81-0x9F or 0xE0-0xFC) without its second byte, and the cursor
// at a character start within it; an accepted answer's scanned value is at most 255
// bytes and whole characters of it, starting and ending at character starts. ask_line
// gives such values until the keys run out (62) or the break; the virtual screen finds
// no call the console must never make (a character across column 80, a row off the
// screen, ...), which it reports by throwing std::logic_error.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "conventions/console/answer_scan.h"
#include "conventions/console/console.h"
#include "conventions/console/program_exit.h"
#include "testing/virtual_screen.h"
#include "conventions/errors/raised_error.h"
#include "fuzz_check.h"
#include "platform/sjis_message.h"

namespace {

using namespace plenta;

// The value is made of whole characters of the answer, from a character start to one.
void require_value_of(const Text& answer, const std::optional<Text>& value) {
  if (!value) return;
  FUZZ_REQUIRE(value->size() <= LineEditor::kMaxAnswer);
  FUZZ_REQUIRE(fuzzing::whole_characters(*value));
  const std::vector<std::size_t> starts = fuzzing::character_starts(answer);
  bool found = value->empty();
  for (std::size_t i = 0; !found && i < starts.size(); ++i) {
    const std::size_t end = starts[i] + value->size();
    found = answer.compare(starts[i], value->size(), *value) == 0 &&
            std::binary_search(starts.begin(), starts.end(), end);
  }
  FUZZ_REQUIRE(found);
}

void require_answer(const Text& answer) {
  FUZZ_REQUIRE(answer.size() <= LineEditor::kMaxAnswer);
  FUZZ_REQUIRE(fuzzing::whole_characters(answer));
}

void edit(const std::string& keys) {
  LineEditor editor;
  for (const char key : keys) {
    const LineEditor::Outcome outcome = editor.feed(static_cast<unsigned char>(key));
    require_answer(editor.answer());
    const std::vector<std::size_t> starts = fuzzing::character_starts(editor.answer());
    FUZZ_REQUIRE(std::binary_search(starts.begin(), starts.end(), editor.cursor()));
    if (outcome == LineEditor::Outcome::kAccepted) {
      FUZZ_REQUIRE(editor.cursor() == editor.answer().size());
      require_value_of(editor.answer(), scan_answer(editor.answer()));
    }
    if (outcome == LineEditor::Outcome::kAccepted || outcome == LineEditor::Outcome::kBreak) editor = LineEditor();
  }
}

void ask(const std::string& keys, std::uint8_t flags) {
  VirtualScreen screen((flags & 4) != 0 ? 20 : 25);
  if ((flags & 1) != 0) screen.redirect_output();
  if ((flags & 2) != 0) screen.redirect_input();
  attach_console(screen);
  screen.type(keys);
  const Text prompt = (flags & 8) != 0 ? Text(77, '=') : sjis("ファイル名＝");
  try {
    // Each question takes at least one key; the keys' end ends the questions.
    for (std::size_t asked = 0; asked <= keys.size(); ++asked) {
      const Text value = ask_line(prompt);
      FUZZ_REQUIRE(value.size() <= LineEditor::kMaxAnswer);
      FUZZ_REQUIRE(fuzzing::whole_characters(value));
    }
    FUZZ_REQUIRE(!"more answers than keys");
  } catch (const RaisedError& e) {
    FUZZ_REQUIRE(e.code() == 62);
  } catch (const BreakPressed&) {
  } catch (const std::logic_error& e) {
    fuzzing::property_broken(e.what(), __FILE__, __LINE__);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t flags = size > 0 ? data[0] : 0;
  const std::string keys = size > 1 ? std::string(reinterpret_cast<const char*>(data + 1), size - 1) : "";
  edit(keys);
  ask(keys, flags);
  return 0;
}
