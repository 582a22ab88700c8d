// Benchmark of the job's file work against its system calls alone, of the whole program on
// a terminal against the same program redirected and against those system calls, and of
// the peak memory.
//
//   build/bench_convert [vertices] [--runs N] [--plenta PATH] [--copy-chunk BYTES]
//   build/bench_convert [vertices] --generate FILE   (only the map data file, for a profiler)
//     vertices     of the generated map data file (default 5,000,000)
//     --runs       pairs of each comparison (default 7)
//     --plenta     the converter to run (default: "plenta" beside this program)
//     --copy-chunk the built-in COPY's size of one kernel copy (default 32768, as it is today)
//
// (a) the job: the built-in COPY of the data file to SAGYO.MBY (run_command), open_input
//     and open_append through the real file layer, measure_extent, rewind,
//     convert_records, write_trailer, close_all; the console a redirected output that
//     keeps nothing. The template is in place beforehand, as its own COPY would leave it.
// (b) the floor: the same system calls with nothing between them: the data file copied by
//     the kernel (sendfile) in COPY's chunks, the work file read twice through in the
//     platform layer's read-ahead size (the extent pass, then the conversion pass), and
//     the bytes the job appended to the drawing written in blocks of 512. No file layer
//     can do the job with fewer.
//     (a) and (b) run by turns; each pair gives the ratio of their elapsed times, and the
//     median of those ratios is the figure (goal: <= 1.2). A pair sees the same load of a
//     shared machine, which the best of each series would not. Each pair also gives the
//     ratio of their processor times (user + system), its median the second figure
//     (goal: <= 1.1).
// (c) the program: the real converter answering the dialogue for the same data file, once
//     on a pseudo-terminal (the keys typed when the prompts show) and once with standard
//     input and output redirected to files, by turns. The figures are the median ratios
//     of the child's processor time (user + system from wait4) and of the elapsed time on
//     the terminal to those redirected: what the terminal's polling and screen cost the
//     job. The terminal answers the converter's start-up questions (autowrap, then its
//     attributes) at once, as xterm does, so that no wait for an answer is timed.
// (d) the program against the floor: each turn of (c) also runs the floor (with the
//     deletion of its copy, as the program deletes its work file), and the
//     converter redirected is set against it, elapsed and processor time (the program's
//     start, dialogue and report included).
// (e) the bound: the converter's two passes over the data file held in memory, into a
//     sink that copies its bytes into one 512-byte block, nothing polled (no file layer,
//     no system call); and the number work alone, for every vertex of the pass: its two
//     fields read, then its two coordinates worked out as well, then their two texts made
//     as well, with the same exact routines and nothing else. A one-thread job makes these
//     bytes with both the floor's system calls and that number work, and neither can
//     overlap the other, so (floor + number work) / floor is the least figure (a) / (b)
//     can have with these routines.
// Peak memory: the resident size of a child that runs the passes over 0.1, 1 and 10
// million vertices must stay within 8 MB and agree within 1 MB (the passes hold nothing
// per record); the converter's own peak (from wait4, at 0.1 and 10 million vertices) and
// the floor's are printed beside. A child's peak may count pages it had from this program
// at the fork, so each is an upper bound of what the child itself needed; those of the
// passes and of the converter are taken first, while this program is small.
// The machine's load (/proc/loadavg) is printed at the start and at the end.
// Every drawing made (by the passes and by the program) must be the same bytes: its
// FNV-1a hash is printed, and a different one ends the benchmark.
//
// This program reaches the system calls itself, for the floor and to run the converter on
// a terminal, bypassing the platform layer on purpose: the floor is what no file layer can
// beat, and the converter is measured as a user starts it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "drawing_hash.h"
#include "map_data.h"
#include "median.h"
#include "conventions/console/console.h"
#include "conventions/errors/raised_error.h"
#include "conventions/commands/commands.h"
#include "conventions/files/sequential_files.h"
#include "conventions/numeric/format_single.h"
#include "conventions/numeric/formulas.h"
#include "converter/converter.h"
#include "converter/memory_lines.h"
#include "dialogue/conversion_pass.h"
#include "dialogue/extent_pass.h"
#include "platform/console_device.h"
#include "platform/file_system.h"
#include "mapdata/record_fields.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kBlock = 512;

