// The blocks of a file opened through GDAL's virtual file layer.
#include "gdal_driver/vsi_lines.h"

#include "conventions/errors/raised_error.h"

namespace plenta::gdal_driver::vsi_lines {

VsiBlocks::VsiBlocks(VSILFILE* file) : file_(file), buffer_(new char[kBlockSize]) {}

std::string_view VsiBlocks::next_block() {
  const std::size_t got = VSIFReadL(buffer_.get(), 1, kBlockSize, file_);
  if (got < kBlockSize && VSIFEofL(file_) == 0) raise_error(kDeviceIoError);
  return {buffer_.get(), got};
}

void VsiBlocks::restart() {
  if (VSIFSeekL(file_, 0, SEEK_SET) != 0) raise_error(kBadRecordNumber);
}

}  // namespace plenta::gdal_driver::vsi_lines
