#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "platform/encoding.h"
#include "testing/test_fixtures.h"

namespace plenta::platform {
namespace {

TEST(FailureOfErrno, MapsEachErrnoOntoItsCondition) {
  struct Case {
    int error_number;
    PathPart part;
    Failure failure;
  };
  const Case cases[] = {
      {ENOENT, PathPart::kFile, Failure::kFileNotFound},
      {ENOENT, PathPart::kDirectory, Failure::kPathNotFound},
      {ENOTDIR, PathPart::kFile, Failure::kPathNotFound},
      {ENOTDIR, PathPart::kDirectory, Failure::kPathNotFound},
      {EACCES, PathPart::kFile, Failure::kAccessDenied},
      {EPERM, PathPart::kFile, Failure::kAccessDenied},
      {EROFS, PathPart::kFile, Failure::kWriteProtected},
      {ENOSPC, PathPart::kFile, Failure::kDiskFull},
      {EDQUOT, PathPart::kFile, Failure::kDiskFull},
      {EFBIG, PathPart::kFile, Failure::kDiskFull},
      {EMFILE, PathPart::kFile, Failure::kNoFreeHandle},
      {ENFILE, PathPart::kFile, Failure::kNoFreeHandle},
      {EIO, PathPart::kFile, Failure::kHardwareFault},
      {ENAMETOOLONG, PathPart::kFile, Failure::kBadName},
      {EISDIR, PathPart::kFile, Failure::kOther},
      {EINVAL, PathPart::kFile, Failure::kOther},
      {EBUSY, PathPart::kFile, Failure::kOther},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error_number);
    EXPECT_EQ(failure_of_errno(c.error_number, c.part), c.failure);
  }
}

// Drive C: is a fixture directory; its current directory is work/ below it.
class LinuxFileSystemTest : public ::testing::Test {
 protected:
  LinuxFileSystemTest() : work_(dir_.make_directory("work")), files_(dir_.path(), work_) {}

  std::string resolved(const std::string& full_name) {
    const LinuxFileSystem::Resolved r = files_.resolve(full_name);
    return r.failure == Failure::kNone ? r.path : "failure";
  }

  // The handle an open or a creation gave, which must have succeeded.
  static Handle handle_of(Outcome outcome) {
    EXPECT_TRUE(outcome.ok());
    return static_cast<Handle>(outcome.value);
  }

  // The next `size` bytes read through `handle` (fewer at the end), the read succeeding.
  std::string next(Handle handle, std::size_t size) {
    std::string got(size, '\0');
    const Outcome read = files_.read(handle, got.data(), size);
    EXPECT_TRUE(read.ok());
    got.resize(static_cast<std::size_t>(read.value));
    return got;
  }

