/*
 * Runs the host file calls against real files, directories, links, a FIFO and a socket made in a
 * temporary directory, and judges them by what stat, fcntl and the descriptor count then show. A
 * successful Outcome carries an open handle in `value`, which the test has to close or hand to
 * remove_directory_quietly. Two tests depend on state of the whole process, its open descriptors
 * and its RLIMIT_NOFILE, so code opening files on another thread meanwhile would upset them.
 */
#include "host/host_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "testing/test_fixtures.h"

namespace plenta::platform::host_files {
namespace {


TEST(HostFiles, OpensRegularFilesAloneAndNeverWaits) {
  ScopedTempDir dir;
  dir.write_file("data.MBY", "H 4934\r\n");
  dir.make_directory("sub");
  dir.make_fifo("fifo");
  dir.make_socket("socket");
  dir.make_symlink("link", dir.host("data.MBY"));
  const HangGuard guard(10);  // a FIFO opened for reading would wait for a writer
  struct Case {
    std::string path;
    Failure failure;
  };
  // A link counts as what it leads to, so the one to data.MBY opens like the file itself.
  const Case cases[] = {
      {dir.host("data.MBY"), Failure::kNone},        {dir.host("link"), Failure::kNone},
      {dir.host("sub"), Failure::kAccessDenied},     {dir.host("fifo"), Failure::kNotADiskFile},
      {dir.host("socket"), Failure::kNotADiskFile}, {"/dev/zero", Failure::kNotADiskFile},
      {dir.host("none"), Failure::kFileNotFound},
  };
  // Counted before and after the loop: a refused path must not leave behind a descriptor opened to
  // find out its type.
  const int before = open_descriptors();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Outcome opened = open_for_reading(c.path);
    EXPECT_EQ(opened.failure, c.failure);
    if (opened.ok()) {
      // Reads of the file block again as any read does.
      EXPECT_EQ(::fcntl(static_cast<int>(opened.value), F_GETFL) & O_NONBLOCK, 0);
      close(static_cast<Handle>(opened.value));
    }
  }
  EXPECT_EQ(open_descriptors(), before);
}

TEST(HostFiles, TemporaryNamesAreShortFreshAndPrivateWhereAsked) {
  ScopedTempDir dir;
  std::set<std::string> names;
  for (int i = 0; i < 3; ++i) {
    std::string path;
    const Outcome made = create_temporary_directory(dir.path(), path);
    ASSERT_TRUE(made.ok());
    close(static_cast<Handle>(made.value));
    const std::string name = path.substr(dir.path().size() + 1);
    EXPECT_EQ(path.substr(0, dir.path().size() + 1), dir.path() + "/");
    // The 4 characters of the prefix and 12 random ones; the search below starts at 4 to pass over
    // the prefix.
    EXPECT_EQ(name.size(), 16u);
    EXPECT_EQ(name.rfind(kTemporaryPrefix, 0), 0u);
    EXPECT_EQ(name.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz", 4), std::string::npos);
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 3u);

  std::string path;
  // A missing parent directory is kPathNotFound, whereas open_for_reading gives kFileNotFound for
  // a missing file.
  EXPECT_EQ(create_temporary_directory(dir.host("none"), path).failure, Failure::kPathNotFound);
}

TEST(HostFiles, ATemporaryDirectoryGoesThroughItsHandleEvenWithNoDescriptorLeft) {
  ScopedTempDir dir;
  for (const bool exhausted : {false, true}) {
    SCOPED_TRACE(exhausted);
    std::string path;
    const Outcome made = create_temporary_directory(dir.path(), path);
    ASSERT_TRUE(made.ok());
    const auto handle = static_cast<Handle>(made.value);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    const std::string inside = path.substr(dir.path().size() + 1);
    dir.write_file(inside + "/4934.shp", "shp");
    dir.write_file(inside + "/4934.dbf", "dbf");
    std::set<std::string> expected{"4934.shp", "4934.dbf"};
    // Listing a nested directory takes a descriptor of its own, so the round with none left holds
    // plain files only.
    if (!exhausted) {
      dir.make_directory(inside + "/4934.gdb/a");  // a driver's own directory
      expected.insert("4934.gdb");
    }
    const std::optional<std::vector<std::string>> names = directory_entries(handle);
    ASSERT_TRUE(names);
    // Compared as sets, since a directory is listed in no particular order.
    EXPECT_EQ(std::set<std::string>(names->begin(), names->end()), expected);

    // With every descriptor taken (under a low limit, given back after), it goes all the same.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    std::vector<int> taken;
    if (exhausted) {
      rlimit low = before;
      // Only the soft limit drops; with the hard limit untouched, an unprivileged process may
      // raise it again.
      low.rlim_cur = 64;
      ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
      for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) taken.push_back(fd);
    }
    // Closes `handle` too, so the test must not close it again.
    remove_directory_quietly(handle, path);
    for (const int fd : taken) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &before);
    EXPECT_FALSE(dir.exists(inside));
  }
}

TEST(HostFiles, ANewFileTakesTheModeOfTheRegularFileItReplaces) {
  ScopedTempDir dir;
  // lstat reads the name itself, not a link's target, and the mask 07777 keeps the set-user bit
  // visible: 04751 carried over whole would fail against 0751.
  const auto mode_of = [&](const std::string& name) {
    struct stat st;
    EXPECT_EQ(::lstat(dir.host(name).c_str(), &st), 0);
    return st.st_mode & 07777;
  };
  dir.write_file("old", "old");
  dir.write_file("new", "new");
  dir.make_symlink("link", dir.host("old"));
  ::chmod(dir.host("new").c_str(), 0600);
  ::chmod(dir.host("old").c_str(), 04751);  // the set-user bit is not carried over
  keep_owner_and_mode(dir.host("new"), dir.host("old"));
  EXPECT_EQ(mode_of("new"), 0751u);

  // A link or nothing at the name gives nothing to keep.
  ::chmod(dir.host("new").c_str(), 0600);
  // Were the link followed, "new" would take 0751 from "old" instead of staying at 0600.
  for (const std::string existing : {"link", "none"}) {
    keep_owner_and_mode(dir.host("new"), dir.host(existing));
    EXPECT_EQ(mode_of("new"), 0600u) << existing;
  }

  // Read-only is enough: changing a mode through a descriptor depends on who owns the file, not on
  // how it was opened.
  const int handle = ::open(dir.host("new").c_str(), O_RDONLY);
  ::chmod(dir.host("old").c_str(), 0640);
  keep_owner_and_mode(handle, dir.host("old"));
  ::close(handle);
  EXPECT_EQ(mode_of("new"), 0640u);
}

}  // namespace
}  // namespace plenta::platform::host_files
