// OutputPlacement: an output put in place whole, one file or a set of them (a shapefile's
// .shp, .shx, .dbf, ...) or a directory (a file geodatabase's .gdb), whatever writes it.
//
//   OutputPlacement placement("out/4934.shp", {".shx", ".dbf", ".prj", ".cpg", ".qix", ".qml"});
//   ...write every file of the output into placement.staging()...
//   placement.commit(check_cancelled);   // the new set in place, the old set gone
//
// Every file of the output is written into a staging directory of its own made in the
// output's directory ("out/.pc-1a2b3c4d5e6f", reachable by its owner alone), so that
// the rename into place never crosses a file system. commit then
//   1. syncs every staged file and directory to the disk,
//   2. holds the output's name for the time of the swap when the output is more than one
//      file (a second run on the same name waits, saying so once: the sets of two runs are
//      never mixed); no lock file is left, whatever happens,
//   3. swaps each staged file with the old file of its name in one step (an old file
//      lands in the staging directory), renames in the staged files that have none, and
//      moves the stale sidecars of the output's name that this run did not write (an
//      old .xsd beside a new GML, a .qix beside a new shapefile) aside with the old set,
//   4. removes the staging directory with the old set in it.
// A failure in step 3 swaps every step back: the old set is whole again, under its own
// names, and nothing of the new one is left. A replaced file keeps its owner, group and
// permission bits as far as the user may set them (host_files::keep_owner_and_mode).
//
// A name held by something this run cannot replace with its own kind of entry (a
// directory where a file goes, a file where a directory goes, another user's link in a
// shared directory) fails the commit before anything is moved, or in the swap, which is
// then undone. Failures are the file layer's conditions, thrown as PlacementFailure; the
// batch command raises the numbered code of each (output_code).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace plenta::platform {

// A step of putting an output in place failed: what the disk services said.
struct PlacementFailure {
  Failure failure;
};

class OutputPlacement {
 public:
  // The staging directory made beside `path`, the output as the user named it.
  // `sidecars`: the files that belong to the output's name besides the one named, each
  // as the final name with its extension replaced (".shx", ".xsd": "4934.shx") or, for
  // an entry not beginning with ".", followed by it; a file of such a name (its added
  // part without regard to the case of a-z) that this run does not write is removed by
  // commit. `announce_wait` is called once when another run
  // holds the output's name (the commit then waits for it). PlacementFailure when the
  // directory cannot be made: kPathNotFound for a directory that does not exist.
  OutputPlacement(const std::string& path, std::vector<std::string> sidecars,
                  std::function<void()> announce_wait);
  // Abandons: the staging directory and everything in it go, unless committed.
  ~OutputPlacement();
  OutputPlacement(const OutputPlacement&) = delete;
  OutputPlacement& operator=(const OutputPlacement&) = delete;

  // The staging directory, "out/.pc-1a2b3c4d5e6f".
  const std::string& staging() const { return staging_; }
  // The output's final name inside it, "out/.pc-1a2b3c4d5e6f/4934.shp".
  std::string staged_output() const { return staging_ + "/" + name_; }
  // The output as the user named it, "out/4934.shp".
  const std::string& path() const { return path_; }

  // Creates `name` in the staging directory for writing, exclusively: its handle, or
  // the failure (kNoFreeHandle when the process has no descriptor left).
  Outcome create_file(const std::string& name);

  // A whole file `name` of the output written into the staging directory (a style
  // sidecar): PlacementFailure with what the disk said (a full disk, ...).
  void write_file(const std::string& name, std::string_view bytes);

  // Puts the staged set in place, as above. `keep_going` is called before anything of
  // the old set is touched (and while the commit waits for another run): what it throws
  // (the run stopped by a signal) abandons the output, which is then not committed.
  void commit(const std::function<void()>& keep_going = [] {});

  // Everything staged goes now; the old output is as it was.
  void abandon();

 private:
  std::string path_;       // "out/4934.shp"
  std::string directory_;  // "out", "." for none
  std::string name_;       // "4934.shp"
  std::vector<std::string> sidecars_;
  std::function<void()> announce_wait_;
  std::string staging_;
  Handle staging_handle_ = -1;
};

}  // namespace plenta::platform
