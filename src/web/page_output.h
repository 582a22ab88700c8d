// PageOutput: the bytes of a conversion handed on in chunks of about a mebibyte as they
// are made, so that the page never holds a drawing whole in the converter's memory: the
// converter's line sink, and a plain byte sink for what surrounds its lines.
//
//   PageOutput output([](std::string_view chunk) { ... }, 1 << 20);
//   output.write_bytes(template_head);  converter.convert_records(source, output, ...);
//   output.finish();                    // the last, shorter chunk
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace plenta::web {

class PageOutput {
 public:
  using Emit = std::function<void(std::string_view chunk)>;
  PageOutput(Emit emit, std::size_t chunk_size) : emit_(std::move(emit)), chunk_size_(chunk_size) {
    buffer_.reserve(chunk_size + 4096);
  }

  void write_bytes(std::string_view bytes) {
    buffer_.append(bytes);
    written_ += bytes.size();
    if (buffer_.size() >= chunk_size_) flush();
  }
  void write_line(std::string_view line) {
    write_bytes(line);
    write_bytes("\r\n");
  }
  // Whole lines with their CR LF (the converter's entities in one piece).
  void write_lines(std::string_view lines) { write_bytes(lines); }

  std::uint64_t bytes_written() const { return written_; }

  // What is left, handed on.
  void finish() { flush(); }

 private:
  void flush() {
    if (buffer_.empty()) return;
    emit_(buffer_);
    buffer_.clear();
  }

  Emit emit_;
  std::size_t chunk_size_;
  std::string buffer_;
  std::uint64_t written_ = 0;
};

}  // namespace plenta::web