const char* const kDataFile = "BENCH.MBY";
const char* const kWorkFile = "SAGYO.MBY";
const char* const kTemplateFile = "DXFHEAD.TXT";
const char* const kDrawing = "BENCH.DXF";
const char* const kFloorCopy = "FLOOR.MBY";
const char* const kFloorDrawing = "FLOOR.DXF";
const char* const kKeysFile = "KEYS.TXT";
const char* const kTranscript = "TRANSCRIPT.TXT";

// The dialogue's answers: the data file's name, then "y" to the confirmation.
constexpr std::string_view kNameAnswer = "BENCH.MBY\r";
constexpr std::string_view kConfirmAnswer = "y\r";
// What the terminal shows when each answer is awaited (UTF-8, the terminal's codeset).
constexpr std::string_view kNamePrompt = "終了はリターンキー＝";
constexpr std::string_view kConfirmPrompt = "これでいいですか？ (Y/N)";

struct Options {
  long vertices = 5'000'000;
  int runs = 7;
  std::string plenta;
  std::size_t copy_chunk = 32768;
  std::string generate_only;  // --generate: the data file written there, nothing run
};

// A redirected console output that keeps nothing: the progress marks cost a call each
// and no memory.
class NullConsole final : public plenta::platform::ConsoleDevice {
 public:
  bool output_is_screen() const override { return false; }
  bool input_is_keyboard() const override { return false; }
  int screen_rows() const override { return 25; }
  void draw(int, int, std::string_view) override {}
  void scroll_window() override {}
  void clear() override {}
  void show_cursor(int, int, bool) override {}
  void hide_cursor() override {}
  void write_redirected(std::string_view bytes) override { bytes_ += bytes.size(); }
  void bell() override {}
  void flush() override {}
  int read_key() override { return -1; }
  void discard_keys() override {}

  std::size_t bytes() const { return bytes_; }

 private:
  std::size_t bytes_ = 0;
};

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "convert: %s\n", what.c_str());
  std::exit(1);
}

using plenta::bench::generate_map_data;
using plenta::bench::kTemplate;
using plenta::bench::write_file;

std::int64_t file_size(const char* path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) die(std::string("no size for ") + path);
  return static_cast<std::int64_t>(size);
}

// FNV-1a of a file, to tell one build's drawing from another's.
std::uint64_t file_hash(const char* path) {
  const std::optional<std::uint64_t> hashed = plenta::bench::drawing_hash(path);
  if (!hashed) die(std::string("cannot open ") + path);
  return *hashed;
}

// The passes between the opening of the two files and their closing.
void run_passes() {
  plenta::open_input(kWorkFile, 1);
  plenta::open_append(kDrawing, 2);
  const plenta::GridPlacement placement = plenta::measure_extent(1);
  plenta::rewind(1);
  plenta::convert_records(1, 2, placement);
  plenta::write_trailer(2);
  plenta::close_all();
}

// Elapsed time and the processor time it took, in user code and in the kernel.
struct Span {
  double wall = 0;
  double user = 0;
  double system = 0;
  long peak_kb = 0;  // the peak resident size, for a child
  double cpu() const { return user + system; }
};

double seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6; }

// Measures `work` in this process.
template <typename Work>
Span measure(Work&& work) {
  rusage before{};
  rusage after{};
  ::getrusage(RUSAGE_SELF, &before);
  const Clock::time_point start = Clock::now();
  work();
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  ::getrusage(RUSAGE_SELF, &after);
  return {wall, seconds(after.ru_utime) - seconds(before.ru_utime), seconds(after.ru_stime) - seconds(before.ru_stime)};
}

// (a) The job's file work: COPY, then the passes.
Span time_job(std::size_t& console_bytes) {
  ::unlink(kWorkFile);
  write_file(kDrawing, kTemplate);
  NullConsole console;
  plenta::attach_console(console);
  const Span span = measure([] {
    try {
      plenta::run_command(plenta::Text("COPY ") + kDataFile + " " + kWorkFile);
      run_passes();
    } catch (const plenta::RaisedError& error) {
      die("the job raised error " + std::to_string(error.code()));
    }
  });
  console_bytes = console.bytes();
  plenta::detach_console(console);
  return span;
}

