// plenta-convert: the batch command. Converts each data file named on the command line
// without a dialogue; see options.h for the command line and batch_run.h for the run.
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "batch/failure_report.h"
#include "batch/geo_format.h"
#include "batch/input_files.h"
#include "batch/options.h"
#include "batch/output_format.h"
#include "geo/gdal_config.h"
#include "host/host_process.h"
#include "host/locale_text.h"
#include "host/message_catalogue.h"
#include "host/termination_signals.h"

#ifndef PLENTA_LOCALE_DIRECTORY
#define PLENTA_LOCALE_DIRECTORY "/usr/local/share/locale"
#endif
#ifndef PROJECT_VERSION
// Stands in when the build passes no version; --version then prints "plenta-convert unknown".
#define PROJECT_VERSION "unknown"
#endif

namespace {

using namespace plenta;
namespace host_process = platform::host_process;

// These three values are the exit statuses that help_text() promises, so the two must change
// together.
constexpr int kAllConverted = 0;
constexpr int kSomeFailed = 1;
constexpr int kUsage = 2;

int usage_error(const std::string& message) {
  host_process::write_standard_error(batch::command_line_message(message) +
                                     platform::translated("Try 'plenta-convert --help' for more information.") + "\n");
  return kUsage;
}

int run(int argc, char** argv) {
  // Nothing is opened, and so nothing can take a standard stream's number, before these.
  if (!host_process::open_missing_standard_streams()) return kSomeFailed;
  platform::latch_termination_signals();
  platform::use_environment_locale();
  platform::bind_message_catalogue(PLENTA_LOCALE_DIRECTORY);
  batch::prepare_failure_lines();
  batch::Options options;
  std::unique_ptr<batch::OutputFormat> format;
  try {
    options = batch::parse_options(argc, argv);
    // Before GDAL registers its drivers: some keys (GDAL_DRIVER_PATH, OGR_SKIP) act then.
    set_gdal_configuration(options.gdal_config);
    if (options.help) {
      host_process::write_standard_output(batch::help_text());
      return kAllConverted;
    }
    if (options.formats) {
      host_process::write_standard_output(batch::formats_table());
      return kAllConverted;
    }
    if (options.version) {
      host_process::write_standard_output(std::string("plenta-convert ") + PROJECT_VERSION + "\n" +
                                          batch::library_versions());
      return kAllConverted;
    }
    batch::check_output_directory(options);
    // As ogr2ogr: without -f, the output's name says the format (a merge's; the sheet-by-
    // sheet outputs are named for their inputs and stay drawings).
    if (!options.format_given && options.output.merge_file) {
      options.format = batch::format_for_output_name(*options.output.merge_file);
    }
    format = batch::make_output_format(options.format, options.output);
    if (options.output.merge_file && options.output_directory) {
      throw batch::UsageError(platform::translated("--merge names its output file: -o does not apply"));
    }
  } catch (const batch::UsageError& error) {
    return usage_error(error.what());
  } catch (const batch::FormatSetupError& error) {
    // What the format needs cannot be read (the template): nothing can be converted.
    host_process::write_standard_error(error.code != 0 ? batch::failure_line(error.subject, error.code)
                                                       : batch::failure_message_line(error.subject, error.message));
    return kSomeFailed;
  }
  if (const int signal_number = platform::termination_signal()) platform::end_by_signal(signal_number);

  if (!options.quiet && !format->note().empty()) {
    // One line each thing the note says.
    const std::string note = format->note();
    for (std::size_t start = 0; start < note.size();) {
      const std::size_t end = std::min(note.find('\n', start), note.size());
      host_process::write_standard_error(batch::command_line_message(note.substr(start, end - start)));
      start = end + 1;
    }
  }
  batch::RunSettings settings;
  // The archives' members and the directories' files, in the order named; a name that
  // yields nothing is one failure line.
  std::vector<std::string> refused;
  for (batch::InputFile& input : batch::input_files(options.files, options.recursive, options.output_directory, refused)) {
    settings.files.push_back(std::move(input.path));
    settings.shown.push_back(std::move(input.shown));
    settings.output_directories.push_back(std::move(input.output_directory));
  }
  for (const std::string& line : refused) host_process::write_standard_error(line);
  // A merge is all or nothing unless told to leave out what fails.
  if (!refused.empty() && options.output.merge_file && !options.output.skip_failures) {
    host_process::write_standard_error(batch::command_line_message(
        platform::fill(platform::translated("%1: not written"), {*options.output.merge_file})));
    return kSomeFailed;
  }
  settings.output_directory = options.output_directory;
  settings.jobs = options.jobs != 0 ? options.jobs : host_process::processor_count();
  settings.progress_bar = (!options.quiet || options.progress) && host_process::standard_error_is_terminal();
  settings.skip_failures = options.output.skip_failures;
  const batch::RunResult result = options.output.merge_file
                                      ? batch::run_merge(settings, *format, *options.output.merge_file)
                                                     : batch::run_batch(settings, *format);
  if (result.signal != 0) platform::end_by_signal(result.signal);
  // What the run has to say of its outputs as a whole (the vertices of a datum shift by
  // operation), once they are written.
  if (!options.quiet && !format->closing_note().empty()) {
    host_process::write_standard_error(batch::command_line_message(format->closing_note()));
  }
  return result.failed == 0 && refused.empty() ? kAllConverted : kSomeFailed;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    // No memory for the run itself (each file's own shortage fails that file alone).
    host_process::write_standard_error(batch::command_line_message(batch::out_of_memory_text()));
    return kSomeFailed;
  }
}
