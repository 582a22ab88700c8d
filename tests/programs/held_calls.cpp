// held_calls: a library the end-to-end and terminal tests preload (LD_PRELOAD) into the
// real programs, to hold a file operation at a known point or to make it fail. Never
// linked into the product.
//
// Files are picked by the last part of their path, a shell pattern (fnmatch):
// "SAGYO.MBY", ".4934.dxf.*.tmp". The environment says what to do:
//
//   PLENTA_CALLS_DIR  the directory of the announcements and the go-ahead (for a hold)
//   PLENTA_HOLD       "CALL:PATTERN:N": the CALL on a matching file that comes once N
//                     have gone through holds: it creates DIR/holding, waits until
//                     DIR/go exists, and meanwhile creates DIR/signalled whenever a
//                     signal handler ran in the held thread (signals reach it only while
//                     it waits); then the call goes on. Once a process. For read and write
//                     (write, pwrite, fwrite) N is bytes: the first call once N bytes
//                     have gone through CALL on matching files. For the counted calls N
//                     is how many matching calls go through first: fsync (fsync,
//                     fdatasync); rename (rename, renameat2: either name matching, as
//                     given); open (open, openat: the path as given); lock (flock, and
//                     fcntl's F_SETLK, F_SETLKW, F_OFD_SETLK, F_OFD_SETLKW); mkdir.
//                     "open:SAGYO.MBY:2" holds the third open of a name ending in
//                     SAGYO.MBY, before the kernel sees it. A held open or mkdir first
//                     writes the path as given into DIR/held-path, so that the test may
//                     put something at that very name while the call waits.
//   PLENTA_FAIL       "CALL:PATTERN:ERRNO[:N[:TIMES]]": CALL on a matching file fails
//                     with ERRNO (a number). write (write, pwrite, fwrite): once N bytes
//                     (0 when not given) are written, the write that crosses N writes
//                     what fits and ends short and every later one fails, as on a disk
//                     that fills (write, pwrite, sendfile and fwrite count); for the other
//                     calls N is how many matching calls go through before the later ones
//                     fail: read; fsync (fsync, fdatasync): nothing synced; close (close,
//                     fclose): the file is closed all the same, then the failure
//                     reported; rename (rename, renameat2): nothing renamed, either name
//                     matching; open (open, openat): nothing opened; mkdir: nothing
//                     made. TIMES (not for write): only that many calls fail, the later
//                     ones go through again (a rename refused once); 0 or not given:
//                     every later one fails.
//
// Every other call goes straight to the C library's. The library is built without the
// sanitizers: a sanitized program is run with the sanitizer's runtime preloaded first.
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <poll.h>
#include <pthread.h>
#include <sys/sendfile.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

enum Call { kNone, kRead, kWrite, kFsync, kClose, kRename, kOpen, kLock, kMkdir };

struct Rule {
  Call call = kNone;
  char pattern[256] = {};
  long long bytes = 0;
  int error = 0;
  long long times = 0;  // 0: every call from the first failing one on
};

Rule g_hold;
Rule g_fail;
char g_dir[3800];
long long g_held_bytes = 0;    // through the held call so far
long long g_held_calls = 0;    // matching fsyncs, renames, opens or locks so far
long long g_failed_bytes = 0;  // written to failing files so far
long long g_failed_calls = 0;  // other matching calls so far
bool g_hold_taken = false;

Call call_named(const char* name, std::size_t length) {
  struct Named {
    const char* name;
    Call call;
  };
  static const Named kCalls[] = {{"read", kRead},     {"write", kWrite}, {"fsync", kFsync}, {"close", kClose},
                                 {"rename", kRename}, {"open", kOpen},   {"lock", kLock},
                                 {"mkdir", kMkdir}};
  for (const Named& named : kCalls) {
    if (std::strlen(named.name) == length && std::strncmp(named.name, name, length) == 0) return named.call;
  }
  return kNone;
}

// "CALL:PATTERN:N[:M[:K]]": the call and pattern into `rule`, N into `first`, M into
// `second`, K into `third`.
void parse(const char* text, Rule& rule, long long& first, long long& second, long long& third) {
  if (text == nullptr) return;
  const char* colon = std::strchr(text, ':');
  if (colon == nullptr) return;
  const char* pattern = colon + 1;
  const char* end = std::strchr(pattern, ':');
  if (end == nullptr || static_cast<std::size_t>(end - pattern) >= sizeof rule.pattern) return;
  rule.call = call_named(text, static_cast<std::size_t>(colon - text));
  std::memcpy(rule.pattern, pattern, static_cast<std::size_t>(end - pattern));
  char* rest = nullptr;
  first = std::strtoll(end + 1, &rest, 10);
  if (*rest == ':') second = std::strtoll(rest + 1, &rest, 10);
  if (*rest == ':') third = std::strtoll(rest + 1, nullptr, 10);
}

