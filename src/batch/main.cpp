// plenta-convert: the batch command. Converts each data file named on the command line
// without a dialogue; see options.h for the command line and batch_run.h for the run.
#include <new>
#include <string>

#include "batch/batch_run.h"
#include "batch/failure_report.h"
#include "batch/geo_format.h"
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
#define PROJECT_VERSION "unknown"
#endif

namespace {

using namespace plenta;
namespace host_process = platform::host_process;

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

  batch::RunSettings settings;
  settings.files = options.files;
  settings.output_directory = options.output_directory;
  settings.jobs = options.jobs != 0 ? options.jobs : host_process::processor_count();
  settings.progress_bar = (!options.quiet || options.progress) && host_process::standard_error_is_terminal();
  const batch::RunResult result = options.output.merge_file
                                      ? batch::run_merge(settings, *format, *options.output.merge_file)
                                                     : batch::run_batch(settings, *format);
  if (result.signal != 0) platform::end_by_signal(result.signal);
  // What the run has to say of its outputs as a whole (the vertices of a datum shift by
  // operation), once they are written.
  if (!options.quiet && !format->note().empty()) {
    host_process::write_standard_error(batch::command_line_message(format->note()));
  }
  return result.failed == 0 ? kAllConverted : kSomeFailed;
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
