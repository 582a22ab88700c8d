#include "batch/batch_run.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <set>

#include "batch/failure_report.h"
#include "batch/input_files.h"
#include "batch/output_names.h"
#include "batch/progress_bar.h"
#include "conventions/errors/raised_error.h"
#include "conventions/files/file_failures.h"
#include "host/host_files.h"
#include "host/host_process.h"
#include "host/host_threads.h"
#include "host/message_catalogue.h"
#include "host/output_placement.h"
#include "host/termination_signals.h"

namespace plenta::batch {
namespace {

namespace host_files = platform::host_files;
using platform::Failure;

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

// within_descriptors with the descriptors free now.
std::size_t within_free_descriptors(std::size_t wanted, unsigned each) {
  return within_descriptors(wanted, each, 0, platform::host_process::free_descriptors());
}

struct Job {
  std::string input;
  std::string shown;  // the input as messages name it
  OutputPlace place;
  std::uint16_t refused = 0;  // a code known before any work (55), else 0
};

// The jobs handed to the workers, and how many workers are still at work. A worker that
// finds no descriptor for its job gives it back and leaves while another is at work, so
// the run goes on with as many files at once as the descriptors allow; the last worker
// never leaves so. The thread that starts the workers holds a place among them until
// they are all started, so that a worker leaving early never leaves a job behind.
class JobQueue {
 public:
  explicit JobQueue(std::size_t jobs) : jobs_(jobs) {}

  // One more worker (or the starting thread's place).
  void enter() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++workers_;
  }

  // The next job, nullopt when none is left or a signal has come: the worker has left.
  std::optional<std::size_t> take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (platform::termination_signal() == 0) {
      if (!given_back_.empty()) {
        const std::size_t job = given_back_.front();
        given_back_.pop_front();
        return job;
      }
      if (next_ < jobs_) return next_++;
    }
    leave_locked();
    return std::nullopt;
  }

  // The worker leaves at once (a signal has come).
  void leave() {
    std::lock_guard<std::mutex> lock(mutex_);
    leave_locked();
  }

  // `job` found no descriptor: true when another worker will take it (this one has
  // left), false when this worker is the only one left and must go on with it.
  bool give_back(std::size_t job) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (workers_ <= 1) return false;
    given_back_.push_back(job);
    leave_locked();
    return true;
  }

  // The starting thread gives up its place: true when other workers remain to do what is
  // left, false when none does and it must work itself.
  bool leave_unless_alone() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (workers_ <= 1) return false;
    leave_locked();
    return true;
  }

  // Waits up to `period` for every worker to leave; true when they have.
  bool wait_all_left(std::chrono::milliseconds period) {
    std::unique_lock<std::mutex> lock(mutex_);
    return left_.wait_for(lock, period, [&] { return workers_ == 0; });
  }

 private:
  void leave_locked() {
    --workers_;
    left_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable left_;
  std::size_t jobs_;
  std::size_t next_ = 0;
  std::deque<std::size_t> given_back_;
  std::size_t workers_ = 0;
};

}  // namespace

std::size_t within_descriptors(std::size_t wanted, unsigned each, unsigned held, std::optional<unsigned> free) {
  constexpr unsigned kKeptFree = 4;
  if (free) {
    const unsigned spare = *free > kKeptFree + held ? *free - kKeptFree - held : 0;
    wanted = std::min<std::size_t>(wanted, spare / each);
  }
  return std::max<std::size_t>(1, wanted);
}

unsigned merge_readers(unsigned jobs, const OutputFormat& format, std::optional<unsigned> free) {
  // Each reader holds its input; the writer holds the files of the format's.
  return static_cast<unsigned>(within_descriptors(std::max(1u, jobs), 1, format.descriptors_per_file(), free));
}

OpenInputLines::OpenInputLines(const std::string& path, std::atomic<std::uint64_t>* bytes_read) {
  if (is_archive_member(path)) {
    member_ = VSIFOpenL(path.c_str(), "rb");
    if (member_ == nullptr) raise_error(kFileNotFound);
    lines_ = std::make_unique<InputLines>(static_cast<void*>(member_), bytes_read);
  } else {
    const platform::Outcome opened = host_files::open_for_reading(path);
    if (!opened.ok()) raise_open_failure(opened.failure);
    handle_ = static_cast<platform::Handle>(opened.value);
    lines_ = std::make_unique<InputLines>(handle_, bytes_read);
  }
  try {
    check_map_boundary_file(*lines_);
  } catch (...) {
    close();
    throw;
  }
}

