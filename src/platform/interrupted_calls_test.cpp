// The interrupted system call of interrupted_calls.h: the unit test program's own open,
// read, write, close and unlink stand in front of the C library's, so that a test can
// make the next one fail with EINTR as a signal arriving at that moment would.
#include "platform/interrupted_calls.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/types.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>

#include "platform/file_system.h"
#include "platform/test_fixtures.h"

namespace plenta::platform {
namespace {

std::atomic<bool> interrupt_pending{false};

bool take_interrupt() { return interrupt_pending.exchange(false); }

template <typename Function>
Function* next_definition(const char* name) {
  return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

void interrupt_next_system_call() { interrupt_pending = true; }

bool system_call_interrupt_pending() { return interrupt_pending; }

}  // namespace plenta::platform

extern "C" {

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  if (plenta::platform::take_interrupt()) {
    errno = EINTR;
    return -1;
  }
  static auto* const next = plenta::platform::next_definition<int(const char*, int, ...)>("open");
  return next(path, flags, mode);
}

ssize_t read(int fd, void* buffer, size_t size) {
  if (plenta::platform::take_interrupt()) {
    errno = EINTR;
    return -1;
  }
  static auto* const next = plenta::platform::next_definition<ssize_t(int, void*, size_t)>("read");
  return next(fd, buffer, size);
}

ssize_t write(int fd, const void* bytes, size_t size) {
  if (plenta::platform::take_interrupt()) {
    errno = EINTR;
    return -1;
  }
  static auto* const next = plenta::platform::next_definition<ssize_t(int, const void*, size_t)>("write");
  return next(fd, bytes, size);
}

int close(int fd) {
  static auto* const next = plenta::platform::next_definition<int(int)>("close");
  const int result = next(fd);
  if (result == 0 && plenta::platform::take_interrupt()) {
    errno = EINTR;
    return -1;
  }
  return result;
}

int unlink(const char* path) {
  if (plenta::platform::take_interrupt()) {
    errno = EINTR;
    return -1;
  }
  static auto* const next = plenta::platform::next_definition<int(const char*)>("unlink");
  return next(path);
}

}  // extern "C"

namespace plenta::platform {
namespace {

// Each service that makes one of these calls starts it again after the signal: the
// caller sees the call succeed, and a close interrupted after closing is no failure
// and leaves no descriptor.
TEST(InterruptedCallsTest, EveryServiceStartsTheCallAgain) {
  ScopedTempDir dir;
  dir.make_directory("work");
  dir.write_file("work/IN.MBY", "abc");
  LinuxFileSystem files(dir.path(), dir.host("work"));
  const int descriptors = open_descriptors();

  interrupt_next_system_call();
  const Outcome in = files.open("C:\\WORK\\IN.MBY", Access::kRead);
  ASSERT_TRUE(in.ok());
  EXPECT_FALSE(system_call_interrupt_pending());

  char buffer[8];
  interrupt_next_system_call();
  const Outcome got = files.read(static_cast<Handle>(in.value), buffer, sizeof buffer);
  EXPECT_EQ(got.value, 3);
  EXPECT_FALSE(system_call_interrupt_pending());

  interrupt_next_system_call();
  const Outcome out = files.create("C:\\WORK\\OUT.MBY");
  ASSERT_TRUE(out.ok());
  interrupt_next_system_call();
  const Outcome wrote = files.write(static_cast<Handle>(out.value), "xyz", 3);
  EXPECT_TRUE(wrote.ok());
  EXPECT_EQ(wrote.value, 3);

  interrupt_next_system_call();
  EXPECT_EQ(files.close(static_cast<Handle>(out.value)), Failure::kNone);
  EXPECT_FALSE(system_call_interrupt_pending());
  EXPECT_EQ(files.close(static_cast<Handle>(in.value)), Failure::kNone);
  EXPECT_EQ(dir.read_file("work/OUT.MBY"), "xyz");
  EXPECT_EQ(open_descriptors(), descriptors);

  interrupt_next_system_call();
  EXPECT_EQ(files.remove("C:\\WORK\\OUT.MBY"), Failure::kNone);
  EXPECT_FALSE(system_call_interrupt_pending());
  EXPECT_FALSE(dir.exists("work/OUT.MBY"));
}

}  // namespace
}  // namespace plenta::platform