__attribute__((constructor)) void set_up() {
  long long unused = 0;
  parse(std::getenv("PLENTA_HOLD"), g_hold, g_hold.bytes, unused, unused);
  long long error = 0;
  parse(std::getenv("PLENTA_FAIL"), g_fail, error, g_fail.bytes, g_fail.times);
  g_fail.error = static_cast<int>(error);
  if (const char* dir = std::getenv("PLENTA_CALLS_DIR")) std::snprintf(g_dir, sizeof g_dir, "%s", dir);
}

// The next definition of `name`: the C library's (or the sanitizer's before it).
template <typename Function>
Function next(Function& cached, const char* name) {
  if (cached == nullptr) cached = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
  return cached;
}

bool name_matches(const char* path, const Rule& rule) {
  if (path == nullptr || rule.pattern[0] == '\0') return false;
  const char* last = std::strrchr(path, '/');
  return fnmatch(rule.pattern, last == nullptr ? path : last + 1, 0) == 0;
}

bool picked(const Rule& rule, Call call, int fd) {
  if (rule.call != call || fd < 0) return false;
  char link[64];
  char path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  return name_matches(path, rule);
}

// DIR/name made, empty, through the system calls themselves (no interposed close).
void announce(const char* name) {
  char path[4096];
  std::snprintf(path, sizeof path, "%s/%s", g_dir, name);
  const long fd = syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) syscall(SYS_close, fd);
}

bool go_given() {
  char path[4096];
  std::snprintf(path, sizeof path, "%s/go", g_dir);
  return access(path, F_OK) == 0;
}