// The work file read to its end as the platform layer reads a disk file: in its
// read-ahead size.
void read_through(int fd, char* buffer) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, plenta::platform::kReadAheadBytes);
    if (n < 0) die("floor read failed");
    if (n == 0) return;
  }
}

void write_all(int fd, const char* bytes, std::size_t n) {
  if (::write(fd, bytes, n) != static_cast<ssize_t>(n)) die("floor write failed");
}

// (b) The floor: COPY's kernel copies, two reads through the work file, the appended
// bytes in blocks; and, against the whole program, which deletes its work file, the
// deletion of the copy.
enum class CopyDeleted { kAfter, kTimed };
Span time_floor(std::int64_t appended, std::size_t copy_chunk, CopyDeleted deleted = CopyDeleted::kAfter) {
  std::vector<char> read_ahead(plenta::platform::kReadAheadBytes);
  char block[kBlock];
  std::fill(block, block + kBlock, 'F');
  ::unlink(kFloorCopy);
  write_file(kFloorDrawing, kTemplate);
  const Span span = measure([&] {
    const int from = ::open(kDataFile, O_RDONLY);
    const int to = ::open(kFloorCopy, O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (from < 0 || to < 0) die("cannot open the floor's copy");
    for (;;) {
      const ssize_t n = ::sendfile(to, from, nullptr, copy_chunk);
      if (n < 0) die("floor copy failed");
      if (n == 0) break;
    }
    ::close(from);
    ::close(to);

    const int work = ::open(kFloorCopy, O_RDONLY);
    const int drawing = ::open(kFloorDrawing, O_RDWR);
    if (work < 0 || drawing < 0) die("cannot open the floor's files");
    if (::lseek(drawing, 0, SEEK_END) < 0) die("floor seek failed");
    read_through(work, read_ahead.data());
    if (::lseek(work, 0, SEEK_SET) != 0) die("floor seek failed");
    read_through(work, read_ahead.data());
    for (std::int64_t left = appended; left > 0;) {
      const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(kBlock)));
      write_all(drawing, block, n);
      left -= static_cast<std::int64_t>(n);
    }
    ::close(work);
    ::close(drawing);
    if (deleted == CopyDeleted::kTimed) ::unlink(kFloorCopy);
  });
  ::unlink(kFloorCopy);
  ::unlink(kFloorDrawing);
  return span;
}

// The peak resident size in kB of a child that runs the passes over `vertices` vertices.
long peak_rss_kb(long vertices) {
  generate_map_data(kWorkFile, vertices);
  const pid_t child = ::fork();
  if (child < 0) die("fork failed");
  if (child == 0) {
    write_file(kDrawing, kTemplate);
    NullConsole console;
    plenta::attach_console(console);
    try {
      run_passes();
    } catch (const plenta::RaisedError&) {
      std::_Exit(1);
    }
    std::_Exit(0);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    die("the child running the passes failed");
  }
  ::unlink(kDrawing);
  ::unlink(kWorkFile);
  return usage.ru_maxrss;
}

// The peak resident size in kB of a child that runs the floor once.
long floor_peak_rss_kb(std::int64_t appended, std::size_t copy_chunk) {
  const pid_t child = ::fork();
  if (child < 0) die("fork failed");
  if (child == 0) {
    time_floor(appended, copy_chunk);
    std::_Exit(0);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    die("the child running the floor failed");
  }
  return usage.ru_maxrss;
}

// ---- (e) the bound ----

// A sink that takes whole entities into a 512-byte block, as the file layer's buffer
// takes them, and counts the blocks' bytes: the pass's output costs it the copies a
// buffer would, and no system call.
class BlockSink {
 public:
  void write_line(std::string_view text) {
    write_lines(text);
    write_lines("\r\n");
  }
  void write_lines(std::string_view lines) {
    while (!lines.empty()) {
      const std::size_t n = std::min(lines.size(), kBlock - position_);
      std::memcpy(block_ + position_, lines.data(), n);
      position_ += n;
      lines.remove_prefix(n);
      if (position_ == kBlock) {
        bytes_ += kBlock;
        position_ = 0;
      }
    }
  }
  template <typename Make>
  bool write_lines_in_place(std::size_t room, Make&& make) {
    if (room > kBlock - position_) return false;
    position_ += make(block_ + position_);
    return true;
  }
  std::size_t bytes() const { return bytes_ + position_; }

