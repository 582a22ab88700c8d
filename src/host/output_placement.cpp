// The output put in place: the staging directory, the sync, the hold of the output's
// name, the swap of the new set with the old one and its undoing.
#include "host/output_placement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <utility>

#include "host/host_files.h"
#include "host/host_process.h"
#include "host/message_catalogue.h"
#include "platform/system_calls.h"
#include "platform/write_lock.h"

namespace plenta::platform {
namespace {

// The old files and the stale sidecars wait in here, inside the staging directory, until
// the new set is in place (a name no driver gives a file of its output).
constexpr const char* kAsideName = ".pc-old";

// How often a commit that waits for another run's looks again.
constexpr std::chrono::milliseconds kHoldPoll{20};

// A name that keeps changing under the hold is given up after this many looks: the
// swap then goes on without it, and finds what the name has become.
constexpr int kHoldLooks = 8;

[[noreturn]] void fail(Failure failure) { throw PlacementFailure{failure}; }
[[noreturn]] void fail_now(PathPart part) { fail(failure_of_errno(errno, part)); }

struct Entry {
  bool exists = false;
  bool directory = false;
  bool regular = false;
  dev_t device = 0;
  ino_t inode = 0;
};

Entry entry_at(const std::string& path) {
  struct stat st;
  if (retrying([&] { return ::lstat(path.c_str(), &st); }) != 0) {
    if (errno != ENOENT) fail_now(PathPart::kDirectory);
    return {};
  }
  return {true, S_ISDIR(st.st_mode), S_ISREG(st.st_mode), st.st_dev, st.st_ino};
}

// "4934.shp" -> "4934"; "sd" -> "sd".
std::string stem_of(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The file's (or the directory's, and all it holds) data on the disk, so that no name
// of the new set appears before its bytes are there: drivers close their files without
// asking the disk for them.
void sync_tree(const std::string& path) {
  const Entry entry = entry_at(path);
  if (!entry.regular && !entry.directory) return;
  const int fd = retrying([&] {
    return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (entry.directory ? O_DIRECTORY : 0));
  });
  if (fd < 0) fail_now(PathPart::kFile);
  if (entry.directory) {
    const std::optional<std::vector<std::string>> names = host_files::directory_entries(fd);
    if (!names) {
      const Failure failure = failure_of_errno(errno, PathPart::kDirectory);
      ::close(fd);
      fail(failure);
    }
    try {
      for (const std::string& name : *names) sync_tree(path + "/" + name);
    } catch (...) {
      ::close(fd);
      throw;
    }
  }
  const Failure synced = host_files::sync(fd);
  const Failure closed = host_files::close(fd);
  if (synced != Failure::kNone) fail(synced);
  if (closed != Failure::kNone) fail(closed);
}

// renameat2 with `flags`; -1 and errno on failure.
int rename_with(const std::string& from, const std::string& to, unsigned flags) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags);
}