// DIR/held-path made with `path` in it, whole before the hold is announced.
void announce_path(const char* path) {
  char name[4096];
  std::snprintf(name, sizeof name, "%s/held-path", g_dir);
  const long fd = syscall(SYS_openat, AT_FDCWD, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  syscall(SYS_write, fd, path, std::strlen(path));
  syscall(SYS_close, fd);
}

// Waits here for the go-ahead, announcing the hold (and the path held, when known).
void hold_here(const char* path = nullptr) {
  const int saved = errno;
  if (path != nullptr) announce_path(path);
  // Polling for the go-ahead with every signal blocked but inside the wait itself, so a
  // handler can run only there, and the wait it cuts short says so. Blocked before the
  // hold is announced: a signal the test sends once it sees the announcement waits for
  // the wait, however soon it comes.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  announce("holding");
  const timespec pause{0, 2 * 1000 * 1000};
  while (!go_given()) {
    if (ppoll(nullptr, 0, &pause, &previous) == -1 && errno == EINTR) announce("signalled");
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = saved;
}

// Holds a read or a write when it is the one picked: the bytes moved counted.
void hold_if_picked(Call call, int fd) {
  if (g_hold.call != call || __atomic_load_n(&g_hold_taken, __ATOMIC_ACQUIRE)) return;
  if (__atomic_load_n(&g_held_bytes, __ATOMIC_RELAXED) < g_hold.bytes || !picked(g_hold, call, fd)) return;
  if (__atomic_exchange_n(&g_hold_taken, true, __ATOMIC_ACQ_REL)) return;
  hold_here();
}

// Holds a counted call (fsync, rename, open, lock, mkdir) when it is the one picked: the
// matching calls counted. `path`: the name held, when the call has one.
void hold_counted_if_picked(Call call, bool matches, const char* path = nullptr) {
  if (g_hold.call != call || !matches || __atomic_load_n(&g_hold_taken, __ATOMIC_ACQUIRE)) return;
  if (__atomic_fetch_add(&g_held_calls, 1, __ATOMIC_RELAXED) < g_hold.bytes) return;
  if (__atomic_exchange_n(&g_hold_taken, true, __ATOMIC_ACQ_REL)) return;
  hold_here(path);
}

void count_held(Call call, int fd, ssize_t moved) {
  if (moved > 0 && g_hold.call == call && picked(g_hold, call, fd)) {
    __atomic_fetch_add(&g_held_bytes, static_cast<long long>(moved), __ATOMIC_RELAXED);
  }
}

// For a write of `size` bytes: how many may go (size on a file not failing), -1 when it
// fails outright.
long long write_allowance(bool failing, std::size_t size) {
  if (!failing) return static_cast<long long>(size);
  const long long left = g_fail.bytes - __atomic_load_n(&g_failed_bytes, __ATOMIC_RELAXED);
  if (left <= 0) return -1;
  return left < static_cast<long long>(size) ? left : static_cast<long long>(size);
}

void count_failing(bool failing, long long written) {
  if (failing && written > 0) __atomic_fetch_add(&g_failed_bytes, written, __ATOMIC_RELAXED);
}

// True when the matching call numbered `number` (from 0) of a call other than write is
// one that fails.
bool failing_number(long long number) {
  return number >= g_fail.bytes && (g_fail.times == 0 || number < g_fail.bytes + g_fail.times);
}

// A matching call of the failing rule counted; true when it is one that fails.
bool counted_fails(bool matches) {
  return matches && failing_number(__atomic_fetch_add(&g_failed_calls, 1, __ATOMIC_RELAXED));
}

bool fails_now(Call call, int fd) { return counted_fails(picked(g_fail, call, fd)); }

bool renamed_names_match(const Rule& rule, const char* from, const char* to) {
  return rule.call == kRename && (name_matches(from, rule) || name_matches(to, rule));
}

bool rename_fails_now(const char* from, const char* to) { return counted_fails(renamed_names_match(g_fail, from, to)); }

using ReadFunction = ssize_t (*)(int, void*, size_t);
using ReadCheckFunction = ssize_t (*)(int, void*, size_t, size_t);
using WriteFunction = ssize_t (*)(int, const void*, size_t);
using PwriteFunction = ssize_t (*)(int, const void*, size_t, off_t);
using SendfileFunction = ssize_t (*)(int, int, off_t*, size_t);
using FwriteFunction = size_t (*)(const void*, size_t, size_t, FILE*);
using SyncFunction = int (*)(int);
using CloseFunction = int (*)(int);
using FcloseFunction = int (*)(FILE*);
using RenameFunction = int (*)(const char*, const char*);
using Renameat2Function = int (*)(int, const char*, int, const char*, unsigned);
using OpenFunction = int (*)(const char*, int, ...);
using OpenatFunction = int (*)(int, const char*, int, ...);
using FcntlFunction = int (*)(int, int, ...);
using FlockFunction = int (*)(int, int);
using MkdirFunction = int (*)(const char*, mode_t);

ReadFunction g_read;
ReadCheckFunction g_read_chk;
WriteFunction g_write;
PwriteFunction g_pwrite;
PwriteFunction g_pwrite64;
SendfileFunction g_sendfile;
SendfileFunction g_sendfile64;
FwriteFunction g_fwrite;
SyncFunction g_fsync;
SyncFunction g_fdatasync;
CloseFunction g_close;
FcloseFunction g_fclose;
RenameFunction g_rename;
Renameat2Function g_renameat2;
OpenFunction g_open;
OpenFunction g_open64;
OpenatFunction g_openat;
OpenatFunction g_openat64;
FcntlFunction g_fcntl;
FcntlFunction g_fcntl64;
FlockFunction g_flock;
MkdirFunction g_mkdir;

int failed(int error) {
  errno = error;
  return -1;
}

ssize_t read_through(int fd, void* buffer, size_t size, ssize_t (*real)(int, void*, size_t)) {
  hold_if_picked(kRead, fd);
  if (fails_now(kRead, fd)) return failed(g_fail.error);
  const ssize_t n = real(fd, buffer, size);
  count_held(kRead, fd, n);
  return n;
}

template <typename Write>
ssize_t write_through(int fd, size_t size, Write real) {
  hold_if_picked(kWrite, fd);
  const bool failing = picked(g_fail, kWrite, fd);
  const long long allowed = write_allowance(failing, size);
  if (allowed < 0) return failed(g_fail.error);
  const ssize_t n = real(static_cast<size_t>(allowed));
  count_failing(failing, n);
  count_held(kWrite, fd, n);
  return n;
}

// An open of `path`: held or failed when it is the one picked.
bool open_fails(const char* path) {
  hold_counted_if_picked(kOpen, g_hold.call == kOpen && name_matches(path, g_hold), path);
  return counted_fails(g_fail.call == kOpen && name_matches(path, g_fail));
}

// The mode argument an open carries when it may create the file.
mode_t mode_argument(int flags, va_list arguments) {
  return (flags & (O_CREAT | __O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, unsigned)) : 0;
}

bool is_lock_command(int command) {
  return command == F_SETLK || command == F_SETLKW || command == F_OFD_SETLK || command == F_OFD_SETLKW;
}

int sync_through(int fd, SyncFunction real) {
  if (g_hold.call == kFsync) hold_counted_if_picked(kFsync, picked(g_hold, kFsync, fd));
  if (fails_now(kFsync, fd)) return failed(g_fail.error);
  return real(fd);
}

}  // namespace

extern "C" {

ssize_t read(int fd, void* buffer, size_t size) {
  return read_through(fd, buffer, size, next(g_read, "read"));
}

// What a fortified read becomes.
ssize_t __read_chk(int fd, void* buffer, size_t size, size_t buffer_size) {
  if (size > buffer_size) return next(g_read_chk, "__read_chk")(fd, buffer, size, buffer_size);
  return read_through(fd, buffer, size, next(g_read, "read"));
}

ssize_t write(int fd, const void* bytes, size_t size) {
  return write_through(fd, size, [&](size_t n) { return next(g_write, "write")(fd, bytes, n); });
}

ssize_t pwrite(int fd, const void* bytes, size_t size, off_t offset) {
  return write_through(fd, size, [&](size_t n) { return next(g_pwrite, "pwrite")(fd, bytes, n, offset); });
}

ssize_t pwrite64(int fd, const void* bytes, size_t size, off_t offset) {
  return write_through(fd, size, [&](size_t n) { return next(g_pwrite64, "pwrite64")(fd, bytes, n, offset); });
}

// The copies of the command interpreter go through sendfile.
ssize_t sendfile(int to, int from, off_t* offset, size_t size) {
  return write_through(to, size, [&](size_t n) { return next(g_sendfile, "sendfile")(to, from, offset, n); });
}

ssize_t sendfile64(int to, int from, off_t* offset, size_t size) {
  return write_through(to, size, [&](size_t n) { return next(g_sendfile64, "sendfile64")(to, from, offset, n); });
}

size_t fwrite(const void* items, size_t size, size_t count, FILE* stream) {
  const FwriteFunction real = next(g_fwrite, "fwrite");
  // Held and counted as a write of the bytes given (what the stream's buffer does with
  // them is the C library's).
  hold_if_picked(kWrite, fileno(stream));
  const bool failing = size != 0 && picked(g_fail, kWrite, fileno(stream));
  if (!failing) {
    const size_t written = real(items, size, count, stream);
    count_held(kWrite, fileno(stream), static_cast<ssize_t>(written * size));
    return written;
  }
  const long long allowed = write_allowance(true, size * count);
  if (allowed < 0) {
    errno = g_fail.error;
    return 0;
  }
  const size_t written = real(items, size, static_cast<size_t>(allowed) / size, stream);
  count_failing(true, static_cast<long long>(written * size));
  return written;
}

int fsync(int fd) { return sync_through(fd, next(g_fsync, "fsync")); }

int fdatasync(int fd) { return sync_through(fd, next(g_fdatasync, "fdatasync")); }

int close(int fd) {
  const bool fails = fails_now(kClose, fd);
  const int closed = next(g_close, "close")(fd);
  return fails && closed == 0 ? failed(g_fail.error) : closed;
}

int fclose(FILE* stream) {
  const bool fails = fails_now(kClose, fileno(stream));
  const int closed = next(g_fclose, "fclose")(stream);
  return fails && closed == 0 ? failed(g_fail.error) : closed;
}

int rename(const char* from, const char* to) {
  hold_counted_if_picked(kRename, renamed_names_match(g_hold, from, to));
  if (rename_fails_now(from, to)) return failed(g_fail.error);
  return next(g_rename, "rename")(from, to);
}

// The exchanges and no-replace renames of an output put in place (paths relative to
// the current directory or absolute: the names are matched as given).
int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  hold_counted_if_picked(kRename, renamed_names_match(g_hold, from, to));
  if (rename_fails_now(from, to)) return failed(g_fail.error);
  return next(g_renameat2, "renameat2")(from_dir, from, to_dir, to, flags);
}

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  if (open_fails(path)) return failed(g_fail.error);
  return next(g_open, "open")(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  if (open_fails(path)) return failed(g_fail.error);
  return next(g_open64, "open64")(path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  if (open_fails(path)) return failed(g_fail.error);
  return next(g_openat, "openat")(directory, path, flags, mode);
}

int openat64(int directory, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  if (open_fails(path)) return failed(g_fail.error);
  return next(g_openat64, "openat64")(directory, path, flags, mode);
}

// What a fortified open becomes.
int __open_2(const char* path, int flags) { return open(path, flags); }
int __open64_2(const char* path, int flags) { return open64(path, flags); }

int fcntl(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  if (is_lock_command(command)) hold_counted_if_picked(kLock, picked(g_hold, kLock, fd));
  return next(g_fcntl, "fcntl")(fd, command, argument);
}

int fcntl64(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  if (is_lock_command(command)) hold_counted_if_picked(kLock, picked(g_hold, kLock, fd));
  return next(g_fcntl64, "fcntl64")(fd, command, argument);
}

int flock(int fd, int operation) {
  hold_counted_if_picked(kLock, picked(g_hold, kLock, fd));
  return next(g_flock, "flock")(fd, operation);
}

int mkdir(const char* path, mode_t mode) {
  hold_counted_if_picked(kMkdir, g_hold.call == kMkdir && name_matches(path, g_hold), path);
  if (counted_fails(g_fail.call == kMkdir && name_matches(path, g_fail))) return failed(g_fail.error);
  return next(g_mkdir, "mkdir")(path, mode);
}

}  // extern "C"