 private:
  char block_[kBlock];
  std::size_t position_ = 0;
  std::size_t bytes_ = 0;
};

std::string read_whole(const char* path) {
  std::string bytes;
  const int fd = ::open(path, O_RDONLY);
  if (fd < 0) die(std::string("cannot open ") + path);
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) die(std::string("cannot read ") + path);
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

// The converter's passes over the bytes in memory; `bytes` is what they wrote.
Span time_passes_in_memory(const std::string& data, std::size_t& bytes) {
  BlockSink sink;
  const Span span = measure([&] {
    plenta::Converter converter;
    plenta::MemoryLineSource source(data);
    plenta::QuietObserver observer;
    converter.convert_whole(source, sink, observer);
  });
  bytes = sink.bytes();
  return span;
}

// A coordinate line as the conversion pass meets it: its vertices (the first `slots`,
// as the line record's count leaves them), and its square.
struct LineWork {
  const plenta::Text* line;
  int slots;
  float square_column;
  float square_row;
};

// Every coordinate line of the data file that gives vertices (the vertex counts of the
// line records taken; class 9 skipped), with the scale the extent pass finds.
std::vector<LineWork> coordinate_lines(const std::string& data, const std::vector<plenta::Text>& lines,
                                       float& scale) {
  plenta::MemoryLineSource source(data);
  plenta::QuietObserver observer;
  const plenta::GridPlacement placement = plenta::Converter().measure_extent(source, observer);
  scale = placement.scale;
  std::vector<LineWork> work;
  float column = 0.0f;
  float row = 0.0f;
  long left = 0;
  for (const plenta::Text& line : lines) {
    switch (plenta::record_kind(line)) {
      case plenta::RecordKind::kMesh:
        column = plenta::square_index(plenta::primary_column_code(line), placement.column_min,
                                      plenta::secondary_column_digit(line));
        row = plenta::square_index(plenta::primary_row_code(line), placement.row_min,
                                   plenta::secondary_row_digit(line));
        left = 0;
        break;
      case plenta::RecordKind::kLine:
        left = plenta::text_equal(plenta::line_class(line), "9") ? 0 : static_cast<long>(plenta::vertex_count_field(line));
        break;
      case plenta::RecordKind::kCoordinate: {
        const auto slots = static_cast<int>(std::min<long>(left, plenta::record_conversion::kSlots));
        if (slots > 0) work.push_back({&line, slots, column, row});
        left -= slots;
        break;
      }
      default:
        left = 0;
        break;
    }
  }
  return work;
}

// How much of the number work is done: the fields read, the coordinates worked out from
// them too, or the texts made as well.
enum class Stage { kFields, kCoordinates, kTexts };

// The number work over `lines` up to `stage`, line by line as the pass goes; gives a sum
// of what was made (the texts' bytes, for kTexts), so that no step is left out.
Span time_number_work(const std::vector<LineWork>& lines, float scale, Stage stage, double& made) {
  const auto& columns = plenta::record_conversion::slot_columns();
  double total = 0;
  const Span span = measure([&] {
    char x_room[plenta::kSingleTextRoom];
    char y_room[plenta::kSingleTextRoom];
    for (const LineWork& work : lines) {
      const plenta::Text& line = *work.line;
      for (int slot = 0; slot < work.slots; ++slot) {
        const auto& start = columns[static_cast<std::size_t>(slot)];
        const double x_field = plenta::coordinate_field(line, start.x);
        const double y_field = plenta::coordinate_field(line, start.y);
        if (stage == Stage::kFields) {
          total += x_field + y_field;
          continue;
        }
        const float x = plenta::vertex_coordinate(x_field, scale, work.square_column);
        const float y = plenta::vertex_coordinate(y_field, scale, work.square_row);
        if (stage == Stage::kCoordinates) {
          total += static_cast<double>(x) + static_cast<double>(y);
          continue;
        }
        total += static_cast<double>(plenta::format_single(x, x_room) + plenta::format_single(y, y_room));
      }
    }
  });
  made = total;
  return span;
}

// ---- (c) the whole program ----

