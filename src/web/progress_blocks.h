// ProgressBlocks: a map boundary file held in memory, given to the line reader a mebibyte
// at a time, each block telling the page how far the pass has come.
//
//   ProgressBlocks::Report report = [](int pass, std::uint64_t done, std::uint64_t total) {};
//   LineReader<ProgressBlocks> source(bytes, report);  // pass 1 (the extent), then 2 after rewind
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace plenta::web {

class ProgressBlocks {
 public:
  using Report = std::function<void(int pass, std::uint64_t done, std::uint64_t total)>;
  static constexpr std::size_t kBlock = std::size_t{1} << 20;

  ProgressBlocks(std::string_view bytes, Report report) : bytes_(bytes), report_(std::move(report)) {}

  std::string_view next_block() {
    if (report_) report_(pass_, offset_, bytes_.size());
    if (offset_ >= bytes_.size()) return {};
    const std::size_t size = std::min(kBlock, bytes_.size() - offset_);
    const std::string_view block = bytes_.substr(offset_, size);
    offset_ += size;
    return block;
  }

  void restart() {
    offset_ = 0;
    ++pass_;
  }

 private:
  std::string_view bytes_;
  Report report_;
  std::size_t offset_ = 0;
  int pass_ = 1;
};

}  // namespace plenta::web