  ScopedTempDir dir_;
  std::string work_;
  LinuxFileSystem files_;
};

TEST_F(LinuxFileSystemTest, CurrentDirectoryIsUpperCasedWithBackslashes) {
  EXPECT_EQ(files_.current_drive(), 'C');
  EXPECT_EQ(files_.current_directory('C'), "WORK");
  EXPECT_EQ(files_.current_directory('A'), std::nullopt);
  EXPECT_EQ(files_.current_directory('D'), std::nullopt);

  const std::string maps = dir_.make_directory("home/Ann/maps");
  EXPECT_EQ(LinuxFileSystem(dir_.path(), maps).current_directory('C'), "HOME\\ANN\\MAPS");
  EXPECT_EQ(LinuxFileSystem(dir_.path(), dir_.path()).current_directory('C'), "");
  EXPECT_EQ(LinuxFileSystem(work_, dir_.path()).current_directory('C'), std::nullopt);  // outside the drive

  const std::string kanji = dir_.make_directory("地図");
  EXPECT_EQ(LinuxFileSystem(dir_.path(), kanji).current_directory('C'), "\x92\x6E\x90\x7D");
}

TEST_F(LinuxFileSystemTest, ComponentsMatchWithoutRegardToCase) {
  dir_.make_directory("work/Maps");
  dir_.write_file("work/Maps/4934.mby", "m");
  dir_.write_file("work/地図.Dxf", "k");
  EXPECT_EQ(resolved("C:\\WORK\\MAPS\\4934.MBY"), work_ + "/Maps/4934.mby");
  EXPECT_EQ(resolved("C:/WORK/MAPS/4934.MBY"), work_ + "/Maps/4934.mby");
  EXPECT_EQ(resolved("C:\\WORK\\\x92\x6E\x90\x7D.DXF"), work_ + "/地図.Dxf");
  // The second byte of ヂ (0x83 0x61) is no letter: it does not match ア (0x83 0x41).
  dir_.write_file("work/ア.txt", "a");
  EXPECT_EQ(resolved("C:\\WORK\\\x83\x61.TXT"), "failure");
  EXPECT_EQ(resolved("C:\\WORK\\\x83\x41.TXT"), work_ + "/ア.txt");
}

TEST_F(LinuxFileSystemTest, ByteIdenticalEntryWinsElseFirstInByteOrder) {
  dir_.write_file("work/a.txt", "1");
  dir_.write_file("work/A.txt", "2");
  EXPECT_EQ(resolved("C:\\WORK\\A.TXT"), work_ + "/A.txt");  // "A.txt" < "a.txt"
  dir_.write_file("work/A.TXT", "3");
  EXPECT_EQ(resolved("C:\\WORK\\A.TXT"), work_ + "/A.TXT");
}

TEST_F(LinuxFileSystemTest, NamesInsideTheCurrentDirectoryStayInIt) {
  // A sibling spelled the way the current directory is reported must not capture it.
  dir_.make_directory("WORK");
  dir_.write_file("work/x.txt", "here");
  EXPECT_EQ(resolved("C:\\WORK\\X.TXT"), work_ + "/x.txt");
}

TEST_F(LinuxFileSystemTest, MissingFileOrPath) {
  dir_.write_file("work/plain", "");
  struct Case {
    std::string full_name;
    Failure failure;
  };
  const Case cases[] = {
      {"C:\\WORK\\NONE.TXT", Failure::kFileNotFound},
      {"C:\\WORK\\", Failure::kFileNotFound},
      {"C:\\NONE\\X.TXT", Failure::kPathNotFound},
      {"C:\\WORK\\PLAIN\\X.TXT", Failure::kPathNotFound},
      {"C:\\\\X.TXT", Failure::kPathNotFound},
      {"B:\\WORK\\PLAIN", Failure::kPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.full_name);
    EXPECT_EQ(files_.resolve(c.full_name).failure, c.failure);
    EXPECT_EQ(files_.open(c.full_name, Access::kRead).failure, c.failure);
  }
}

TEST_F(LinuxFileSystemTest, CreateSpellsNewNamesAsTheFullNameDoes) {
  Outcome made = files_.create("C:\\WORK\\NEW.DXF");
  ASSERT_TRUE(made.ok());
  EXPECT_TRUE(files_.write(static_cast<Handle>(made.value), "abc", 3).ok());
  EXPECT_EQ(files_.close(static_cast<Handle>(made.value)), Failure::kNone);
  EXPECT_EQ(dir_.read_file("work/NEW.DXF"), "abc");

  made = files_.create("C:\\WORK\\\x92\x6E\x90\x7D.DXF");
  ASSERT_TRUE(made.ok());
  files_.close(static_cast<Handle>(made.value));
  EXPECT_TRUE(dir_.exists("work/地図.DXF"));

  // An existing file of another case is emptied, not joined by a second one.
  dir_.write_file("work/old.dxf", "old bytes");
  made = files_.create("C:\\WORK\\OLD.DXF");
  ASSERT_TRUE(made.ok());
  files_.close(static_cast<Handle>(made.value));
  EXPECT_EQ(dir_.read_file("work/old.dxf"), "");
  EXPECT_FALSE(dir_.exists("work/OLD.DXF"));

  EXPECT_EQ(files_.create("C:\\NONE\\X.DXF").failure, Failure::kPathNotFound);
  dir_.make_directory("work/sub");
  EXPECT_EQ(files_.create("C:\\WORK\\SUB").failure, Failure::kAccessDenied);
}

TEST_F(LinuxFileSystemTest, DirectoryIsNoFileToOpenOrRemove) {
  dir_.make_directory("work/sub");
  EXPECT_EQ(files_.open("C:\\WORK\\SUB", Access::kRead).failure, Failure::kAccessDenied);
  EXPECT_EQ(files_.remove("C:\\WORK\\SUB"), Failure::kAccessDenied);
  dir_.write_file("work/gone.txt", "");
  EXPECT_EQ(files_.remove("C:\\WORK\\GONE.TXT"), Failure::kNone);
  EXPECT_FALSE(dir_.exists("work/gone.txt"));
  EXPECT_EQ(files_.remove("C:\\WORK\\GONE.TXT"), Failure::kFileNotFound);
}

TEST_F(LinuxFileSystemTest, SearchListsShortNamesUpperCasedInByteOrder) {
  dir_.write_file("work/readme", "");
  dir_.write_file("work/DxfHead.txt", "");
  dir_.write_file("work/4934.mby", "");
  dir_.make_directory("work/maps");
  dir_.write_file("work/.hidden", "");
  dir_.write_file("work/longfilename.txt", "");
  dir_.write_file("work/x.text", "");
  dir_.write_file("work/\xF0\x9F\x98\x80.txt", "");  // an emoji: no Shift_JIS form
  dir_.write_file("work/地図.dxf", "");
  const std::vector<DirectoryEntry> all = files_.find_entries("C:\\WORK\\*.*");
  const std::vector<DirectoryEntry> expected = {
      {".", true},           {"..", true},           {"4934.MBY", false},
      {"DXFHEAD.TXT", false}, {"MAPS", true},          {"README", false},
      {"\x92\x6E\x90\x7D.DXF", false},
  };
  EXPECT_EQ(all, expected);
  EXPECT_EQ(files_.find_entries("C:\\WORK\\*.MBY"), (std::vector<DirectoryEntry>{{"4934.MBY", false}}));
  EXPECT_TRUE(files_.find_entries("C:\\WORK\\*.XYZ").empty());
  EXPECT_TRUE(files_.find_entries("C:\\NONE\\*.*").empty());
  // The root has no "." and "..".
  const std::vector<DirectoryEntry> root = files_.find_entries("C:\\*.*");
  EXPECT_EQ(root, (std::vector<DirectoryEntry>{{"WORK", true}}));
  EXPECT_GT(files_.free_space("C:\\WORK\\*.*"), 0u);
}

// Nothing that is no disk file is waited on or emptied: a FIFO, a socket and (for a
// regular-file-only open) a character device are refused at once, and no call that
// fails leaves a descriptor open. (A creation replaces a link to a device by a file of
// its own: LinuxCreate below.)
TEST_F(LinuxFileSystemTest, OpensNeverWaitAndTakeOnlyFilesAndDevices) {
  const HangGuard guard(30);  // a FIFO opened the old way would wait for a writer forever
  dir_.make_fifo("work/fifo.mby");
  dir_.make_socket("work/sock.mby");
  dir_.make_symlink("work/zero.mby", "/dev/zero");
  dir_.make_directory("work/sub");
  using Call = std::function<Outcome(LinuxFileSystem&, const std::string&)>;
  const Call read = [](LinuxFileSystem& f, const std::string& n) { return f.open(n, Access::kRead); };
  const Call write = [](LinuxFileSystem& f, const std::string& n) { return f.open(n, Access::kWrite); };
  const Call both = [](LinuxFileSystem& f, const std::string& n) { return f.open(n, Access::kReadWrite); };
  const Call disk_file = [](LinuxFileSystem& f, const std::string& n) { return f.open_disk_file(n, Access::kRead); };
  const Call create = [](LinuxFileSystem& f, const std::string& n) { return f.create(n); };
  struct Case {
    const char* name;
    const char* call;
    Call make;
    Failure failure;
  };
  const Case cases[] = {
      {"FIFO.MBY", "open read", read, Failure::kNotADiskFile},
      {"FIFO.MBY", "open write", write, Failure::kNotADiskFile},
      {"FIFO.MBY", "open read-write", both, Failure::kNotADiskFile},
      {"FIFO.MBY", "disk file", disk_file, Failure::kNotADiskFile},
      {"FIFO.MBY", "create", create, Failure::kNotADiskFile},
      {"SOCK.MBY", "open read", read, Failure::kNotADiskFile},
      {"SOCK.MBY", "open read-write", both, Failure::kNotADiskFile},
      {"SOCK.MBY", "disk file", disk_file, Failure::kNotADiskFile},
      {"SOCK.MBY", "create", create, Failure::kNotADiskFile},
      {"ZERO.MBY", "disk file", disk_file, Failure::kNotADiskFile},
      {"SUB", "open read-write", both, Failure::kAccessDenied},
      {"SUB", "disk file", disk_file, Failure::kAccessDenied},
      {"NONE.MBY", "disk file", disk_file, Failure::kFileNotFound},
  };
  const int before = open_descriptors();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.call);
    const Outcome outcome = c.make(files_, std::string("C:\\WORK\\") + c.name);
    EXPECT_EQ(outcome.failure, c.failure);
    EXPECT_EQ(open_descriptors(), before);
  }
  EXPECT_TRUE(dir_.is_fifo("work/fifo.mby"));  // neither replaced nor emptied
}

