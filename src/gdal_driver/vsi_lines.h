// VsiLines: a map boundary file read through GDAL's virtual file layer (a disk file,
// /vsimem/, /vsizip/, /vsigzip/, /vsitar/, ...) with the file layer's line rules, in
// large blocks, each pass checked against the first.
#pragma once

#include <cpl_vsi.h>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "converter/line_reader.h"

namespace plenta::gdal_driver {

namespace vsi_lines {

inline constexpr std::size_t kBlockSize = 256 * 1024;

// What the first pass over a file read: each block's length and a hash of its bytes, and
// whether the end came after them. A file read again must give the same blocks.
struct BlockPrint {
  std::size_t size;
  std::size_t hash;
  bool operator==(const BlockPrint&) const = default;
};
struct FilePrint {
  std::vector<BlockPrint> blocks;
  bool ended = false;  // the end was met after the last block
};

// The file gave other bytes than at its first pass: it was truncated, overwritten or
// appended to since it was opened.
class FileChanged : public std::runtime_error {
 public:
  FileChanged() : std::runtime_error("the file has changed since it was opened (open it again)") {}
};

// The file cannot be read from its start again: a stream (/vsistdin/, /vsicurl_streaming/)
// whose bytes are gone.
class FileNotRewound : public std::runtime_error {
 public:
  FileNotRewound()
      : std::runtime_error("the file cannot be read again from its start (a stream that cannot seek back)") {}
};

// The file's bytes in blocks of kBlockSize, each as full as the file allows: GDAL's
// compressed files (/vsizip/, /vsigzip/) hand out fewer bytes than asked before their end,
// and say they are at the end only after a read that gives nothing. A read that gives
// nothing before the end raises 57 (the device failed), as a disk read fault does. The
// first pass through the file records its print; every later pass is checked against it
// block by block, before the block's bytes are handed out (FileChanged). restart moves to
// the first byte (FileNotRewound when the file cannot go back). The file stays open: the
// caller owns it.
class VsiBlocks {
 public:
  explicit VsiBlocks(VSILFILE* file, FilePrint print = {});
  std::string_view next_block();
  void restart();
  const FilePrint& print() const { return print_; }

 private:
  VSILFILE* file_;
  std::unique_ptr<char[]> buffer_;
  FilePrint print_;
  std::size_t next_ = 0;  // the index of the block next_block gives
};

}  // namespace vsi_lines

using VsiLines = LineReader<vsi_lines::VsiBlocks>;

// True for the virtual file systems that are streams: /vsistdin/ and /vsi*_streaming/,
// which keep only the first bytes they read and cannot go back further.
bool is_stream_path(std::string_view path);

// The whole of the stream `file`, from its first byte to its end, as a file of GDAL's
// memory file system, open at its first byte, its name already gone (the handle keeps the
// bytes; closing it frees them). 57 when the stream fails before its end, std::bad_alloc
// when memory runs out. `file` stays open: the caller owns it.
VSILFILE* copied_into_memory(VSILFILE* file);

}  // namespace plenta::gdal_driver
