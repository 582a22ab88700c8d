/*
 * Runs placements against real temporary directories and judges them by the names and bytes left
 * behind. The usual path is to fill a directory with an old set, construct a placement, stage new
 * files through it and commit. Other cases end early, by destruction without a commit, by a
 * throwing callback or by a refused name, and expect the old set untouched. Since staging happens
 * inside the output's own directory, a listing also reveals staging leftovers once the placement
 * has committed or gone out of scope.
 */
#include "host/output_placement.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "testing/test_fixtures.h"

namespace plenta::platform {
namespace {

const std::vector<std::string> kShapefile = {".shx", ".dbf", ".prj", ".qix", ".qml"};

std::set<std::string> names_in(const std::string& directory) {
  std::set<std::string> names;
  // Hidden names are listed too, so a staging directory or a file made for the hold would break
  // the comparisons of whole sets.
  for (const auto& entry : std::filesystem::directory_iterator(directory)) names.insert(entry.path().filename());
  return names;
}

// The staged set "new <name>" for each of `names`.
void stage(OutputPlacement& placement, std::initializer_list<const char*> names) {
  // Each name can be staged once per placement: write_file creates its file exclusively and throws
  // PlacementFailure on a second one.
  for (const char* name : names) placement.write_file(name, std::string("new ") + name);
}

TEST(OutputPlacement, NewSetReplacesTheOldAndItsStaleSidecarsGo) {
  ScopedTempDir dir;
  for (const char* name : {"o.shp", "o.shx", "o.dbf", "o.QIX", "o.txt", "other.qix"}) {
    dir.write_file(name, std::string("old ") + name);
  }
  // Matches the ".qml" sidecar by name, but commit skips directories when it gathers stale
  // sidecars.
  dir.make_directory("o.qml");
  {
    OutputPlacement placement(dir.host("o.shp"), kShapefile, [] { FAIL() << "nobody holds the name"; });
    stage(placement, {"o.shp", "o.shx", "o.dbf", "o.prj"});
    placement.commit();
  }
  // o.QIX was the old set's (an extension without regard to case); o.txt and other.qix
  // belong to no output of this name, nor a directory o.qml.
  EXPECT_EQ(names_in(dir.path()),
            (std::set<std::string>{"o.shp", "o.shx", "o.dbf", "o.prj", "o.qml", "o.txt", "other.qix"}));
  EXPECT_EQ(dir.read_file("o.shx"), "new o.shx");
  EXPECT_EQ(dir.read_file("o.txt"), "old o.txt");
}

TEST(OutputPlacement, ADirectoryOutputIsReplacedByANewDirectory) {
  ScopedTempDir dir;
  dir.make_directory("o.gdb/old");
  dir.write_file("o.gdb/a0000001.gdbtable", "old");
  // The null callback makes the constructor install its own announcer. Even with no sidecars and
  // one staged name, commit takes the hold here, because the output is a directory.
  OutputPlacement placement(dir.host("o.gdb"), {}, nullptr);
  // Must come before the write below: write_file opens a path under the staging directory and
  // makes no parent directories.
  std::filesystem::create_directory(placement.staged_output());
  placement.write_file("o.gdb/a0000001.gdbtable", "new");
  placement.commit();
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"o.gdb"});
  EXPECT_EQ(names_in(dir.host("o.gdb")), std::set<std::string>{"a0000001.gdbtable"});
  EXPECT_EQ(dir.read_file("o.gdb/a0000001.gdbtable"), "new");
}

TEST(OutputPlacement, ANameOfTheWrongKindFailsBeforeAnythingMoves) {
  struct Case {
    const char* what;
    const char* held_by_directory;  // a name of the set that is a directory now
    Failure failure;
  };
  // Both expect kAccessDenied because the old entry is the directory; a file standing where a
  // directory goes would give kOther.
  const Case cases[] = {
      {"the output's name", "o.shp", Failure::kAccessDenied},
      {"a sidecar's name", "o.dbf", Failure::kAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    for (const char* name : {"o.shp", "o.shx", "o.dbf"}) {
      if (std::string(name) != c.held_by_directory) dir.write_file(name, std::string("old ") + name);
    }
    dir.make_directory(c.held_by_directory);
    const std::set<std::string> before = names_in(dir.path());
    try {
      // Declared inside the try block, so unwinding removes the staging directory before the names
      // are compared below.
      OutputPlacement placement(dir.host("o.shp"), kShapefile, nullptr);
      stage(placement, {"o.shp", "o.shx", "o.dbf"});
      placement.commit();
      ADD_FAILURE() << "committed";
    } catch (const PlacementFailure& failure) {
      EXPECT_EQ(failure.failure, c.failure);
    }
    EXPECT_EQ(names_in(dir.path()), before);  // nothing staged left, no file of the hold
    EXPECT_EQ(dir.read_file("o.shx"), "old o.shx");
  }
}

TEST(OutputPlacement, AbandonedOrStoppedBeforeTheSwapLeavesTheOldSet) {
  ScopedTempDir dir;
  dir.write_file("o.shp", "old o.shp");
  {
    OutputPlacement placement(dir.host("o.shp"), kShapefile, nullptr);
    stage(placement, {"o.shp", "o.shx"});
  }
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"o.shp"});
  struct Stopped {};
  try {
    OutputPlacement placement(dir.host("n.shp"), kShapefile, nullptr);
    stage(placement, {"n.shp", "n.shx"});
    // The name n.shp is free, so the hold first creates an empty file there. The callback then
    // throws, and unwinding removes that file, then the staging directory.
    placement.commit([] { throw Stopped{}; });
  } catch (const Stopped&) {
  }
  // Nor the empty file held for the name that had no output.
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"o.shp"});
  EXPECT_EQ(dir.read_file("o.shp"), "old o.shp");
}

TEST(OutputPlacement, AMissingDirectoryIsPathNotFound) {
  ScopedTempDir dir;
  try {
    // The constructor itself throws, as the staging directory is made in "none", which does not
    // exist.
    OutputPlacement placement(dir.host("none/o.shp"), kShapefile, nullptr);
    ADD_FAILURE() << "made";
  } catch (const PlacementFailure& failure) {
    EXPECT_EQ(failure.failure, Failure::kPathNotFound);
  }
}

TEST(OutputPlacement, AReplacedFileKeepsItsPermissions) {
  ScopedTempDir dir;
  dir.write_file("o.shp", "old");
  // Staged files are created with 0666 less the umask, 0644 under a umask of 022, so finding 0640
  // afterwards shows the old mode was carried over.
  ASSERT_EQ(::chmod(dir.host("o.shp").c_str(), 0640), 0);
  OutputPlacement placement(dir.host("o.shp"), kShapefile, nullptr);
  stage(placement, {"o.shp", "o.shx"});
  placement.commit();
  struct stat st;
  ASSERT_EQ(::stat(dir.host("o.shp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace plenta::platform
