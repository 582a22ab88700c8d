// Fuzz target: the job's two passes (measure_extent, rewind, convert_records,
// write_trailer, close_all) over arbitrary work-file bytes, through the real file layer
// on files held in memory.
//
// Input: two parameter bytes, then the work file. Byte 0: bit 0 puts a 0x1A after the
// template; all of it picks the platform write that meets a full disk. Byte 1 (x 2): how
// many bytes of that write still fit.
//
// Properties:
//  1. The run completes or fails with one of the codes the passes can meet: 2, 6, 13
//     (fields), 5 (a line of 32,767 bytes), 62 (no first line); 5 and 62 exactly when the
//     file's lines say so. The console gets only progress marks and line ends.
//  2. The drawing is the template and whole entities in an order the passes can make
//     (a POLYLINE first, a SEQEND after a VERTEX, a class's linetype and colour as the
//     table pairs them); a completed run ends with the trailer.
//  3. The passes see only lines: the same lines written with plain CR LF ends give the
//     same outcome and drawing.
//  4. Written through a character device (a platform write at each line end instead of
//     blocks of 512), the drawing is the same bytes and the outcome the same code.
//  5. A full disk at any platform write fails with 61 (or, when it strikes the closing
//     after the run's own failure, that closing does) and leaves a drawing that is a
//     prefix of the one the run without it writes.
//  6. A failure in the conversion pass at line k leaves a drawing that (a) begins with
//     the whole drawing of lines 0..k-1 (the run whose lines from k on are records that
//     read no fallible field) and (b) is a prefix of the drawing of the run in which
//     line k is cut just before the field that fails (fields past a line's end read 0),
//     and the lines after it are such records: what was written before the failure is
//     what a run that does not fail there writes.
//  7. The converter library over the bytes in memory (its own line reader, a string
//     sink) gives the same code and the same drawing, up to the failure.
//  8. The entities and every vertex's coordinate texts are those of an independent model
//     of the two passes' mapping (vertex_model.cpp): all of them for a completed run,
//     those made before the failing field (and with its code) for a failed one.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conventions/console/console.h"
#include "testing/virtual_screen.h"
#include "testing/raised_code.h"
#include "conventions/errors/raised_error.h"
#include "conventions/files/file_table.h"
#include "conventions/files/sequential_files.h"
#include "converter/converter.h"
#include "converter/memory_lines.h"
#include "fuzz_check.h"
#include "line_model.h"
#include "vertex_model.h"
#include "memory_file_system.h"
#include "testing/fake_file_system.h"
#include "testing/job_passes.h"

namespace {

using namespace plenta;
using platform::FakeFileSystem;

const std::string kTemplate = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\n";
const std::string kTrailer = "SEQEND\r\n  8\r\nA\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
const std::string kWorkFile = "C:\\WORK\\SAGYO.MBY";
const std::string kOutputFile = "C:\\WORK\\OUT.DXF";

struct Setup {
  bool template_mark = false;
  bool output_device = false;
  std::optional<FakeFileSystem::Fault> disk_full;
};

struct Run {
  int code = 0;         // 0: completed
  int closing_code = 0; // what the error handler's close_all raised after the failure
  std::string stream;   // the drawing after the template
  std::string console;  // what the passes printed
  int writes = 0;       // platform writes made
};

// The job's part between opening the files and closing them, then the error handler's
// close_all when it fails.
Run run_passes(const std::string& work, const Setup& setup) {
  fuzzing::MemoryFileSystem memory;
  memory.put(kWorkFile, work);
  const std::string before = setup.output_device ? "" : kTemplate + (setup.template_mark ? "\x1A" : "");
  memory.put(kOutputFile, before, setup.output_device);
  FakeFileSystem fake(memory);
  if (setup.disk_full) fake.fail(FakeFileSystem::Kind::kWrite, *setup.disk_full);
  const platform::ScopedFileSystem installed(fake);
  VirtualScreen screen;
  screen.redirect_output();
  attach_console(screen);
  Converter converter;  // a first job: square and counts all 0

  Run run;
  try {
    testing::run_job_passes(converter, "SAGYO.MBY", "OUT.DXF");
  } catch (const RaisedError& e) {
    run.code = e.code();
    for (int tries = 0; tries < 4 && !file_table().opening_order().empty(); ++tries) {
      const int closing = code_of([] { close_all(); });
      if (run.closing_code == 0) run.closing_code = closing;
    }
  }
  FUZZ_REQUIRE(file_table().opening_order().empty());
  FUZZ_REQUIRE(memory.open_handles() == 0);

  const std::string output = *memory.contents(kOutputFile);
  if (setup.output_device) {
    run.stream = output;
  } else {
    FUZZ_REQUIRE(output.starts_with(kTemplate));
    run.stream = output.substr(kTemplate.size());
    // The mark stays when nothing reached the file.
    if (setup.template_mark && run.stream == "\x1A") run.stream.clear();
  }
  run.console = screen.redirected_output();
  run.writes = fake.count(FakeFileSystem::Kind::kWrite);
  return run;
}

std::vector<std::string_view> lines_of(std::string_view bytes) {
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find("\r\n");
    FUZZ_REQUIRE(end != std::string_view::npos);
    lines.push_back(bytes.substr(0, end));
    bytes.remove_prefix(end + 2);
  }
  return lines;
}

