#include "batch/batch_run.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <new>
#include <set>
#include <thread>

#include "batch/failure_report.h"
#include "batch/output_names.h"
#include "batch/progress_bar.h"
#include "conventions/errors/raised_error.h"
#include "conventions/files/file_failures.h"
#include "platform/host_files.h"
#include "platform/host_process.h"
#include "platform/termination_signals.h"

namespace plenta::batch {
namespace {

namespace host_files = platform::host_files;
using platform::Failure;

// The code of a failed step that the file layer would give its like: a hardware fault
// or a write-protected medium their own, a full disk 61, a missing directory 76.
[[noreturn]] void raise_for(Failure failure) { raise_error(output_code(failure)); }

// An input file open for reading, closed on every way out.
class OpenInput {
 public:
  explicit OpenInput(const std::string& path) {
    const platform::Outcome opened = host_files::open_for_reading(path);
    if (!opened.ok()) {
      if (const int code = fault_code(opened.failure)) raise_error(code);
      raise_error(open_input_code(opened.failure));
    }
    handle_ = static_cast<platform::Handle>(opened.value);
  }
  ~OpenInput() { host_files::close(handle_); }
  OpenInput(const OpenInput&) = delete;
  OpenInput& operator=(const OpenInput&) = delete;
  platform::Handle handle() const { return handle_; }

 private:
  platform::Handle handle_ = -1;
};

// The output under its temporary name: removed on every way out unless committed.
class TemporaryOutput {
 public:
  TemporaryOutput(const std::string& directory, const std::string& name) {
    const platform::Outcome created = host_files::create_temporary(directory, name, path_);
    if (!created.ok()) {
      if (const int code = fault_code(created.failure)) raise_error(code);
      if (created.failure == Failure::kPathNotFound) raise_error(kPathNotFound);
      raise_error(create_code(created.failure));
    }
    handle_ = static_cast<platform::Handle>(created.value);
  }
  ~TemporaryOutput() {
    if (handle_ >= 0) host_files::close(handle_);
    if (!committed_) host_files::remove_quietly(path_);
  }
  TemporaryOutput(const TemporaryOutput&) = delete;
  TemporaryOutput& operator=(const TemporaryOutput&) = delete;

  platform::Handle handle() const { return handle_; }

  // The complete file on the disk under its final name, replacing what was there.
  void commit(const std::string& final_path) {
    if (const Failure synced = host_files::sync(handle_); synced != Failure::kNone) raise_for(synced);
    const Failure closed = host_files::close(handle_);
    handle_ = -1;
    if (closed != Failure::kNone) raise_for(closed);
    if (const Failure renamed = host_files::rename(path_, final_path); renamed != Failure::kNone) {
      raise_for(renamed);
    }
    committed_ = true;
  }