// The terminal's output with its control sequences taken out: what a person reads.
void append_printed(std::string& printed, std::string_view bytes, int& escape) {
  for (const char c : bytes) {
    if (escape == 1) {  // after ESC: a CSI goes on to its final byte, else one byte ends it
      escape = c == '[' ? 2 : 0;
    } else if (escape == 2) {
      if (c >= '@' && c <= '~') escape = 0;
    } else if (c == '\x1b') {
      escape = 1;
    } else {
      printed += c;
    }
  }
}

void write_keys(int fd, std::string_view keys) {
  if (::write(fd, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) die("cannot type on the terminal");
}

// The terminal's answers to what the converter asks at start-up, xterm's: autowrap set
// (DECRQM 7), then its attributes (DA1). `pending` keeps the bytes of a question that
// may go on in the next read.
constexpr std::string_view kAskAutowrap = "\x1b[?7$p";
constexpr std::string_view kAskAttributes = "\x1b[c";
void answer_queries(int master, std::string& pending, std::string_view shown) {
  pending += shown;
  for (;;) {
    const std::size_t autowrap = pending.find(kAskAutowrap);
    const std::size_t attributes = pending.find(kAskAttributes);
    if (autowrap == std::string::npos && attributes == std::string::npos) break;
    if (autowrap < attributes) {
      write_keys(master, "\x1b[?7;1$y");
      pending.erase(0, autowrap + kAskAutowrap.size());
    } else {
      write_keys(master, "\x1b[?64;1;2;6;22c");
      pending.erase(0, attributes + kAskAttributes.size());
    }
  }
  // Only an escape near the end may begin a question that the next read completes.
  const std::size_t escape = pending.rfind('\x1b');
  const bool may_begin = escape != std::string::npos && pending.size() - escape < kAskAutowrap.size();
  pending.erase(0, may_begin ? escape : pending.size());
}

// The converter's environment: the caller's, with a UTF-8 locale and an xterm.
std::vector<std::string> child_environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (text.starts_with("LANG=") || text.starts_with("LC_") || text.starts_with("TERM=")) continue;
    entries.emplace_back(text);
  }
  entries.emplace_back("LANG=C.UTF-8");
  entries.emplace_back("LC_ALL=C.UTF-8");
  entries.emplace_back("TERM=xterm");
  return entries;
}

// In the child: runs the converter with the given standard input and output.
[[noreturn]] void exec_converter(const std::string& plenta, int in, int out, int err) {
  if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) std::_Exit(126);
  for (const int fd : {in, out, err}) {
    if (fd > 2) ::close(fd);
  }
  std::vector<std::string> environment = child_environment();
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  char* const argv[] = {const_cast<char*>(plenta.c_str()), nullptr};
  ::execve(plenta.c_str(), argv, envp.data());
  std::_Exit(127);
}

Span child_span(const rusage& usage, double wall) {
  return {wall, seconds(usage.ru_utime), seconds(usage.ru_stime), usage.ru_maxrss};
}

void check_exit(int status, const std::string& how, const std::string& output) {
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    die("the converter " + how + " ended with status " + std::to_string(status) + "; it showed:\n" + output);
  }
}

// The converter redirected: the answers from a file, its output into a file.
Span run_redirected(const std::string& plenta) {
  ::unlink(kDrawing);  // the converter does not pay for freeing the last run's drawing
  write_file(kKeysFile, std::string("BENCH.MBY\r\ny\r\n"));
  const int in = ::open(kKeysFile, O_RDONLY);
  const int out = ::open(kTranscript, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = ::open("/dev/null", O_WRONLY);
  if (in < 0 || out < 0 || err < 0) die("cannot open the redirected streams");
  const Clock::time_point start = Clock::now();
  const pid_t child = ::fork();
  if (child < 0) die("fork failed");
  if (child == 0) exec_converter(plenta, in, out, err);
  ::close(in);
  ::close(out);
  ::close(err);
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child) die("wait4 failed");
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  check_exit(status, "redirected", "(see " + std::string(kTranscript) + ")");
  return child_span(usage, wall);
}