// The text of format_single: the sign position, then digits, a point, an exponent.
bool coordinate_text(std::string_view text) {
  if (text.size() < 2 || text.size() > 13 || (text[0] != ' ' && text[0] != '-')) return false;
  return text.substr(1).find_first_not_of("0123456789.E+-") == std::string_view::npos;
}

// The converter library's run over the bytes in memory: the code and the drawing.
Run run_library(const std::string& work) {
  Run run;
  Converter converter;
  MemoryLineSource source(work);
  StringLineSink sink;
  QuietObserver observer;
  try {
    converter.convert_whole(source, sink, observer);
  } catch (const RaisedError& e) {
    run.code = e.code();
  }
  run.stream = sink.text();
  return run;
}

// Property 2: whole entities, in an order the passes can make.
void require_entities(std::string_view stream) {
  const std::vector<std::string_view> lines = lines_of(stream);
  std::size_t i = 0;
  std::string_view previous;
  auto next = [&]() -> std::string_view {
    FUZZ_REQUIRE(i < lines.size());
    return lines[i++];
  };
  while (i < lines.size()) {
    const std::string_view entity = next();
    FUZZ_REQUIRE(next() == "  8");
    FUZZ_REQUIRE(next() == "A");
    if (entity == "POLYLINE") {
      std::string_view group = next();
      if (group == "  6") {
        const std::string_view linetype = next();
        FUZZ_REQUIRE(next() == " 62");
        const std::string_view colour = next();
        FUZZ_REQUIRE((linetype == "DIVIDE" && colour == "     1") || (linetype == "DOT" && colour == "     6") ||
                     (linetype == "DASHDOT" && colour == "     5") || (linetype == "BORDER" && colour == "     7"));
        group = next();
      }
      FUZZ_REQUIRE(group == " 66");
      FUZZ_REQUIRE(next() == "     1");
    } else if (entity == "VERTEX") {
      FUZZ_REQUIRE(!previous.empty());
      FUZZ_REQUIRE(next() == " 10");
      FUZZ_REQUIRE(coordinate_text(next()));
      FUZZ_REQUIRE(next() == " 20");
      FUZZ_REQUIRE(coordinate_text(next()));
    } else {
      FUZZ_REQUIRE(entity == "SEQEND");
      FUZZ_REQUIRE(previous == "VERTEX");
    }
    FUZZ_REQUIRE(next() == "  0");
    previous = entity;
  }
}

// The entities of the drawing as the model spells them.
std::vector<fuzzing::ModelEntity> entities_of(std::string_view stream) {
  std::vector<fuzzing::ModelEntity> entities;
  const std::vector<std::string_view> lines = lines_of(stream);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0 && lines[i - 1] != "  0") continue;
    if (lines[i] == "POLYLINE") entities.push_back({'P', "", ""});
    if (lines[i] == "SEQEND") entities.push_back({'S', "", ""});
    if (lines[i] == "VERTEX") {
      FUZZ_REQUIRE(i + 6 < lines.size() && lines[i + 3] == " 10" && lines[i + 5] == " 20");
      entities.push_back({'V', std::string(lines[i + 4]), std::string(lines[i + 6])});
    }
  }
  return entities;
}

