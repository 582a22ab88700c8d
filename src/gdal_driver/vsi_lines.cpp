// The blocks of a file opened through GDAL's virtual file layer.
#include "gdal_driver/vsi_lines.h"

#include <cpl_conv.h>

#include <atomic>
#include <functional>
#include <new>
#include <string>
#include <utility>

#include "conventions/errors/raised_error.h"

namespace plenta::gdal_driver {

namespace {

// Fills `buffer` with up to `size` bytes, reading on where a read gives fewer bytes than
// asked: the number of bytes read, fewer than `size` only at the end. 57 for a read that
// gives nothing before the end.
std::size_t read_full(VSILFILE* file, char* buffer, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const std::size_t asked = size - got;
    const std::size_t read = VSIFReadL(buffer + got, 1, asked, file);
    got += read;
    if (read < asked) {
      if (VSIFEofL(file) != 0) break;
      if (read == 0) raise_error(kDeviceIoError);
    }
  }
  return got;
}

}  // namespace

namespace vsi_lines {

VsiBlocks::VsiBlocks(VSILFILE* file, FilePrint print)
    : file_(file), buffer_(new char[kBlockSize]), print_(std::move(print)) {}

std::string_view VsiBlocks::next_block() {
  const std::string_view block(buffer_.get(), read_full(file_, buffer_.get(), kBlockSize));
  if (block.empty()) {
    if (next_ < print_.blocks.size()) throw FileChanged();  // shorter than it was
    print_.ended = true;
    return block;
  }
  const BlockPrint seen{block.size(), std::hash<std::string_view>{}(block)};
  if (next_ < print_.blocks.size()) {
    if (print_.blocks[next_] != seen) throw FileChanged();
  } else if (print_.ended) {
    throw FileChanged();  // longer than it was
  } else {
    print_.blocks.push_back(seen);
  }
  ++next_;
  return block;
}

void VsiBlocks::restart() {
  if (VSIFSeekL(file_, 0, SEEK_SET) != 0) throw FileNotRewound();
  next_ = 0;
}

}  // namespace vsi_lines

bool is_stream_path(std::string_view path) {
  if (path.starts_with("/vsistdin/") || path == "/vsistdin") return true;
  // "/vsicurl_streaming/...", "/vsis3_streaming/...": the first component's name.
  if (!path.starts_with("/vsi")) return false;
  const std::size_t end = path.find('/', 1);
  const std::string_view first = path.substr(0, end);
  return first.ends_with("_streaming");
}

VSILFILE* copied_into_memory(VSILFILE* file) {
  if (VSIFSeekL(file, 0, SEEK_SET) != 0) throw vsi_lines::FileNotRewound();
  struct Bytes {
    GByte* data = nullptr;
    ~Bytes() { VSIFree(data); }
  } bytes;
  std::size_t capacity = 0;
  std::size_t size = 0;
  for (;;) {
    if (size == capacity) {
      capacity = capacity == 0 ? vsi_lines::kBlockSize : capacity * 2;
      void* grown = VSIRealloc(bytes.data, capacity);
      if (grown == nullptr) throw std::bad_alloc();
      bytes.data = static_cast<GByte*>(grown);
    }
    const std::size_t read = read_full(file, reinterpret_cast<char*>(bytes.data) + size, capacity - size);
    size += read;
    if (size < capacity) break;
  }
  // A name of its own for each copy, gone again as soon as the copy is open.
  static std::atomic<unsigned long long> copies{0};
  const std::string name = "/vsimem/plenta_mby_stream_" + std::to_string(++copies);
  VSILFILE* copy = VSIFileFromMemBuffer(name.c_str(), bytes.data, static_cast<vsi_l_offset>(size), TRUE);
  if (copy == nullptr) throw std::bad_alloc();
  bytes.data = nullptr;  // the memory file owns them now
  VSIUnlink(name.c_str());
  return copy;
}

}  // namespace plenta::gdal_driver