// The converter on a pseudo-terminal of 25 rows and 80 columns, its controlling terminal;
// each answer is typed once its prompt shows, and the output is read as it comes.
Span run_on_terminal(const std::string& plenta) {
  ::unlink(kDrawing);  // the converter does not pay for freeing the last run's drawing
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) die("no pseudo-terminal");
  char slave_name[128];
  if (::ptsname_r(master, slave_name, sizeof slave_name) != 0) die("no pseudo-terminal name");
  const int slave = ::open(slave_name, O_RDWR | O_NOCTTY);
  if (slave < 0) die("cannot open the pseudo-terminal");
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ::ioctl(slave, TIOCSWINSZ, &size);
  const int err = ::open("/dev/null", O_WRONLY);

  const Clock::time_point start = Clock::now();
  const pid_t child = ::fork();
  if (child < 0) die("fork failed");
  if (child == 0) {
    ::close(master);
    if (::setsid() < 0 || ::ioctl(slave, TIOCSCTTY, 0) < 0) std::_Exit(126);
    exec_converter(plenta, slave, slave, err);
  }
  ::close(slave);
  ::close(err);

  std::string printed;
  std::string queries;
  int escape = 0;
  int answered = 0;
  const Clock::time_point give_up = Clock::now() + std::chrono::minutes(10);
  char buffer[65536];
  for (;;) {
    pollfd ready{master, POLLIN, 0};
    const int n = ::poll(&ready, 1, 1000);
    if (Clock::now() > give_up) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
      die("the converter on the terminal did not end; it showed:\n" + printed);
    }
    if (n <= 0) continue;
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) break;  // every end of the terminal closed: the converter has ended
    const std::string_view shown(buffer, static_cast<std::size_t>(got));
    answer_queries(master, queries, shown);
    append_printed(printed, shown, escape);
    if (answered == 0 && printed.find(kNamePrompt) != std::string::npos) {
      write_keys(master, kNameAnswer);
      answered = 1;
    } else if (answered == 1 && printed.find(kConfirmPrompt) != std::string::npos) {
      write_keys(master, kConfirmAnswer);
      answered = 2;
    }
  }
  ::close(master);
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child) die("wait4 failed");
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  check_exit(status, "on the terminal", printed);
  if (answered != 2) die("the converter ended before both answers were typed; it showed:\n" + printed);
  return child_span(usage, wall);
}

// The peak resident size in kB of the converter redirected over a data file of `vertices`
// vertices. A child's peak counts its parent's size at the fork, so this is measured
// while this program is small, as the passes' peaks are.
long program_peak_rss_kb(const std::string& plenta, long vertices) {
  generate_map_data(kDataFile, vertices);
  const long peak = run_redirected(plenta).peak_kb;
  ::unlink(kDrawing);
  ::unlink(kDataFile);
  return peak;
}

// ---- figures ----

void print_series(const char* what, const std::vector<Span>& spans) {
  std::vector<double> walls;
  std::vector<double> users;
  std::vector<double> systems;
  for (const Span& span : spans) {
    walls.push_back(span.wall);
    users.push_back(span.user);
    systems.push_back(span.system);
  }
  std::printf("%-26s %.3f s elapsed (%.3f - %.3f), user %.3f s, system %.3f s; medians of %zu\n", what,
              median(walls), *std::min_element(walls.begin(), walls.end()),
              *std::max_element(walls.begin(), walls.end()), median(users), median(systems), spans.size());
}

void print_ratio(const char* what, const std::vector<double>& ratios, const char* goal) {
  std::printf("%-26s %.2f median of %zu pairs (%.2f - %.2f)%s\n", what, median(ratios), ratios.size(),
              *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()), goal);
}