char kind_of(const Text& line) {
  if (line.empty()) return ' ';
  const char c = line[0];
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// A line the conversion pass reads no fallible field of, in place of `line`: a header
// record that keeps columns 3-6 (the first line's square for the extent pass). CR and
// LF become blanks, which read the same in a number and cannot join the next line.
Text inert(const Text& line) {
  if (kind_of(line) == 'M') return line;  // the extent pass needs it; it cannot fail
  Text kept = line.substr(std::min<std::size_t>(1, line.size()), 5);
  for (char& c : kept) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return "H" + kept;
}

std::vector<Text> with_inert_tail(const std::vector<Text>& lines, std::size_t from) {
  std::vector<Text> result(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(from));
  for (std::size_t i = from; i < lines.size(); ++i) result.push_back(inert(lines[i]));
  return result;
}

// Property 6 for a run that failed with `base` on `lines`.
void require_failure_leaves_a_prefix(const std::vector<Text>& lines, const Run& base, const Setup& setup) {
  auto run_lines = [&](const std::vector<Text>& l) { return run_passes(fuzzing::file_of_lines(l), setup); };
  if (run_lines(with_inert_tail(lines, 0)).code != 0) {
    // The extent pass failed: nothing was written.
    FUZZ_REQUIRE(base.stream.empty());
    return;
  }
  // Lines before k are the original ones in the runs that complete.
  std::size_t completes = 0;
  std::size_t fails = lines.size();
  while (fails - completes > 1) {
    const std::size_t middle = (completes + fails) / 2;
    (run_lines(with_inert_tail(lines, middle)).code == 0 ? completes : fails) = middle;
  }
  const std::size_t k = completes;
  const char kind = kind_of(lines[k]);
  FUZZ_REQUIRE(kind != 'H' && kind != 'M' && kind != 'N' && kind != 'A');

  const Run before_k = run_lines(with_inert_tail(lines, k));
  FUZZ_REQUIRE(before_k.stream.ends_with(kTrailer));
  FUZZ_REQUIRE(base.stream.starts_with(before_k.stream.substr(0, before_k.stream.size() - kTrailer.size())));

  // The fields in the order the pass reads them: the vertex count of a line record at
  // column 50; x and y of slot s at 10s - 9 and 10s - 4.
  std::vector<std::size_t> cuts;
  if (kind == 'L') {
    cuts = {49};
  } else {
    for (std::size_t c = 65;; c -= 5) {
      cuts.push_back(c);
      if (c == 0) break;
    }
  }
  for (const std::size_t cut : cuts) {
    std::vector<Text> repaired = with_inert_tail(lines, k + 1);
    repaired[k] = lines[k].substr(0, cut);
    const Run run = run_lines(repaired);
    if (run.code == 0) {
      FUZZ_REQUIRE(run.stream.starts_with(base.stream));
      return;
    }
  }
  FUZZ_REQUIRE(!"no cut of the failing line completes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t fault_choice = size > 0 ? data[0] : 0;
  const std::uint8_t fault_room = size > 1 ? data[1] : 0;
  const std::string work = size > 2 ? std::string(reinterpret_cast<const char*>(data + 2), size - 2) : "";
  Setup setup;
  setup.template_mark = (fault_choice & 1) != 0;

  // 1 and 2.
  const Run base = run_passes(work, setup);
  const int code = base.code;
  FUZZ_REQUIRE(code == 0 || code == 2 || code == 5 || code == 6 || code == 13 || code == 62);
  const fuzzing::ModelLines model = fuzzing::model_lines(work, false);
  FUZZ_REQUIRE((code == 5) == (model.failure == 5));
  FUZZ_REQUIRE((code == 62) == (model.failure == 0 && model.lines.empty()));
  FUZZ_REQUIRE(base.console.find_first_not_of("o\r\n") == std::string::npos);
  if (code == 0) {
    FUZZ_REQUIRE(base.stream.ends_with(kTrailer));
    require_entities(std::string_view(base.stream).substr(0, base.stream.size() - kTrailer.size()));
  } else {
    require_entities(base.stream);
  }

  // 3.
  if (model.failure == 0) {
    const std::string plain = fuzzing::file_of_lines(model.lines);
    FUZZ_REQUIRE(fuzzing::model_lines(plain, false).lines == model.lines);
    const Run again = run_passes(plain, setup);
    FUZZ_REQUIRE(again.code == code);
    FUZZ_REQUIRE(again.stream == base.stream);
  }

  // 4.
  Setup device = setup;
  device.output_device = true;
  const Run by_device = run_passes(work, device);
  FUZZ_REQUIRE(by_device.code == code);
  FUZZ_REQUIRE(by_device.stream == base.stream);

  // 7.
  const Run library = run_library(work);
  FUZZ_REQUIRE(library.code == code);
  FUZZ_REQUIRE(library.stream == base.stream);

  // 8.
  if (model.failure == 0 && !model.lines.empty() && code != 62) {
    const fuzzing::ModelDrawing expected = fuzzing::model_drawing(model.lines);
    const std::string_view made =
        code == 0 ? std::string_view(base.stream).substr(0, base.stream.size() - kTrailer.size()) : base.stream;
    const std::vector<fuzzing::ModelEntity> entities = entities_of(made);
    FUZZ_REQUIRE(expected.failure == code);
    if (code == 0) {
      FUZZ_REQUIRE(entities == expected.entities);
    } else {
      FUZZ_REQUIRE(entities.size() <= expected.entities.size());
      FUZZ_REQUIRE(std::equal(entities.begin(), entities.end(), expected.entities.begin()));
    }
  }

  // 5.
  if (base.writes > 0) {
    Setup full = setup;
    full.disk_full = FakeFileSystem::Fault{1 + fault_choice % base.writes, platform::Failure::kDiskFull, fault_room * 2};
    const Run faulted = run_passes(work, full);
    // The full disk fails the write where it strikes, or the error handler's close_all
    // after the run's own failure.
    FUZZ_REQUIRE(faulted.code == 61 || (faulted.code == code && faulted.closing_code == 61));
    FUZZ_REQUIRE(base.stream.starts_with(faulted.stream));
  }

  // 6.
  if (code == 2 || code == 6 || code == 13) require_failure_leaves_a_prefix(model.lines, base, setup);
  return 0;
}
