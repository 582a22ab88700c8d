// VsiLines: a map boundary file read through GDAL's virtual file layer (a disk file,
// /vsimem/, /vsizip/, ...) with the file layer's line rules, in large blocks.
#pragma once

#include <cpl_vsi.h>

#include <cstddef>
#include <memory>
#include <string_view>

#include "converter/line_reader.h"

namespace plenta::gdal_driver {

namespace vsi_lines {

inline constexpr std::size_t kBlockSize = 256 * 1024;

// The file's bytes in blocks of kBlockSize. A read that stops short of the end raises
// 57 (the device failed), as a disk read fault does; restart moves to the first byte (63
// when the file cannot be moved). The file stays open: the caller owns it.
class VsiBlocks {
 public:
  explicit VsiBlocks(VSILFILE* file);
  std::string_view next_block();
  void restart();

 private:
  VSILFILE* file_;
  std::unique_ptr<char[]> buffer_;
};

}  // namespace vsi_lines

using VsiLines = LineReader<vsi_lines::VsiBlocks>;

}  // namespace plenta::gdal_driver