void check_drawing(std::uint64_t expected, const char* who) {
  const std::uint64_t hash = file_hash(kDrawing);
  if (hash != expected) {
    die(std::string("the drawing made ") + who + " differs from the passes' drawing");
  }
}

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    const bool has_value = i + 1 < argc;
    if (arg == "--runs" && has_value) {
      options.runs = std::atoi(argv[++i]);
    } else if (arg == "--plenta" && has_value) {
      options.plenta = argv[++i];
    } else if (arg == "--copy-chunk" && has_value) {
      options.copy_chunk = static_cast<std::size_t>(std::atol(argv[++i]));
    } else if (arg == "--generate" && has_value) {
      options.generate_only = argv[++i];
    } else if (!arg.starts_with("-")) {
      options.vertices = std::atol(argv[i]);
    } else {
      die("usage: convert [vertices] [--runs N] [--plenta PATH] [--copy-chunk BYTES]");
    }
  }
  if (options.vertices < 1) die("the vertex count must be positive");
  if (options.runs < 1) die("the number of runs must be positive");
  if (options.copy_chunk < 1) die("the copy chunk must be positive");
  if (options.plenta.empty()) {
    options.plenta = (std::filesystem::canonical("/proc/self/exe").parent_path() / "plenta").string();
  }
  options.plenta = std::filesystem::absolute(options.plenta).string();
  if (::access(options.plenta.c_str(), X_OK) != 0) die("no converter at " + options.plenta + " (give --plenta)");
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  if (!options.generate_only.empty()) {
    generate_map_data(options.generate_only, options.vertices);
    return 0;
  }

  // A short directory name: the file layer's full names stay within 129 bytes.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("pbench-" + std::to_string(::getpid()));
  std::filesystem::create_directory(dir);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);

  // Memory first, while this process is still small: each child starts as its copy.
  const std::string load_before = plenta::bench::load_average();
  const long rss_01m = peak_rss_kb(100'000);
  const long rss_1m = peak_rss_kb(1'000'000);
  const long rss_10m = peak_rss_kb(10'000'000);
  write_file(kTemplateFile, kTemplate);
  const long program_01m = program_peak_rss_kb(options.plenta, 100'000);
  const long program_10m = program_peak_rss_kb(options.plenta, 10'000'000);

  generate_map_data(kDataFile, options.vertices);
  write_file(kTemplateFile, kTemplate);
  const std::int64_t input_bytes = file_size(kDataFile);

  // (a) and (b) by turns.
  std::vector<Span> jobs;
  std::vector<Span> floors;
  std::vector<double> job_ratios;
  std::vector<double> job_cpu_ratios;
  std::int64_t drawing_bytes = 0;
  std::uint64_t drawing_hash = 0;
  std::size_t console_bytes = 0;
  for (int run = 0; run < options.runs; ++run) {
    jobs.push_back(time_job(console_bytes));
    if (run == 0) {
      drawing_bytes = file_size(kDrawing);
      drawing_hash = file_hash(kDrawing);
    } else {
      check_drawing(drawing_hash, "by the passes");
    }
    floors.push_back(time_floor(drawing_bytes - static_cast<std::int64_t>(kTemplate.size()), options.copy_chunk));
    job_ratios.push_back(jobs.back().wall / floors.back().wall);
    job_cpu_ratios.push_back(jobs.back().cpu() / floors.back().cpu());
  }
  const std::int64_t appended = drawing_bytes - static_cast<std::int64_t>(kTemplate.size());

  const long floor_peak = floor_peak_rss_kb(appended, options.copy_chunk);
  ::unlink(kWorkFile);
  ::unlink(kDrawing);

  // (e) by turns, each pair set against a floor of its own turn; what it holds is freed
  // before (c), whose runs fork this program.
  std::vector<Span> in_memory;
  std::vector<Span> fields_work;
  std::vector<Span> coordinates_work;
  std::vector<Span> number_work;
  std::vector<double> bound_ratios;
  std::size_t vertex_total = 0;
  double text_bytes = 0;
  {
    const std::string data = read_whole(kDataFile);
    std::vector<plenta::Text> data_lines;
    plenta::MemoryLineSource source(data);
    plenta::Text line;
    while (!source.at_end()) {
      source.read_line(line);
      data_lines.push_back(line);
    }
    float scale = 0.0f;
    const std::vector<LineWork> lines = coordinate_lines(data, data_lines, scale);
    for (const LineWork& work : lines) vertex_total += static_cast<std::size_t>(work.slots);
    std::size_t memory_bytes = 0;
    double made = 0;
    for (int run = 0; run < options.runs; ++run) {
      in_memory.push_back(time_passes_in_memory(data, memory_bytes));
      if (memory_bytes != static_cast<std::size_t>(appended)) die("the passes in memory wrote other bytes");
      fields_work.push_back(time_number_work(lines, scale, Stage::kFields, made));
      coordinates_work.push_back(time_number_work(lines, scale, Stage::kCoordinates, made));
      number_work.push_back(time_number_work(lines, scale, Stage::kTexts, text_bytes));
      const Span floor = time_floor(appended, options.copy_chunk);
      bound_ratios.push_back((floor.wall + number_work.back().wall) / floor.wall);
    }
  }

  // (c) the converter on a terminal and redirected, by turns.
  std::vector<Span> on_terminal;
  std::vector<Span> redirected;
  std::vector<Span> program_floors;
  std::vector<double> program_ratios;
  std::vector<double> program_wall_ratios;
  std::vector<double> program_floor_ratios;
  std::vector<double> program_floor_cpu_ratios;
  for (int run = 0; run < options.runs; ++run) {
    on_terminal.push_back(run_on_terminal(options.plenta));
    check_drawing(drawing_hash, "by the converter on a terminal");
    redirected.push_back(run_redirected(options.plenta));
    check_drawing(drawing_hash, "by the converter redirected");
    program_floors.push_back(time_floor(appended, options.copy_chunk, CopyDeleted::kTimed));
    program_ratios.push_back(on_terminal.back().cpu() / redirected.back().cpu());
    program_wall_ratios.push_back(on_terminal.back().wall / redirected.back().wall);
    program_floor_ratios.push_back(redirected.back().wall / program_floors.back().wall);
    program_floor_cpu_ratios.push_back(redirected.back().cpu() / program_floors.back().cpu());
  }

  std::printf("vertices                   %ld\n", options.vertices);
  std::printf("data file                  %lld bytes\n", static_cast<long long>(input_bytes));
  std::printf("drawing                    %lld bytes, FNV-1a %016llx (the converter's the same)\n",
              static_cast<long long>(drawing_bytes), static_cast<unsigned long long>(drawing_hash));
  std::printf("console                    %zu bytes of progress marks\n", console_bytes);
  std::printf("COPY chunk                 %zu bytes\n", options.copy_chunk);
  print_series("(a) job: COPY + passes", jobs);
  print_series("(b) floor", floors);
  print_ratio("(a) / (b) elapsed", job_ratios, " (goal <= 1.20)");
  print_ratio("(a) / (b) CPU", job_cpu_ratios, " (user + system; goal <= 1.10)");
  std::printf("(e) vertices, texts        %zu vertices, %.0f bytes of number text\n", vertex_total, text_bytes);
  print_series("    passes in memory", in_memory);
  print_series("    fields read", fields_work);
  print_series("    and coordinates", coordinates_work);
  print_series("    and texts: number work", number_work);
  print_ratio("(floor + number) / floor", bound_ratios, " (the least (a) / (b) of one thread)");
  std::printf("converter                  %s\n", options.plenta.c_str());
  print_series("(c) on a terminal", on_terminal);
  print_series("    redirected", redirected);
  print_ratio("terminal / redirected CPU", program_ratios, " (user + system of the child; goal <= 1.10)");
  print_ratio("terminal / redirected", program_wall_ratios, " (elapsed; goal <= 1.10)");
  print_series("(d) floor by (c)'s turns", program_floors);
  print_ratio("redirected / floor elapsed", program_floor_ratios, " (goal <= 1.05)");
  print_ratio("redirected / floor CPU", program_floor_cpu_ratios, " (user + system; goal <= 1.10)");
  std::printf("peak RSS, 0.1 M vertices   %ld kB (the passes in a child; goal <= 8192)\n", rss_01m);
  std::printf("peak RSS, 1 M vertices     %ld kB\n", rss_1m);
  std::printf("peak RSS, 10 M vertices    %ld kB\n", rss_10m);
  std::printf("10 M - 0.1 M               %ld kB (goal: within 1024)\n", rss_10m - rss_01m);
  std::printf("peak RSS, the converter    %ld kB at 0.1 M vertices, %ld kB at 10 M (redirected)\n", program_01m,
              program_10m);
  std::printf("peak RSS, the floor        %ld kB\n", floor_peak);
  std::printf("load before                %s\n", load_before.c_str());
  std::printf("load after                 %s\n", plenta::bench::load_average().c_str());

  std::filesystem::current_path(previous);
  std::filesystem::remove_all(dir);
  return 0;
}