// A file system that knows no exchange or no-replace rename (EINVAL) is answered with
// the plain steps.
bool unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// One try at the hold of what the output's name leads to. A file takes a write lock on a
// descriptor open for writing, as the dialogue's jobs hold their drawings: only a program
// that may itself write the output can make a run wait, never one that may only read it
// (a read lock or flock(2) on the old output holds no run back). A directory output is
// held by flock(2), the one lock a directory takes.
LockTry try_hold(int fd, bool directory) {
  if (!directory) return try_write_lock(fd);
  if (retrying([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0) return LockTry::kTaken;
  return errno == EWOULDBLOCK ? LockTry::kBusy : LockTry::kNotTaken;
}

// The output's name held for the time of a commit: a lock on what the name leads to
// (the old output, or an empty file made for the hold where there is none, which the
// swap then replaces), so that a second run on the same name waits, and no lock file
// outlives the commit. Given up (the commit goes on unheld) where the name cannot be
// opened: the swap then says what it is.
class NameHold {
 public:
  NameHold(const std::string& path, const std::function<void()>& announce_wait,
           const std::function<void()>& keep_going)
      : path_(path) {
    bool announced = false;
    for (int look = 0; look < kHoldLooks; ++look) {
      const Entry entry = entry_at(path);
      int fd = -1;
      bool made = false;
      if (!entry.exists) {
        fd = retrying([&] {
          return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        });
        if (fd < 0 && errno == EEXIST) continue;  // another run made its own meanwhile
        if (fd < 0) fail_now(PathPart::kDirectory);
        made = true;
      } else if (entry.directory || entry.regular) {
        // A file is opened for writing (never truncated), so that its hold is a write
        // lock; a directory cannot be, and is held by flock.
        fd = retrying([&] {
          return ::open(path.c_str(),
                        (entry.directory ? O_RDONLY | O_DIRECTORY : O_WRONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        });
        if (fd < 0 && errno == ENOENT) continue;
        if (fd < 0) return;  // not ours to write: the swap tells whether it is ours to replace
      } else {
        return;  // a link, a FIFO: nothing to hold through; the swap replaces it or fails
      }
      struct stat held;
      if (::fstat(fd, &held) != 0) {
        ::close(fd);
        return;
      }
      for (LockTry tried = try_hold(fd, entry.directory); tried != LockTry::kTaken;
           tried = try_hold(fd, entry.directory)) {
        if (tried == LockTry::kNotTaken) break;  // a file system without locks: unheld
        if (!announced && announce_wait) announce_wait();
        announced = true;
        try {
          keep_going();
        } catch (...) {
          // The file made for this hold goes with it, unless the name leads elsewhere now.
          const Entry now = entry_at_quietly();
          if (made && now.exists && now.device == held.st_dev && now.inode == held.st_ino) ::unlink(path.c_str());
          ::close(fd);
          throw;
        }
        std::this_thread::sleep_for(kHoldPoll);
      }
      // The name must still lead to what is now held (the run held before may have put
      // its own output there, or removed the file it made for its hold).
      const Entry now = entry_at(path);
      if (!now.exists || now.device != held.st_dev || now.inode != held.st_ino) {
        ::close(fd);
        continue;
      }
      fd_ = fd;
      made_ = made;
      device_ = held.st_dev;
      inode_ = held.st_ino;
      return;
    }
  }

  ~NameHold() {
    if (fd_ < 0) return;
    // The file made for the hold goes, when the name still leads to it (the commit
    // failed, or never got to the swap).
    const Entry now = entry_at_quietly();
    if (made_ && now.exists && now.device == device_ && now.inode == inode_) ::unlink(path_.c_str());
    ::close(fd_);
  }
  NameHold(const NameHold&) = delete;
  NameHold& operator=(const NameHold&) = delete;

  // True when the name leads to the file made for the hold: nothing of the user's.
  bool is_own_placeholder(const Entry& entry) const {
    return fd_ >= 0 && made_ && entry.exists && entry.device == device_ && entry.inode == inode_;
  }

 private:
  Entry entry_at_quietly() const {
    try {
      return entry_at(path_);
    } catch (const PlacementFailure&) {
      return {};
    }
  }

  std::string path_;
  int fd_ = -1;
  bool made_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

// One step of the swap, undone in reverse order when a later one fails.
struct Step {
  enum class Kind { kExchanged, kRenamedIn, kMovedAside } kind;
  std::string staged;  // its name in the staging directory (or in the aside directory)
  std::string placed;  // its name in the output's directory
};

void undo(const Step& step) {
  switch (step.kind) {
    case Step::Kind::kExchanged: rename_with(step.staged, step.placed, RENAME_EXCHANGE); break;
    case Step::Kind::kRenamedIn: ::rename(step.placed.c_str(), step.staged.c_str()); break;
    case Step::Kind::kMovedAside: ::rename(step.staged.c_str(), step.placed.c_str()); break;
  }
}

void announce_waiting_for(const std::string& path) {
  host_process::write_standard_error(
      "plenta-convert: " + fill(translated("%1: waiting for another run to put it in place"), {path}) + "\n");
}

}  // namespace

OutputPlacement::OutputPlacement(const std::string& path, std::vector<std::string> sidecars,
                                 std::function<void()> announce_wait)
    : path_(path), sidecars_(std::move(sidecars)), announce_wait_(std::move(announce_wait)) {
  const std::size_t slash = path.rfind('/');
  directory_ = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  name_ = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!announce_wait_) announce_wait_ = [p = path_] { announce_waiting_for(p); };
  const Outcome made = host_files::create_temporary_directory(directory_, staging_);
  if (!made.ok()) fail(made.failure);
  staging_handle_ = static_cast<Handle>(made.value);
}

OutputPlacement::~OutputPlacement() { abandon(); }

void OutputPlacement::abandon() {
  if (staging_handle_ < 0) return;
  host_files::remove_directory_quietly(staging_handle_, staging_);
  staging_handle_ = -1;
}

Outcome OutputPlacement::create_file(const std::string& name) {
  const std::string file = staging_ + "/" + name;
  const int fd =
      retrying([&] { return ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666); });
  if (fd < 0) return {0, failure_of_errno(errno, PathPart::kFile)};
  return {fd, Failure::kNone};
}

void OutputPlacement::write_file(const std::string& name, std::string_view bytes) {
  const Outcome created = create_file(name);
  if (!created.ok()) fail(created.failure);
  const auto handle = static_cast<Handle>(created.value);
  const Outcome written = host_files::write(handle, bytes.data(), bytes.size());
  const Failure closed = host_files::close(handle);
  if (!written.ok()) fail(written.failure);
  if (closed != Failure::kNone) fail(closed);
}

void OutputPlacement::commit(const std::function<void()>& keep_going) {
  const std::optional<std::vector<std::string>> listed = host_files::directory_entries(staging_handle_);
  if (!listed) fail(Failure::kOther);
  // The sidecars first and the output's own name last, so that the name the user asked
  // for shows the new output only when all it needs is there.
  std::vector<std::string> staged;
  bool has_output = false;
  for (const std::string& name : *listed) {
    if (name == name_) {
      has_output = true;
    } else {
      staged.push_back(name);
    }
  }
  if (!has_output) fail(Failure::kOther);  // the writer made its output under another name
  staged.push_back(name_);
  for (const std::string& name : staged) sync_tree(staging_ + "/" + name);

  const std::string placed_output = directory_ + "/" + name_;
  const bool staged_is_directory = entry_at(staged_output()).directory;
  // One file alone is put in place in one rename, which needs no hold.
  std::optional<NameHold> hold;
  if (staged.size() > 1 || !sidecars_.empty() || staged_is_directory) {
    hold.emplace(placed_output, announce_wait_, keep_going);
  }
  keep_going();

  // The stale sidecars: files of the output's name with one of its sidecar extensions
  // that this run does not write.
  std::vector<std::string> stale;
  if (!sidecars_.empty()) {
    const int fd = retrying([&] { return ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) fail_now(PathPart::kDirectory);
    const std::optional<std::vector<std::string>> present = host_files::directory_entries(fd);
    ::close(fd);
    if (!present) fail(Failure::kOther);
    const std::string stem = stem_of(name_);
    for (const std::string& name : *present) {
      bool sidecar = false;
      for (const std::string& known : sidecars_) {
        // ".shx" replaces the extension, "-journal" would follow the whole name.
        const std::string& base = known.starts_with(".") ? stem : name_;
        sidecar = sidecar || (name.size() == base.size() + known.size() && name.compare(0, base.size(), base) == 0 &&
                              host_files::equal_ignoring_case(std::string_view(name).substr(base.size()), known));
      }
      bool written = false;
      for (const std::string& mine : staged) written = written || mine == name;
      // A directory of such a name is no sidecar of any output: it is left alone.
      if (sidecar && !written && !entry_at(directory_ + "/" + name).directory) stale.push_back(name);
    }
  }

  // Every name checked before anything moves: each old entry of the kind of the new one
  // (a directory where a file goes is not replaced, nor a file by a directory).
  for (const std::string& name : staged) {
    const Entry old = entry_at(directory_ + "/" + name);
    const bool placeholder = hold && hold->is_own_placeholder(old);
    if (old.exists && !placeholder && old.directory != entry_at(staging_ + "/" + name).directory) {
      fail(old.directory ? Failure::kAccessDenied : Failure::kOther);
    }
    // A replaced file keeps its owner, group and permissions where they can be kept.
    if (old.regular && !placeholder) host_files::keep_owner_and_mode(staging_ + "/" + name, directory_ + "/" + name);
  }

  const std::string aside = staging_ + "/" + kAsideName;
  bool aside_made = false;
  auto move_aside = [&](const std::string& name, std::vector<Step>& steps) {
    if (!aside_made) {
      if (::mkdir(aside.c_str(), 0700) != 0) fail_now(PathPart::kDirectory);
      aside_made = true;
    }
    const Step step{Step::Kind::kMovedAside, aside + "/" + name, directory_ + "/" + name};
    if (::rename(step.placed.c_str(), step.staged.c_str()) != 0) fail_now(PathPart::kDirectory);
    steps.push_back(step);
  };

  std::vector<Step> steps;
  try {
    std::vector<std::string> order = staged;
    order.insert(order.end() - 1, stale.begin(), stale.end());  // the stale ones go before the name
    for (const std::string& name : order) {
      const bool is_stale = std::find(stale.begin(), stale.end(), name) != stale.end();
      if (is_stale) {
        move_aside(name, steps);
        continue;
      }
      const std::string from = staging_ + "/" + name;
      const std::string to = directory_ + "/" + name;
      if (entry_at(to).exists) {
        if (rename_with(from, to, RENAME_EXCHANGE) == 0) {
          steps.push_back({Step::Kind::kExchanged, from, to});
          continue;
        }
        if (!unsupported(errno)) fail_now(PathPart::kDirectory);
        move_aside(name, steps);  // no exchange here: the old one aside, then the new in
      }
      int renamed = rename_with(from, to, RENAME_NOREPLACE);
      if (renamed != 0 && unsupported(errno)) renamed = ::rename(from.c_str(), to.c_str());
      if (renamed != 0) fail_now(PathPart::kDirectory);
      steps.push_back({Step::Kind::kRenamedIn, from, to});
    }
  } catch (...) {
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) undo(*step);
    throw;
  }
  // The new names on the disk too; the output is in place whatever this says.
  const int directory_fd = retrying([&] { return ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (directory_fd >= 0) {
    static_cast<void>(host_files::sync(directory_fd));
    ::close(directory_fd);
  }
  hold.reset();
  abandon();  // the staging directory, the old set in it
}

}  // namespace plenta::platform
