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
#include <memory>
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

// How the question is shown while it is answered, chosen once per question from where
// the console writes and where the keys come from.
class AnswerPresenter {
 public:
  virtual ~AnswerPresenter() = default;
  // Before each key: the answer as it stands.
  virtual void show(const LineEditor& editor) = 0;
  // The terminal was given away during a stop and has been taken back.
  virtual void redraw() {}
  // A key the editor refused.
  virtual void refused() {}
  // The answer accepted: shown whole, the console after it (the line end follows).
  virtual void accepted(const LineEditor& editor) = 0;
  // The end of the input or the break: the console after the answer as it stands.
  virtual void abandoned() {}
};

// The console on the screen: the answer drawn in place, the bell for a refused key, the
// cursor shown only while a person may be typing.
class ScreenPresenter final : public AnswerPresenter {
 public:
  ScreenPresenter(ConsoleOutput& console, const Text& prompt)
      : console_(console), prompt_(prompt), display_(console),
        waits_for_a_person_(console.device().input_is_keyboard()) {}
  void show(const LineEditor& editor) override {
    display_.show(editor.answer(), editor.cursor(), editor.insert_mode(), waits_for_a_person_);
  }
  void redraw() override { display_.redraw(prompt_); }
  void refused() override { console_.bell(); }
  void accepted(const LineEditor& editor) override {
    display_.show(editor.answer(), editor.cursor(), false, false);
    display_.place_console_after_answer();
  }
  void abandoned() override { display_.place_console_after_answer(); }

 private:
  ConsoleOutput& console_;
  const Text& prompt_;
  AnswerDisplay display_;
  bool waits_for_a_person_;
};

// A redirected output gets the prompt, the accepted answer and the line end only: no
// bell, no drawing.
class RedirectedPresenter : public AnswerPresenter {
 public:
  explicit RedirectedPresenter(ConsoleOutput& console) : console_(console) {}
  void show(const LineEditor&) override {}
  void accepted(const LineEditor& editor) override { console_.write_bytes(editor.answer()); }

 protected:
  ConsoleOutput& console_;
};

// A person typing at the keyboard sees nothing of a redirected output: the question is
// echoed on the keyboard's terminal instead.
class EchoPresenter final : public RedirectedPresenter {
 public:
  EchoPresenter(ConsoleOutput& console, const Text& prompt)
      : RedirectedPresenter(console), prompt_(prompt) {}
  void show(const LineEditor& editor) override {
    console_.device().echo_answer(prompt_, editor.answer(), editor.cursor());
  }
  void accepted(const LineEditor& editor) override {
    show(editor);
    console_.device().echo_line_end();
    RedirectedPresenter::accepted(editor);
  }
  void abandoned() override { console_.device().echo_line_end(); }

 private:
  const Text& prompt_;
};

std::unique_ptr<AnswerPresenter> presenter_for(ConsoleOutput& console, const Text& prompt) {
  if (console.to_screen()) return std::make_unique<ScreenPresenter>(console, prompt);
  if (console.device().input_is_keyboard()) return std::make_unique<EchoPresenter>(console, prompt);
  return std::make_unique<RedirectedPresenter>(console);
}

// Reads one answer after `prompt` (already written) and writes the line end after it.
// The break writes "*Break*" after the answer shown and throws BreakPressed; the end of
// a redirected input raises 62.
Text read_answer(ConsoleOutput& console, const Text& prompt) {
  platform::ConsoleDevice& device = console.device();
  const std::unique_ptr<AnswerPresenter> presenter = presenter_for(console, prompt);
  LineEditor editor;
  for (;;) {
    presenter->show(editor);
    console.flush();
    const int key = device.read_key_at_question();
    console.hide_cursor();
    if (key == platform::ConsoleDevice::kRedrawQuestion) {
      presenter->redraw();
      continue;
    }
    if (key < 0) {
      presenter->abandoned();
      console.flush();
      raise_error(kInputPastEnd);
    }
    switch (editor.feed(key)) {
      case LineEditor::Outcome::kEditing:
        break;
      case LineEditor::Outcome::kRefused:
        presenter->refused();
        break;
      case LineEditor::Outcome::kAccepted:
        presenter->accepted(editor);
        console.line_end();
        console.flush();
        return editor.answer();
      case LineEditor::Outcome::kBreak:
        device.discard_keys();
        presenter->abandoned();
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
