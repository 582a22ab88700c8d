// Whole jobs of the dialogue with each disk service call failing in turn. A job is run
// once to count its calls; then, for each call and each condition that call can meet
// (ENOSPC, EIO, EACCES, EROFS, EMFILE, EINTR, a short write), it is run again failing
// at that call. Every run must take the path the error model gives for that failure,
// leave no handle or descriptor open, leave the output holding exactly what the
// services took for it (nothing when a copy removed its half file), never touch the
// data file, and leave things so that the next job works. The table of what each run
// did is printed, to be read beside the error model.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "conventions/console/console.h"
#include "conventions/console/fatal_report.h"
#include "conventions/console/run_program.h"
#include "conventions/console/trap_state.h"
#include "conventions/console/traps.h"
#include "conventions/files/sequential_files.h"
#include "conventions/commands/output_hold.h"
#include "conventions/commands/work_file_hold.h"
#include "dialogue/dialogue.h"
#include "platform/interrupted_calls.h"
#include "platform/sjis_message.h"
#include "platform/work_file_lock.h"
#include "testing/fake_console_control.h"
#include "testing/fake_file_system.h"
#include "testing/test_fixtures.h"
#include "testing/virtual_screen.h"

namespace plenta {
namespace {

using platform::Failure;
using platform::FakeFileSystem;
using Kind = FakeFileSystem::Kind;

// --- the fixture: a few records of the bundled sample and its template ---

std::string source_root() {
  if (const char* dir = std::getenv("PLENTA_SOURCE_DIR")) return dir;
  const std::string here = __FILE__;
  return here.substr(0, here.rfind("/src/"));
}

std::string read_source(const std::string& relative) {
  std::ifstream in(source_root() + "/" + relative, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The sample's first three map cells: three 512-byte blocks to read in each pass.
std::string small_data() {
  const std::string sample = read_source("examples/4934.MBY");
  std::size_t end = 0;
  for (int line = 0; line < 22; ++line) end = sample.find('\n', end) + 1;
  return sample.substr(0, end);
}

const char kData[] = "4934.MBY";
const char kWork[] = "SAGYO.MBY";
const char kOutput[] = "4934.DXF";
const char kTemplate[] = "DXFHEAD.TXT";
const std::string kJobKeys = "4934.mby\rY\r";

bool names(const std::string& full_name, const char* base) {
  const std::string tail = std::string("\\") + base;
  return full_name.size() >= tail.size() && full_name.compare(full_name.size() - tail.size(), tail.size(), tail) == 0;
}

// --- one run of the program ---

// Notes where each command ran: between the console's release and its reclaim.
class CommandLog : public FakeConsoleControl {
 public:
  explicit CommandLog(const FakeFileSystem& files) : files_(files) {}
  void release() override { started.push_back(files_.sequence().size()); }
  void reclaim() override { ended.push_back(files_.sequence().size()); }
  std::vector<std::size_t> started;
  std::vector<std::size_t> ended;

 private:
  const FakeFileSystem& files_;
};

struct FileState {
  std::optional<std::string> output;
  std::optional<std::string> work;
  std::optional<std::string> data;
  std::size_t handles = 0;
  int descriptors = 0;
  std::size_t calls_made = 0;  // calls made by then
};

struct JobRun {
  std::string console;
  std::vector<FakeFileSystem::Call> calls;  // every call, of every kind
  std::vector<std::size_t> command_started;
  std::vector<std::size_t> command_ended;
  std::optional<FileState> at_second_prompt;  // after the first job, when it gave the prompt back
  FileState at_end;
};

class JobFaultsTest : public ::testing::Test {
 protected:
  JobFaultsTest()
      : work_(dir_.make_directory("work")), real_(dir_.path(), work_), lock_(work_), installed_lock_(lock_) {
    data_ = small_data();
    dir_.write_file("work/DXFHEAD.TXT", read_source("examples/DXFHEAD.TXT"));
    baseline_descriptors_ = platform::open_descriptors();
  }

  FileState state(const FakeFileSystem& fake) const {
    return {dir_.read_file("work/" + std::string(kOutput)), dir_.read_file("work/" + std::string(kWork)),
            dir_.read_file("work/" + std::string(kData)), fake.open_handles(), platform::open_descriptors(),
            fake.sequence().size()};
  }

  // The program from its start to its end on the keys of `jobs` jobs, the console and
  // the keyboard redirected; `arm` sets the fault up.
  // `at_second_prompt` runs when the second job's prompt first waits for a key.
  JobRun run(int jobs, const std::function<void(FakeFileSystem&)>& arm = {},
          const std::function<void()>& at_second_prompt = {}) {
    FakeFileSystem fake(real_);
    const platform::ScopedFileSystem installed(fake);
    if (arm) arm(fake);
    CommandLog control(fake);
    VirtualScreen screen;
    screen.redirect_output();
    screen.redirect_input();
    for (int job = 0; job < jobs; ++job) screen.type(kJobKeys);
    JobRun result;
    screen.on_key_wait([&](const VirtualScreen& seen) {
      if (jobs > 1 && !result.at_second_prompt && seen.keys_left() == static_cast<int>(kJobKeys.size())) {
        result.at_second_prompt = state(fake);
        if (at_second_prompt) at_second_prompt();
      }
    });
    set_closing_hook([] {
      close_all();
      release_output();
      release_work_file();
    });
    run_program_on(screen, control, run_dialogue);
    set_closing_hook({});
    reset_traps(nullptr);
    result.console = screen.redirected_output();
    result.calls = fake.sequence();
    result.command_started = control.started;
    result.command_ended = control.ended;
    result.at_end = state(fake);
    return result;
  }

  platform::ScopedTempDir dir_;
  std::string work_;
  platform::LinuxFileSystem real_;
  platform::OwnWorkFile lock_;
  platform::ScopedWorkFileLock installed_lock_;
  std::string data_;
  int baseline_descriptors_ = 0;
};

// --- what a run did, read from its console ---

bool says(const std::string& console, const char* utf8) { return console.find(sjis(utf8)) != std::string::npos; }

int count_of(const std::string& console, const char* utf8) {
  const std::string needle = sjis(utf8);
  int n = 0;
  for (std::size_t at = console.find(needle); at != std::string::npos; at = console.find(needle, at + 1)) ++n;
  return n;
}

// The console up to the second time the prompt asks for a name: the first job's part.
std::string first_job_console(const std::string& console) {
  const std::string prompt = sjis("      終了はリターンキー＝");
  return console.substr(0, console.find(prompt, console.find(prompt) + 1));
}

// How the first job ended.
struct Ending {
  std::string path;  // "made", "restart", "asked again", "Code=", "fatal"
  int code = 0;
  bool operator==(const Ending&) const = default;
};

std::string text_of(const Ending& ending) {
  return ending.code == 0 ? ending.path : ending.path + " " + std::to_string(ending.code);
}

Ending ending_of(const std::string& console) {
  const std::string unexpected = sjis("　　　予期しないエラーです  Code= ");
  if (const std::size_t at = console.find(unexpected); at != std::string::npos) {
    return {"Code=", std::atoi(console.c_str() + at + unexpected.size())};
  }
  if (console.find("module=PLENTA") != std::string::npos) {
    for (int code = 1; code < 256; ++code) {
      if (console.find(fatal_error_text(static_cast<std::uint16_t>(code))) != std::string::npos) return {"fatal", code};
    }
    return {"fatal", -1};
  }
  if (says(console, "　　　VELKARAファイル名4934.MBYが見つかりません。")) return {"restart", 53};
  if (says(console, "パスが見つかりません。")) return {"restart", 76};
  if (says(console, "　　　ディスク容量がたりません。")) return {"restart", 61};
  if (says(console, "　　　DXFHEAD.TXTを出力ファイルにコピーできませんでした。")) return {"asked again", 0};
  if (says(console, "　　　書き出した")) return {"made nowhere", 0};
  if (says(console, "　　　DXFHEAD.TX")) return {"asked again", 0};  // the template refused before the job
  // The directory refused before the job: none of its names can be looked up.
  if (says(console, "　　　起動したディレクトリの中を読む許可がありません。")) return {"asked again", 0};
  if (count_of(console, " が作られました") > 0) return {"made", 0};
  return {"?", 0};
}

// What COPY said, where it did not copy.
std::string copy_complaints(const std::string& console) {
  const std::pair<const char*, const char*> messages[] = {
      {"ファイルが見つかりません", "not found"},          {"アクセスできません", "access denied"},
      {"ファイルが読めません", "cannot read"},            {"コピー先のファイルが作成できません", "cannot create"},
      {"ディスクの空き領域が足りません", "disk space short"}, {"通常のファイルではありません", "no regular file"},
  };
  std::string said;
  for (const auto& [message, name] : messages) {
    // "ファイルが見つかりません" is also inside the handler's own "...が見つかりません。".
    const std::string line = sjis(message) + "\r\n";
    if (console.find(line) != std::string::npos) said += said.empty() ? name : std::string(", ") + name;
  }
  return said;
}

// --- what the error model says a failure at a call leads to ---

enum class Where : std::uint8_t { kJob, kCopyData, kCopyTemplate, kDelete };

struct CallContext {
  Kind kind;
  Where where;
  std::string target;  // the base name the call concerns ("" when unknown)
  std::int64_t asked = 0;
  bool probe = false;  // the open and close of a look whether a file can be read
  bool closes_created = false;  // a close of a handle that a create gave
};

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::kOpen: return "open";
    case Kind::kCreate: return "create";
    case Kind::kRead: return "read";
    case Kind::kWrite: return "write";
    case Kind::kSeek: return "seek";
    case Kind::kClose: return "close";
    case Kind::kRemove: return "unlink";
    case Kind::kStatus: return "stat";
    case Kind::kSearch: return "search";
    case Kind::kFreeSpace: return "free space";
  }
  return "?";
}

const char* where_name(Where where) {
  switch (where) {
    case Where::kJob: return "";
    case Where::kCopyData: return " in COPY data";
    case Where::kCopyTemplate: return " in COPY template";
    case Where::kDelete: return " in del";
  }
  return "";
}

std::string base_of(const std::string& full_name) { return full_name.substr(full_name.rfind('\\') + 1); }

// Each call of the run with where it happened and the file it concerns.
std::vector<CallContext> contexts_of(const JobRun& run) {
  std::vector<CallContext> contexts;
  std::map<platform::Handle, std::string> handle_names;
  std::map<platform::Handle, bool> created_handles;
  for (std::size_t i = 0; i < run.calls.size(); ++i) {
    const FakeFileSystem::Call& call = run.calls[i];
    CallContext context{call.kind, Where::kJob, "", call.asked};
    for (std::size_t c = 0; c < run.command_started.size() && c < run.command_ended.size(); ++c) {
      if (i >= run.command_started[c] && i < run.command_ended[c]) {
        context.where = c == 0 ? Where::kCopyData : c == 1 ? Where::kCopyTemplate : Where::kDelete;
      }
    }
    if (!call.name.empty()) {
      context.target = base_of(call.name);
      if (call.handle >= 0) {
        handle_names[call.handle] = context.target;
        created_handles[call.handle] = call.kind == Kind::kCreate;
      }
    } else if (call.handle >= 0) {
      context.target = handle_names[call.handle];
      context.closes_created = call.kind == Kind::kClose && created_handles[call.handle];
    }
    if (!contexts.empty()) {
      const CallContext& before = contexts.back();
      context.probe = (context.kind == Kind::kOpen && before.kind == Kind::kStatus && before.target == context.target) ||
                      (context.kind == Kind::kClose && before.kind == Kind::kOpen && before.probe);
    }
    contexts.push_back(context);
  }
  return contexts;
}

struct Condition {
  const char* name;
  int error_number;  // 0: a short write (disk full after half the bytes)
};

const Condition kEnospc{"ENOSPC", ENOSPC};
const Condition kEio{"EIO", EIO};
const Condition kEacces{"EACCES", EACCES};
const Condition kErofs{"EROFS", EROFS};
const Condition kEmfile{"EMFILE", EMFILE};
const Condition kEintr{"EINTR", EINTR};
const Condition kEinval{"EINVAL", EINVAL};
const Condition kShort{"short write", 0};

// The conditions each kind of call can meet on Linux.
std::vector<Condition> conditions_for(const CallContext& call) {
  const bool opens_for_writing = call.where == Where::kJob && call.target == kOutput;
  switch (call.kind) {
    case Kind::kOpen:
      if (opens_for_writing) return {kEacces, kErofs, kEmfile, kEio, kEintr};
      return {kEacces, kEmfile, kEio, kEintr};
    case Kind::kCreate: return {kEnospc, kEacces, kErofs, kEmfile, kEio, kEintr};
    case Kind::kRead: return {kEio, kEintr};
    case Kind::kWrite: return {kEnospc, kShort, kEio, kEintr};
    case Kind::kSeek: return {kEinval};  // lseek meets no device error; any refusal is 63
    case Kind::kClose: return {kEio, kEnospc, kEintr};
    case Kind::kRemove: return {kEacces, kErofs, kEio, kEintr};
    case Kind::kStatus: return {kEacces, kEio};
    case Kind::kSearch: return {kEacces, kEmfile, kEio};
    case Kind::kFreeSpace: return {kEio};
  }
  return {};
}

Failure failure_of(const Condition& condition) {
  if (condition.error_number == 0) return Failure::kDiskFull;
  return platform::failure_of_errno(condition.error_number, platform::PathPart::kFile);
}

// The code a failed transfer gives in the file layer: a hardware fault 57, a write-
// protected medium 70, everything else 75.
int transfer_code(Failure failure) {
  if (failure == Failure::kHardwareFault) return 57;
  if (failure == Failure::kWriteProtected) return 70;
  return 75;
}

Ending code_ending(int code) {
  if (code == 53 || code == 76 || code == 61) return {"restart", code};
  return {"Code=", code};
}

// The ending the error model gives for `condition` at `call`; `unfailed` is how the
// same job ends without the fault (the outcome of a failure that changes nothing).
Ending expected_ending(const CallContext& call, const Condition& condition, const Ending& unfailed,
                       bool in_error_handler) {
  if (condition.error_number == EINTR) return unfailed;  // started again by the platform, unseen
  const Failure failure = failure_of(condition);
  if (in_error_handler) {
    // The listing of the 53 handler: a search that finds nothing is a failure inside the
    // handler (the fatal report); a free space it cannot learn is shown as 0.
    if (call.kind == Kind::kSearch) return {"fatal", 53};
    return unfailed;
  }
  if (call.where == Where::kCopyData || call.where == Where::kCopyTemplate) {
    const bool data_copy = call.where == Where::kCopyData;
    const std::string destination = data_copy ? kWork : kOutput;
    // A failure of the copy itself: the data copy shows as the missing work file (53),
    // the template copy stops the job before its passes and the dialogue asks again.
    Ending copy_failed = data_copy ? Ending{"restart", 53} : Ending{"asked again", 0};
    switch (call.kind) {
      case Kind::kOpen:
        // The source; an open of the destination only looks whether it is the source.
        return call.target == destination ? unfailed : copy_failed;
      case Kind::kCreate:
      case Kind::kRead:
      case Kind::kWrite:
        return copy_failed;
      case Kind::kClose:
        // The copy's own destination; the close of a look whether it is the source
        // changes nothing.
        return call.target == destination && call.closes_created ? copy_failed : unfailed;
      default:
        return unfailed;
    }
  }
  if (call.where == Where::kDelete) return unfailed;  // the drawing is complete; del complains
  switch (call.kind) {
    case Kind::kStatus:
      // The template's look before the job: refused, and asked again. The output's look
      // after its copy: only "missing" stops the job.
      if (call.target == kTemplate) return {"asked again", 0};
      return failure == Failure::kFileNotFound ? Ending{"asked again", 0} : unfailed;
    case Kind::kOpen:
      if (call.probe) {
        // The template found unreadable is refused; the output's look after its copy
        // stops the job only when the file is missing.
        return call.target == kTemplate ? Ending{"asked again", 0} : unfailed;
      }
      if (call.target == kWork) {                                  // open_input
        if (failure == Failure::kAccessDenied) return code_ending(75);
        if (failure == Failure::kHardwareFault) return code_ending(57);
        if (failure == Failure::kWriteProtected) return code_ending(70);
        return code_ending(53);
      }
      if (call.target == kOutput) {  // open_append
        if (failure == Failure::kHardwareFault) return code_ending(57);
        if (failure == Failure::kWriteProtected) return code_ending(70);
        return code_ending(75);
      }
      return unfailed;
    case Kind::kRead:
      return code_ending(transfer_code(failure));
    case Kind::kWrite:
      return failure == Failure::kDiskFull ? code_ending(61) : code_ending(transfer_code(failure));
    case Kind::kSeek:
      return code_ending(63);
    case Kind::kClose:
      if (call.probe) return unfailed;  // the look has seen what it needed
      return code_ending(transfer_code(failure));
    case Kind::kRemove:  // a leftover work file removed before the copy, quietly
    default:
      return unfailed;
  }
}

// --- the checks every run must pass ---

// What the output file must hold when the run has got as far as `calls_made` calls:
// whatever the services took for it since it was last created, or nothing when it was
// removed (or never made).
std::optional<std::size_t> output_size_from_log(const std::vector<FakeFileSystem::Call>& calls,
                                                std::size_t calls_made) {
  std::optional<std::size_t> size;
  std::map<platform::Handle, bool> output_handles;
  for (std::size_t i = 0; i < calls_made && i < calls.size(); ++i) {
    const FakeFileSystem::Call& call = calls[i];
    const bool output = names(call.name, kOutput);
    switch (call.kind) {
      case Kind::kCreate:
        if (output && call.outcome.ok()) size = 0;
        [[fallthrough]];
      case Kind::kOpen:
        if (call.handle >= 0) output_handles[call.handle] = output;
        break;
      case Kind::kWrite:
        if (output_handles[call.handle] && size) *size += static_cast<std::size_t>(call.outcome.value);
        break;
      case Kind::kRemove:
        if (output && call.outcome.ok()) size.reset();
        break;
      case Kind::kClose:
        output_handles.erase(call.handle);
        break;
      default:
        break;
    }
  }
  return size;
}

struct Scenario {
  const char* name;
  bool data_present;  // false: the first job's data file does not exist (the 53 path)
};

TEST_F(JobFaultsTest, EveryServiceCallFailingInTurn) {
  const Scenario scenarios[] = {{"a job", true}, {"a job on a missing data file, then a job", false}};
  std::ostringstream table;
  table << "\nEach disk service call of a job failing in turn: call -> ending (what the command said) "
           "[then]\n";
  int runs = 0;

  // The drawing a job makes without any fault.
  dir_.write_file("work/4934.MBY", data_);
  const JobRun reference_run = run(1);
  ASSERT_EQ(ending_of(reference_run.console), (Ending{"made", 0})) << reference_run.console;
  const std::string drawing = reference_run.at_end.output.value_or("");
  ASSERT_GT(drawing.size(), 2048u);  // the appended part spans several 512-byte blocks

  for (const Scenario& scenario : scenarios) {
    const auto set_up = [&] {
      for (const char* name : {kOutput, kWork, kData}) {
        std::filesystem::remove(dir_.host(std::string("work/") + name));
      }
      if (scenario.data_present) dir_.write_file("work/4934.MBY", data_);
    };
    // The data file is put in place for the second job; until then the first job's
    // data file is as it was: the sample, or none.
    const auto data_now_consistent = [&](const std::optional<std::string>& data) {
      return scenario.data_present ? data == data_ : !data.has_value();
    };
    set_up();
    const JobRun counted = run(1);
    const Ending unfailed = ending_of(first_job_console(counted.console));
    const std::vector<CallContext> contexts = contexts_of(counted);
    // The calls of the handler of a failed first job (the 53 listing) are those after the
    // job's own last call, the open of the missing work file.
    std::size_t handler_from = contexts.size();
    if (!scenario.data_present) {
      for (std::size_t i = 0; i < contexts.size(); ++i) {
        if (contexts[i].kind == Kind::kOpen && contexts[i].target == kWork && contexts[i].where == Where::kJob) {
          handler_from = i + 1;
        }
      }
    }
    table << "-- " << scenario.name << ": " << contexts.size() << " calls, unfailed: " << text_of(unfailed)
          << "\n";

    for (std::size_t i = 0; i < contexts.size(); ++i) {
      const CallContext& call = contexts[i];
      for (const Condition& condition : conditions_for(call)) {
        set_up();
        const int index = static_cast<int>(i + 1);
        const JobRun failed = run(2, [&](FakeFileSystem& fake) {
          if (condition.error_number == EINTR) {
            fake.before_call(index, platform::interrupt_next_system_call);
          } else {
            fake.fail_call(index, {0, failure_of(condition), condition.error_number == 0 ? call.asked / 2 : 0});
          }
        }, [&] { dir_.write_file("work/4934.MBY", data_); });
        ++runs;
        const std::string label = "call " + std::to_string(index) + " " + kind_name(call.kind) + " " +
                                  call.target + where_name(call.where) + " " + condition.name;
        SCOPED_TRACE(label);
        EXPECT_FALSE(platform::system_call_interrupt_pending());
        const std::string first_job = first_job_console(failed.console);
        const Ending ending = ending_of(first_job);
        const Ending expected = expected_ending(call, condition, unfailed, i >= handler_from);
        EXPECT_EQ(text_of(ending), text_of(expected)) << failed.console;

        // Nothing open, the data file as it was, no half work file, at the end and
        // between the jobs; the output exactly what the services took for it.
        EXPECT_EQ(failed.at_end.handles, 0u);
        EXPECT_EQ(failed.at_end.descriptors, baseline_descriptors_);
        EXPECT_EQ(failed.at_end.data, failed.at_second_prompt || scenario.data_present
                                          ? std::optional<std::string>(data_) : std::nullopt);
        if (failed.at_end.work) {
          EXPECT_EQ(*failed.at_end.work, data_);
        }
        std::string then = "done";
        if (failed.at_second_prompt) {
          const FileState& between = *failed.at_second_prompt;
          EXPECT_EQ(between.handles, 0u);
          EXPECT_EQ(between.descriptors, baseline_descriptors_);
          EXPECT_TRUE(data_now_consistent(between.data));
          if (between.work) {
            EXPECT_EQ(*between.work, data_) << "a half work file left for the next job";
          }
          const std::optional<std::size_t> size = output_size_from_log(failed.calls, between.calls_made);
          EXPECT_EQ(between.output.has_value(), size.has_value()) << "the output file left by the failed job";
          if (size && between.output) {
            EXPECT_EQ(between.output->size(), *size);
            EXPECT_EQ(*between.output, drawing.substr(0, between.output->size()));
          }
          if (expected.path == "asked again" || (expected.path == "restart" && expected.code == 53)) {
            // Stopped before the passes: no output at all.
            EXPECT_FALSE(between.output.has_value());
          }
          // The second job, in the same run, makes the whole drawing.
          EXPECT_EQ(count_of(failed.console, " が作られました"), 1);
          EXPECT_EQ(failed.at_end.output, drawing);
          EXPECT_FALSE(failed.at_end.work.has_value());
          then = failed.at_end.output == drawing ? "2nd job made" : "2nd job FAILED";
        } else {
          // The program ended: what it left is consistent, and the next run in this
          // process makes the drawing.
          const std::optional<std::size_t> size = output_size_from_log(failed.calls, failed.calls.size());
          EXPECT_EQ(failed.at_end.output.has_value(), size.has_value());
          if (size && failed.at_end.output) {
            EXPECT_EQ(failed.at_end.output->size(), *size);
            EXPECT_EQ(*failed.at_end.output, drawing.substr(0, failed.at_end.output->size()));
          }
          if (ending.path != "made") {
            dir_.write_file("work/4934.MBY", data_);
            const JobRun next = run(1);
            EXPECT_EQ(ending_of(next.console), (Ending{"made", 0}));
            EXPECT_EQ(next.at_end.output, drawing);
            EXPECT_EQ(next.at_end.handles, 0u);
            then = next.at_end.output == drawing ? "next run made" : "next run FAILED";
          }
        }
        const std::string complaints = copy_complaints(first_job);
        table << "  " << label << " -> " << text_of(ending) << (complaints.empty() ? "" : " (command: " + complaints + ")")
              << " [" << then << "]\n";
      }
    }
  }
  table << runs << " runs\n";
  std::cout << table.str() << std::flush;
}

// A copy whose half destination cannot be removed either (a full disk, then a failing
// unlink) empties it: the job never takes the part for the whole. The data file's half
// copy is in the work file the job made and holds, which the job removes itself once
// the copy failed: the data file shows as not found (53); the template's is an empty
// output, where the template has bytes, and the dialogue asks again, having removed the
// empty file it made where there was none.
TEST_F(JobFaultsTest, AHalfCopyThatCannotBeRemovedIsEmptied) {
  struct Case {
    Where copy;
    const char* destination;
    Ending first_job;
    const char* left;  // nullptr: no file
  };
  const Case cases[] = {
      {Where::kCopyData, kWork, {"restart", 53}, nullptr},
      {Where::kCopyTemplate, kOutput, {"asked again", 0}, nullptr},
  };
  dir_.write_file("work/4934.MBY", data_);
  const std::vector<CallContext> contexts = contexts_of(run(1));
  const std::string drawing = dir_.read_file("work/4934.DXF").value_or("");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination);
    std::size_t write = 0;
    int removes_before = 0;
    for (std::size_t i = 0; i < contexts.size() && write == 0; ++i) {
      if (contexts[i].kind == Kind::kRemove) ++removes_before;
      if (contexts[i].kind == Kind::kWrite && contexts[i].where == c.copy) write = i + 1;
    }
    ASSERT_GT(write, 0u);
    for (const char* name : {kOutput, kWork}) std::filesystem::remove(dir_.host(std::string("work/") + name));
    const JobRun failed = run(2, [&](FakeFileSystem& fake) {
      fake.fail_call(static_cast<int>(write), {0, Failure::kDiskFull, 100});
      fake.fail(Kind::kRemove, {removes_before + 1, Failure::kHardwareFault});
    });
    const std::string first_job = first_job_console(failed.console);
    EXPECT_EQ(text_of(ending_of(first_job)), text_of(c.first_job)) << failed.console;
    EXPECT_EQ(count_of(first_job, " が作られました"), 0);
    const FileState& left = failed.at_second_prompt ? *failed.at_second_prompt : failed.at_end;
    EXPECT_EQ(c.copy == Where::kCopyData ? left.work : left.output,
              c.left != nullptr ? std::optional<std::string>(c.left) : std::nullopt);
    EXPECT_EQ(failed.at_end.handles, 0u);
    EXPECT_EQ(failed.at_end.descriptors, baseline_descriptors_);
    EXPECT_EQ(failed.at_end.data, data_);
    if (!failed.at_second_prompt) {
      const JobRun next = run(1);
      EXPECT_EQ(text_of(ending_of(next.console)), "made");
    }
    EXPECT_EQ(dir_.read_file("work/4934.DXF"), drawing);
  }
}

}  // namespace
}  // namespace plenta