// A file that is taken waits again in its reads and writes like any descriptor, and the
// file layer's character device is still one.
TEST_F(LinuxFileSystemTest, TakenFilesAreOpenedForWaitingTransfers) {
  dir_.write_file("work/data.mby", "data");
  dir_.make_symlink("work/zero.mby", "/dev/zero");
  struct Case {
    Outcome outcome;
    bool device;
  };
  const Case cases[] = {
      {files_.open("C:\\WORK\\DATA.MBY", Access::kRead), false},
      {files_.open_disk_file("C:\\WORK\\DATA.MBY", Access::kRead), false},
      {files_.create("C:\\WORK\\NEW.DXF"), false},
      {files_.open("C:\\WORK\\ZERO.MBY", Access::kReadWrite), true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.outcome.ok());
    const auto handle = static_cast<Handle>(c.outcome.value);
    EXPECT_EQ(::fcntl(handle, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(files_.is_character_device(handle), c.device);
    EXPECT_EQ(files_.close(handle), Failure::kNone);
  }
}

// Reads served from the read-ahead see the file as it is: after a seek, after a write
// through the same handle or another, after the file is emptied by a creation.
TEST_F(LinuxFileSystemTest, ReadAheadKeepsUpWithTheFile) {
  std::string bytes(150'000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
  dir_.write_file("work/data.mby", bytes);
  const Handle reader = handle_of(files_.open("C:\\WORK\\DATA.MBY", Access::kReadWrite));
  EXPECT_EQ(next(reader, 512), bytes.substr(0, 512));
  // The reader's own write lands at its place, not where the read-ahead left the file.
  ASSERT_TRUE(files_.write(reader, "XYZ", 3).ok());
  EXPECT_EQ(next(reader, 509), bytes.substr(515, 509));
  // Another handle's write is read where it was made.
  const Handle writer = handle_of(files_.open("C:\\WORK\\DATA.MBY", Access::kWrite));
  ASSERT_TRUE(files_.seek(writer, 0, Origin::kEnd).ok());
  ASSERT_TRUE(files_.write(writer, "TAIL", 4).ok());
  ASSERT_TRUE(files_.seek(writer, 0, Origin::kStart).ok());
  ASSERT_TRUE(files_.write(writer, std::string(2000, 'W').data(), 2000).ok());
  EXPECT_EQ(next(reader, 1000), std::string(976, 'W') + bytes.substr(2000, 24));
  // A seek starts over; every byte to the end, the appended ones too.
  ASSERT_TRUE(files_.seek(reader, 0, Origin::kStart).ok());
  std::string all;
  for (std::string block = next(reader, 512); !block.empty(); block = next(reader, 512)) all += block;
  EXPECT_EQ(all.size(), bytes.size() + 4);
  EXPECT_EQ(all.substr(0, 512), std::string(512, 'W'));
  EXPECT_EQ(all.substr(all.size() - 8), bytes.substr(bytes.size() - 4) + "TAIL");
  // Emptied by a creation: the reader finds the end.
  ASSERT_TRUE(files_.seek(reader, 0, Origin::kStart).ok());
  EXPECT_EQ(next(reader, 512).size(), 512u);
  const Handle created = handle_of(files_.create("C:\\WORK\\DATA.MBY"));
  EXPECT_EQ(next(reader, 512), "");
  for (const Handle handle : {reader, writer, created}) EXPECT_EQ(files_.close(handle), Failure::kNone);
}

// A handle that has written while alone on its file still drops every read-ahead of that
// file at each write: of a reader opened after its first writes, and of a reader that
// came with a descriptor number freed by a close.
TEST_F(LinuxFileSystemTest, WriterAloneOnItsFileStillDropsLaterReaders) {
  dir_.write_file("work/draw.dxf", std::string(100'000, 'a'));
  dir_.write_file("work/other.txt", std::string(1000, 'o'));
  const Handle writer = handle_of(files_.open("C:\\WORK\\DRAW.DXF", Access::kReadWrite));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(files_.write(writer, "WW", 2).ok());
  const Handle reader = handle_of(files_.open("C:\\WORK\\DRAW.DXF", Access::kRead));
  EXPECT_EQ(next(reader, 8), "WWWWWWaa");  // the read-ahead now holds the file's start
  ASSERT_TRUE(files_.write(writer, "XYZW", 4).ok());  // at 6, the reader at 8
  EXPECT_EQ(next(reader, 4), "ZWaa");
  // The reader's number freed and taken by another file's reader, then by this file's.
  EXPECT_EQ(files_.close(reader), Failure::kNone);
  const Handle elsewhere = handle_of(files_.open("C:\\WORK\\OTHER.TXT", Access::kRead));
  EXPECT_EQ(next(elsewhere, 4), "oooo");
  ASSERT_TRUE(files_.write(writer, "ZZ", 2).ok());
  EXPECT_EQ(files_.close(elsewhere), Failure::kNone);
  const Handle again = handle_of(files_.open("C:\\WORK\\DRAW.DXF", Access::kRead));
  EXPECT_EQ(next(again, 12), "WWWWWWXYZWZZ");
  ASSERT_TRUE(files_.write(writer, "QQ", 2).ok());
  EXPECT_EQ(next(again, 4), "QQaa");
  for (const Handle handle : {writer, again}) EXPECT_EQ(files_.close(handle), Failure::kNone);
}

// The kernel's copy: every byte in chunks, the end as 0; past the file-size limit a
// full disk, on the writing side, with what fitted copied.
TEST_F(LinuxFileSystemTest, CopyBytesCopiesAndShowsAFullDisk) {
  std::string bytes(100'000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 256);
  dir_.write_file("work/in.mby", bytes);
  auto copy = [&](std::size_t chunk) {
    const Outcome from = files_.open_disk_file("C:\\WORK\\IN.MBY", Access::kRead);
    const Outcome to = files_.create("C:\\WORK\\OUT.MBY");
    EXPECT_TRUE(from.ok() && to.ok());
    CopyOutcome last;
    std::int64_t total = 0;
    while ((last = files_.copy_bytes(static_cast<Handle>(from.value), static_cast<Handle>(to.value), chunk)).ok() &&
           last.copied > 0) {
      total += last.copied;
    }
    files_.close(static_cast<Handle>(from.value));
    files_.close(static_cast<Handle>(to.value));
    return std::make_pair(last, total);
  };
  const auto [end, total] = copy(32768);
  EXPECT_TRUE(end.ok());
  EXPECT_EQ(total, 100'000);
  EXPECT_EQ(dir_.read_file("work/OUT.MBY"), bytes);
  auto copy_past_the_limit = [&] {
    limit_file_size(40'000);
    const std::pair<CopyOutcome, std::int64_t> result = copy(32768);
    std::exit(result.first.failure == Failure::kDiskFull && result.first.in_writing && result.second == 40'000 ? 0
                                                                                                              : 1);
  };
  EXPECT_EXIT(copy_past_the_limit(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(dir_.read_file("work/OUT.MBY")->size(), 40'000u);
}

TEST(LinuxCharacterDevice, PathToACharacterDeviceIsOne) {
  LinuxFileSystem files;
  const Outcome null = files.open("C:\\DEV\\NULL", Access::kReadWrite);
  ASSERT_TRUE(null.ok());
  EXPECT_TRUE(files.is_character_device(static_cast<Handle>(null.value)));
  files.close(static_cast<Handle>(null.value));
}

}  // namespace
}  // namespace plenta::platform

namespace plenta::platform {
namespace {

TEST(LinuxEntryStatus, KindSizeIdentityAndLinksWithoutOpening) {
  ScopedTempDir dir;
  LinuxFileSystem files(dir.path(), dir.make_directory("work"));
  dir.write_file("work/DxfHead.txt", "12345");
  dir.write_file("work/EMPTY", "");
  dir.make_directory("work/SUB");
  dir.make_fifo("work/FIFO");  // an open for reading would wait for a writer
  dir.make_symlink("work/LINK", "DxfHead.txt");
  dir.make_symlink("work/DANGLING", "NOWHERE");
  dir.make_symlink("work/TOFIFO", "FIFO");
  struct Case {
    const char* full_name;
    Failure failure;
    EntryKind kind;
    std::uint64_t size;
    bool link;
  };
  const Case cases[] = {
      {"C:\\WORK\\DXFHEAD.TXT", Failure::kNone, EntryKind::kFile, 5, false},
      {"C:\\WORK\\EMPTY", Failure::kNone, EntryKind::kFile, 0, false},
      {"C:\\WORK\\SUB", Failure::kNone, EntryKind::kDirectory, 0, false},
      {"C:\\WORK\\FIFO", Failure::kNone, EntryKind::kOther, 0, false},
      {"C:\\WORK\\LINK", Failure::kNone, EntryKind::kFile, 5, true},
      {"C:\\WORK\\TOFIFO", Failure::kNone, EntryKind::kOther, 0, true},
      {"C:\\WORK\\DANGLING", Failure::kFileNotFound, EntryKind::kOther, 0, true},
      {"C:\\WORK\\NONE", Failure::kFileNotFound, EntryKind::kFile, 0, false},
      {"C:\\NODIR\\NONE", Failure::kPathNotFound, EntryKind::kFile, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.full_name);
    const EntryStatus status = files.entry_status(c.full_name);
    EXPECT_EQ(status.failure, c.failure);
    EXPECT_EQ(status.symbolic_link, c.link);
    if (status.ok()) {
      EXPECT_EQ(status.kind, c.kind);
      EXPECT_EQ(status.size, c.size);
    }
  }
  // A link and its target are one file; two files are two.
  EXPECT_EQ(files.entry_status("C:\\WORK\\LINK").identity, files.entry_status("C:\\WORK\\DXFHEAD.TXT").identity);
  EXPECT_NE(files.entry_status("C:\\WORK\\EMPTY").identity, files.entry_status("C:\\WORK\\DXFHEAD.TXT").identity);
}

// create never writes through a symbolic link: the link is replaced by a new file, and
// the file it led to (or the device, or nothing) is left as it was. A copy made new
// gets no permission its model lacks; an existing file keeps its own.
TEST(LinuxCreate, ReplacesALinkAndKeepsToTheModelsPermissions) {
  ScopedTempDir dir;
  LinuxFileSystem files(dir.path(), dir.make_directory("work"));
  dir.make_directory("other");
  dir.write_file("other/notes.txt", "keep me");
  const std::string targets[] = {"../other/notes.txt", "../other/none.txt", "/dev/null"};
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    std::filesystem::remove(dir.host("work/OUT.DXF"));
    dir.make_symlink("work/OUT.DXF", target);
    const Outcome created = files.create("C:\\WORK\\OUT.DXF");
    ASSERT_TRUE(created.ok());
    EXPECT_TRUE(files.write(static_cast<Handle>(created.value), "new", 3).ok());
    files.close(static_cast<Handle>(created.value));
    EXPECT_FALSE(std::filesystem::is_symlink(dir.host("work/OUT.DXF")));
    EXPECT_EQ(dir.read_file("work/OUT.DXF"), "new");
  }
  EXPECT_EQ(dir.read_file("other/notes.txt"), "keep me");
  EXPECT_FALSE(dir.exists("other/none.txt"));

  dir.write_file("work/PRIVATE", "data");
  ::chmod(dir.host("work/PRIVATE").c_str(), 0600);
  dir.write_file("work/OLD", "old");
  ::chmod(dir.host("work/OLD").c_str(), 0664);
  const Outcome model = files.open("C:\\WORK\\PRIVATE", Access::kRead);
  ASSERT_TRUE(model.ok());
  for (const char* name : {"NEW", "OLD"}) {
    const Outcome made = files.create_like(std::string("C:\\WORK\\") + name, static_cast<Handle>(model.value));
    ASSERT_TRUE(made.ok());
    files.close(static_cast<Handle>(made.value));
  }
  files.close(static_cast<Handle>(model.value));
  struct stat st;
  ASSERT_EQ(::stat(dir.host("work/NEW").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);  // nothing for the group or others, whatever the umask
  ASSERT_EQ(::stat(dir.host("work/OLD").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0664u);
}

// hold_file: the file the name alone leads to, held against a second holder (another
// program's descriptor: flock locks of two open files exclude each other even in one
// process), never emptied; links and files of several names replaced by a new file,
// a missing one made; FIFOs, directories and missing directories held by nobody.
TEST(LinuxHoldFile, HoldsTheNamesOwnFileAgainstAnotherHolder) {
  ScopedTempDir dir;
  LinuxFileSystem files(dir.path(), dir.make_directory("work"));
  dir.write_file("work/OLD.DXF", "an earlier drawing");
  FileHold first = files.hold_file("C:\\WORK\\OLD.DXF", 0666);
  ASSERT_EQ(first.result, HoldResult::kHeld);
  EXPECT_FALSE(first.created);
  EXPECT_EQ(dir.read_file("work/OLD.DXF"), "an earlier drawing");
  EXPECT_EQ(files.entry_status("C:\\WORK\\OLD.DXF").identity, first.identity);
  EXPECT_EQ(files.hold_file("C:\\WORK\\old.dxf", 0666).result, HoldResult::kBusy);
  dir.make_symlink("work/ALIAS.DXF", "OLD.DXF");
  ASSERT_EQ(::link(dir.host("work/OLD.DXF").c_str(), dir.host("work/HARD.DXF").c_str()), 0);
  files.release_hold(first.handle);

  dir.write_file("keep.txt", "keep me");
  dir.make_symlink("work/LINK.DXF", "../keep.txt");
  dir.make_symlink("work/DANGLING.DXF", "../none.txt");
  dir.make_symlink("work/DEVICE.DXF", "/dev/null");
  for (const char* name : {"ALIAS.DXF", "HARD.DXF", "LINK.DXF", "DANGLING.DXF", "DEVICE.DXF", "NEW.DXF"}) {
    SCOPED_TRACE(name);
    const FileHold hold = files.hold_file(std::string("C:\\WORK\\") + name, 0666);
    ASSERT_EQ(hold.result, HoldResult::kHeld);
    EXPECT_TRUE(hold.created);
    EXPECT_FALSE(std::filesystem::is_symlink(dir.host(std::string("work/") + name)));
    EXPECT_EQ(dir.read_file(std::string("work/") + name), "");
    EXPECT_EQ(files.entry_status(std::string("C:\\WORK\\") + name).identity, hold.identity);
    files.release_hold(hold.handle);
  }
  EXPECT_EQ(dir.read_file("work/OLD.DXF"), "an earlier drawing");
  EXPECT_EQ(dir.read_file("keep.txt"), "keep me");
  EXPECT_FALSE(dir.exists("none.txt"));

  dir.make_fifo("work/FIFO.DXF");
  dir.make_directory("work/DIR.DXF");
  for (const char* name : {"C:\\WORK\\FIFO.DXF", "C:\\WORK\\DIR.DXF", "C:\\WORK\\NODIR\\X.DXF"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(files.hold_file(name, 0666).result, HoldResult::kUnavailable);
  }
  EXPECT_TRUE(dir.is_fifo("work/FIFO.DXF"));
}

}  // namespace
}  // namespace plenta::platform