OpenInputLines::~OpenInputLines() { close(); }

void OpenInputLines::close() {
  lines_.reset();
  if (member_ != nullptr) VSIFCloseL(member_);
  member_ = nullptr;
  if (handle_ >= 0) host_files::close(handle_);
  handle_ = -1;
}

void convert_file(const std::string& input, const OutputPlace& place, const OutputFormat& format,
                  std::atomic<std::uint64_t>* bytes_read) {
  OpenInputLines source(input, bytes_read);
  format.convert_to_file(source.lines(), input, place.path);
}

namespace {

const std::string& shown_name(const RunSettings& settings, std::size_t index) {
  return index < settings.shown.size() ? settings.shown[index] : settings.files[index];
}

}  // namespace

RunResult run_batch(const RunSettings& settings, const OutputFormat& format) {
  std::vector<Job> jobs;
  std::set<std::string> outputs;
  std::uint64_t bytes_total = 0;
  for (std::size_t index = 0; index < settings.files.size(); ++index) {
    const std::string& input = settings.files[index];
    const std::optional<std::string>& directory =
        index < settings.output_directories.size() ? settings.output_directories[index] : settings.output_directory;
    Job job{input, shown_name(settings, index),
            output_place(input, directory, format.output_extension(extension_is_lower_case(input)))};
    // A folder of an archive or a directory tree, mirrored: made where it is not yet.
    if (index < settings.output_directories.size() && directory) {
      std::error_code error;
      std::filesystem::create_directories(*directory, error);
      if (error) job.refused = kPathNotFound;
    }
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
  JobQueue queue(jobs.size());
  std::atomic<std::size_t> done{0};
  std::atomic<std::size_t> failed{0};
  std::atomic<std::uint64_t> bytes_read{0};

  enum class Attempt { kFinished, kOutOfHandles, kCancelled };
  // One job, its failure reported.
  auto attempt = [&](const Job& job, bool last_try) {
    std::uint16_t code = job.refused;
    if (code == 0) {
      try {
        convert_file(job.input, job.place, format, &bytes_read);
      } catch (const RaisedError& error) {
        code = error.code();
      } catch (const OutputFailure& error) {
        failed.fetch_add(1);
        reporter.failure(job.shown, std::string_view(error.what()));
        return Attempt::kFinished;
      } catch (const CommandFailure& error) {
        failed.fetch_add(1);
        reporter.failure(job.shown, std::string_view(error.what()));
        return Attempt::kFinished;
      } catch (const OutOfHandles&) {
        if (!last_try) return Attempt::kOutOfHandles;
        failed.fetch_add(1);
        reporter.failure(job.shown, std::string_view(too_many_open_files_text()));
        return Attempt::kFinished;
      } catch (const std::bad_alloc&) {
        code = kOutOfMemory;
      } catch (const Cancelled&) {
        return Attempt::kCancelled;
      } catch (const std::exception& error) {
        // A library's own exception (PCIDSK's on a full disk): the file fails in its words,
        // and the run goes on with the others.
        failed.fetch_add(1);
        reporter.failure(job.shown, std::string_view(error.what()));
        return Attempt::kFinished;
      } catch (...) {
        failed.fetch_add(1);
        reporter.failure(job.shown, std::string_view(unknown_failure_text()));
        return Attempt::kFinished;
      }
    }
    if (code != 0) {
      failed.fetch_add(1);
      reporter.failure(job.shown, code);
    }
    return Attempt::kFinished;
  };

  auto work = [&] {
    while (const std::optional<std::size_t> index = queue.take()) {
      Attempt outcome = attempt(jobs[*index], false);
      if (outcome == Attempt::kOutOfHandles) {
        if (queue.give_back(*index)) return;
        // Alone now: the others' descriptors are closed. Once more, and then it fails.
        outcome = attempt(jobs[*index], true);
      }
      if (outcome == Attempt::kCancelled) {
        queue.leave();
        return;
      }
      done.fetch_add(1);
    }
  };

  // As many workers as can be started, up to the jobs asked for and the files the free
  // descriptors allow (less a few for the libraries' own); when no thread can be made (a
  // process limit), the calling thread does the work itself.
  const std::size_t thread_count =
      within_free_descriptors(std::min<std::size_t>(settings.jobs, jobs.size()), format.descriptors_per_file());
  platform::ThreadGroup threads;
  queue.enter();  // the starting thread's place
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < thread_count; ++i) {
    queue.enter();
    if (!threads.start(work)) {
      queue.leave();
      break;
    }
  }
  if (!queue.leave_unless_alone()) work();

  if (settings.progress_bar) {
    // Drawn at once, every tenth of a second, and in its final state before it goes.
    const int columns = platform::host_process::standard_error_columns();
    auto draw = [&] {
      Progress progress{done.load(), jobs.size(), bytes_read.load(std::memory_order_relaxed) / 2, bytes_total / 2,
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
      reporter.bar(progress_row(progress, columns));
    };
    do {
      draw();
    } while (!queue.wait_all_left(std::chrono::milliseconds(100)));
    draw();
  }
  threads.join_all();
  reporter.clear_bar();
  return {failed.load(), platform::termination_signal()};
}

namespace {

// The line that reports `input` failing with `cause`; nothing for a run stopped by a
// signal, which is no failure of the input's.
std::optional<std::string> input_failure_line(const std::string& input, const std::exception_ptr& cause) {
  try {
    std::rethrow_exception(cause);
  } catch (const RaisedError& error) {
    return failure_line(input, error.code());
  } catch (const std::bad_alloc&) {
    return failure_line(input, kOutOfMemory);
  } catch (const Cancelled&) {
    return std::nullopt;
  } catch (const OutOfHandles&) {
    return failure_message_line(input, too_many_open_files_text());
  } catch (const std::exception& error) {
    return failure_message_line(input, error.what());
  } catch (...) {
    return failure_message_line(input, unknown_failure_text());
  }
}

}  // namespace

RunResult run_merge(const RunSettings& settings, const OutputFormat& format, const std::string& merge_file) {
  for (const std::string& input : settings.files) {
    if (place_key(input) == place_key(merge_file) || host_files::same_file(input, merge_file)) {
      platform::host_process::write_standard_error(failure_line(merge_file, 55));
      return {1, 0};
    }
  }
  std::string line;
  std::size_t skipped = 0;
  // --skip-failures: each failing input reported as it is left out; a signal still ends
  // the merge.
  const SkippedInput skip = [&](std::size_t index, const std::exception_ptr& cause) {
    const std::optional<std::string> failure = input_failure_line(shown_name(settings, index), cause);
    if (!failure) std::rethrow_exception(cause);
    platform::host_process::write_standard_error(*failure);
    ++skipped;
  };
  try {
    const unsigned readers = merge_readers(settings.jobs, format, platform::host_process::free_descriptors());
    format.merge(settings.files, readers, merge_file, settings.skip_failures ? &skip : nullptr);
    return {skipped, platform::termination_signal()};
  } catch (const MergedInputFailed& failed) {
    const std::optional<std::string> failure = input_failure_line(shown_name(settings, failed.index), failed.cause);
    if (!failure) return {1, platform::termination_signal()};
    line = *failure;
  } catch (const OutputFailure& error) {
    line = failure_message_line(merge_file, error.what());
  } catch (const RaisedError& error) {
    // The merged output's own failure (a full disk, a directory that cannot be written).
    line = failure_line(merge_file, error.code());
  } catch (const Cancelled&) {
    return {1, platform::termination_signal()};
  } catch (const std::bad_alloc&) {
    line = failure_line(merge_file, kOutOfMemory);
  } catch (const std::exception& error) {
    // A library's own exception while the output is written.
    line = failure_message_line(merge_file, error.what());
  } catch (...) {
    line = failure_message_line(merge_file, unknown_failure_text());
  }
  platform::host_process::write_standard_error(line + command_line_message(platform::fill(platform::translated("%1: not written"), {merge_file})));
  return {1, platform::termination_signal()};
}

}  // namespace plenta::batch