 private:
  std::string path_;
  platform::Handle handle_ = -1;
  bool committed_ = false;
};

// The output path as a key that two spellings of one place share.
std::string place_key(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return (error ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

// Standard error shared by the workers and the progress bar: a failure line takes the
// bar away first; the bar comes back at its next redraw.
class Reporter {
 public:
  explicit Reporter(bool progress_bar) : progress_bar_(progress_bar) {}

  // The line is made under the lock too: the message table's texts come through the
  // process's one Shift_JIS converter, which serves one thread at a time.
  void failure(const std::string& subject, std::uint16_t code) {
    std::lock_guard<std::mutex> lock(mutex_);
    write_failure(failure_line(subject, code));
  }

  // A failure in the output library's words, which need no conversion.
  void failure(const std::string& subject, std::string_view message) {
    std::lock_guard<std::mutex> lock(mutex_);
    write_failure(failure_message_line(subject, message));
  }

  void bar(const std::string& row) {
    std::lock_guard<std::mutex> lock(mutex_);
    platform::host_process::write_standard_error(std::string(kRowStart) + row + kClearToEnd);
    bar_shown_ = true;
  }

  void clear_bar() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (bar_shown_) platform::host_process::write_standard_error(std::string(kRowStart) + kClearToEnd);
    bar_shown_ = false;
  }

 private:
  void write_failure(const std::string& line) {
    if (progress_bar_ && bar_shown_) {
      platform::host_process::write_standard_error(std::string(kRowStart) + kClearToEnd);
      bar_shown_ = false;
    }
    platform::host_process::write_standard_error(line);
  }

  std::mutex mutex_;
  bool progress_bar_;
  bool bar_shown_ = false;
};

struct Job {
  std::string input;
  OutputPlace place;
  std::uint16_t refused = 0;  // a code known before any work (55), else 0
};

}  // namespace

OpenInputLines::OpenInputLines(const std::string& path, std::atomic<std::uint64_t>* bytes_read) {
  const platform::Outcome opened = host_files::open_for_reading(path);
  if (!opened.ok()) {
    if (const int code = fault_code(opened.failure)) raise_error(code);
    raise_error(open_input_code(opened.failure));
  }
  handle_ = static_cast<platform::Handle>(opened.value);
  lines_ = std::make_unique<InputLines>(handle_, bytes_read);
}

OpenInputLines::~OpenInputLines() {
  lines_.reset();
  host_files::close(handle_);
}

void convert_file(const std::string& input, const OutputPlace& place, const OutputFormat& format,
                  std::atomic<std::uint64_t>* bytes_read) {
  if (format.writes_own_file()) {
    // The format's library makes the file, whole or not at all, beside its final name.
    OpenInputLines source(input, bytes_read);
    format.convert_to_file(source.lines(), place.path);
    return;
  }
  OpenInput source(input);
  TemporaryOutput output(place.directory, place.name);
  InputLines lines(source.handle(), bytes_read);
  OutputLines drawing(output.handle());
  format.convert(lines, drawing);
  drawing.flush();
  output.commit(place.path);
}

RunResult run_batch(const RunSettings& settings, const OutputFormat& format) {
  std::vector<Job> jobs;
  std::set<std::string> outputs;
  std::uint64_t bytes_total = 0;
  for (const std::string& input : settings.files) {
    Job job{input, output_place(input, settings.output_directory, format.output_extension(extension_is_lower_case(input)))};
    // Writing over the input would lose it; two inputs into one output would leave
    // only one of them, which one depending on the timing.
    if (!outputs.insert(place_key(job.place.path)).second || place_key(input) == place_key(job.place.path) ||
        host_files::same_file(input, job.place.path)) {
      job.refused = 55;
    }
    bytes_total += 2 * host_files::file_size(input).value_or(0);  // both passes read it
    jobs.push_back(std::move(job));
  }

  Reporter reporter(settings.progress_bar);
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  std::atomic<std::size_t> failed{0};
  std::atomic<std::uint64_t> bytes_read{0};
  std::mutex finish_mutex;
  std::condition_variable finished;
  std::size_t workers_left = 0;

  auto work = [&] {
    for (;;) {
      if (platform::termination_signal() != 0) break;
      const std::size_t index = next.fetch_add(1);
      if (index >= jobs.size()) break;
      const Job& job = jobs[index];
      std::uint16_t code = job.refused;
      if (code == 0) {
        try {
          convert_file(job.input, job.place, format, &bytes_read);
        } catch (const RaisedError& error) {
          code = error.code();
        } catch (const OutputFailure& error) {
          failed.fetch_add(1);
          reporter.failure(job.input, std::string_view(error.what()));
          done.fetch_add(1);
          continue;
        } catch (const std::bad_alloc&) {
          code = 7;
        } catch (const Cancelled&) {
          break;
        }
      }
      if (code != 0) {
        failed.fetch_add(1);
        reporter.failure(job.input, code);
      }
      done.fetch_add(1);
    }
    std::lock_guard<std::mutex> lock(finish_mutex);
    --workers_left;
    finished.notify_all();
  };

  const std::size_t thread_count = std::max<std::size_t>(1, std::min<std::size_t>(settings.jobs, jobs.size()));
  std::vector<std::thread> threads;
  workers_left = thread_count;
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < thread_count; ++i) threads.emplace_back(work);

  if (settings.progress_bar) {
    // Drawn at once, every tenth of a second, and in its final state before it goes.
    const int columns = platform::host_process::standard_error_columns();
    auto draw = [&] {
      Progress progress{done.load(), jobs.size(), bytes_read.load(std::memory_order_relaxed) / 2, bytes_total / 2,
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
      reporter.bar(progress_row(progress, columns));
    };
    std::unique_lock<std::mutex> lock(finish_mutex);
    bool all_done = false;
    while (!all_done) {
      lock.unlock();
      draw();
      lock.lock();
      all_done = finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return workers_left == 0; });
    }
    lock.unlock();
    draw();
  }
  for (std::thread& thread : threads) thread.join();
  reporter.clear_bar();
  return {failed.load(), platform::termination_signal()};
}

RunResult run_merge(const RunSettings& settings, const OutputFormat& format, const std::string& merge_file) {
  for (const std::string& input : settings.files) {
    if (place_key(input) == place_key(merge_file) || host_files::same_file(input, merge_file)) {
      platform::host_process::write_standard_error(failure_line(merge_file, 55));
      return {1, 0};
    }
  }
  std::string line;
  try {
    format.merge(settings.files, std::max(1u, settings.jobs), merge_file);
    return {0, platform::termination_signal()};
  } catch (const MergedInputFailed& failed) {
    const std::string& input = settings.files[failed.index];
    try {
      std::rethrow_exception(failed.cause);
    } catch (const RaisedError& error) {
      line = failure_line(input, error.code());
    } catch (const std::bad_alloc&) {
      line = failure_line(input, 7);
    } catch (const Cancelled&) {
      return {1, platform::termination_signal()};
    } catch (const std::exception& error) {
      line = failure_message_line(input, error.what());
    }
  } catch (const OutputFailure& error) {
    line = failure_message_line(merge_file, error.what());
  } catch (const Cancelled&) {
    return {1, platform::termination_signal()};
  }
  platform::host_process::write_standard_error(line + command_line_message(merge_file + ": not written"));
  return {1, platform::termination_signal()};
}

}  // namespace plenta::batch
