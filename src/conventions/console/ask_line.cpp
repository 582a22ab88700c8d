// ask_line: a question on the console; the prompt, the line editor, the answer's scan.
//
// The keys come from the device one code at a time. From the keyboard a double-byte
// character arrives as its lead byte and its second byte; the STOP key and Ctrl+S are
// taken by the keyboard layer and never arrive here. From a redirected standard input
// the keys are its bytes, with the device delivering 13 for each CR and for each LF not
// right after a CR (that LF it swallows), and -1 at the end of the input.
//
// With the keys from the keyboard and the output redirected, the redirected output gets
// the prompt, the accepted answer and CR LF, as with any redirected output, while the
// typist follows the question on the keyboard's terminal through the device's echo.
#include <optional>

#include "conventions/console/answer_display.h"
#include "conventions/console/answer_scan.h"
#include "conventions/console/console.h"
#include "conventions/console/console_output.h"
#include "conventions/console/line_editor.h"
#include "conventions/console/program_exit.h"
#include "conventions/errors/raised_error.h"
#include "platform/sjis_message.h"

namespace plenta {
namespace {

// Reads one answer after `prompt` (already written) and writes the line end after it.
// The break writes "*Break*" after the answer shown and throws BreakPressed; the end of
// a redirected input raises 62.
Text read_answer(ConsoleOutput& console, const Text& prompt) {
  platform::ConsoleDevice& device = console.device();
  const bool on_screen = console.to_screen();
  // The cursor is shown only while a person may be typing.
  const bool waits_for_a_person = on_screen && device.input_is_keyboard();
  // A person typing at the keyboard sees nothing of a redirected output: the question
  // is echoed on the keyboard's terminal instead.
  const bool echoes = !on_screen && device.input_is_keyboard();
  std::optional<AnswerDisplay> display;
  if (on_screen) display.emplace(console);

  LineEditor editor;
  for (;;) {
    if (display)
      display->show(editor.answer(), editor.cursor(), editor.insert_mode(), waits_for_a_person);
    if (echoes) device.echo_answer(prompt, editor.answer(), editor.cursor());
    console.flush();
    const int key = device.read_key_at_question();
    console.hide_cursor();
    if (key == platform::ConsoleDevice::kRedrawQuestion) {
      // The terminal was given away during a stop and has been taken back: the
      // question's row is drawn again (the echo's is at the loop's top anyway).
      if (display) display->redraw(prompt);
      continue;
    }
    if (key < 0) {
      if (display) display->place_console_after_answer();
      if (echoes) device.echo_line_end();
      console.flush();
      raise_error(kInputPastEnd);
    }
    switch (editor.feed(key)) {
      case LineEditor::Outcome::kEditing:
        break;
      case LineEditor::Outcome::kRefused:
        // The bell is for the person at the screen; a redirected output gets only the
        // prompt, the answer and the line end.
        if (on_screen) console.bell();
        break;
      case LineEditor::Outcome::kAccepted:
        if (display) {
          display->show(editor.answer(), editor.cursor(), false, false);
          display->place_console_after_answer();
        } else {
          if (echoes) {
            device.echo_answer(prompt, editor.answer(), editor.cursor());
            device.echo_line_end();
          }
          console.write_bytes(editor.answer());
        }
        console.line_end();
        console.flush();
        return editor.answer();
      case LineEditor::Outcome::kBreak:
        device.discard_keys();
        if (display) display->place_console_after_answer();
        if (echoes) device.echo_line_end();
        console.write_item("*Break*");
        console.flush();
        throw BreakPressed{};
    }
  }
}

}  // namespace

Text ask_line(const Text& prompt) {
  ConsoleOutput& console = the_console();
  for (;;) {
    console.write_item(prompt);
    const Text answer = read_answer(console, prompt);
    if (std::optional<Text> value = scan_answer(answer)) return *value;
    // The line end after the answer is written already: an empty row comes before the
    // request, and the question starts again from its prompt with an empty editor.
    console.line_end();
    console.write_item(sjis("再入力してください"));
    console.line_end();
  }
}

}  // namespace plenta
