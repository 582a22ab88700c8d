// The DXF output format: the drawing the dialogue writes, byte for byte.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "batch/output_format.h"
#include "platform/file_system.h"

namespace plenta::batch {

// The header template, open for the whole run (one file, whatever is done to its name
// meanwhile), its size and where the file layer starts appending to it: after the last
// byte, or at the first 0x1A among the last 128 bytes. It is never held in memory: each
// drawing copies its bytes in pieces, so a template of any size costs a piece of memory.
class HeaderTemplate {
 public:
  // The template opened, its size and write position found. Raises the code of opening
  // or reading it (53 when it does not exist, 62 when it is empty), throws
  // CommandFailure for one that is no regular file (a FIFO, /dev/zero) and OutOfHandles.
  static HeaderTemplate open(const std::string& path);

  ~HeaderTemplate();
  HeaderTemplate(HeaderTemplate&& other) noexcept;
  HeaderTemplate& operator=(HeaderTemplate&&) = delete;
  HeaderTemplate(const HeaderTemplate&) = delete;
  HeaderTemplate& operator=(const HeaderTemplate&) = delete;

  std::uint64_t size() const { return size_; }
  std::uint64_t write_position() const { return write_position_; }

  // Bytes [from, to) of the template onto `output`, from any thread at once. A read
  // failure raises 75 (57 for a hardware fault), a template that has become shorter 62.
  void copy(std::uint64_t from, std::uint64_t to, OutputLines& output) const;

 private:
  explicit HeaderTemplate(platform::Handle handle) : handle_(handle) {}

  platform::Handle handle_;
  std::uint64_t size_ = 0;
  std::uint64_t write_position_ = 0;
};

// The template the command uses: `given` (-t), else DXFHEAD.TXT in the current
// directory (found without regard to case, as the dialogue finds it), else the
// installed one (share/plenta/DXFHEAD.TXT of the tree the program is installed in).
std::string header_template_path(const std::optional<std::string>& given);


// The drawing after the template: the template up to its write position, the entities
// of the two passes and the trailer, then whatever of the template lies beyond the
// entities' last byte (appending replaces the bytes from the write position on as far
// as it reaches and never shortens the file).
class DxfFormat final : public OutputFormat {
 public:
  explicit DxfFormat(HeaderTemplate header);

  std::string output_extension(bool lower_case) const override;
  // The drawing staged beside `output_path` and put in place whole when complete
  // (host/output_placement.h), as every format's output is.
  void convert_to_file(InputLines& input, const std::string& input_path, const std::string& output_path) const override;
  // The drawing of `input` onto `output`: the template, the entities, the trailer, the
  // template's rest.
  void convert(InputLines& input, OutputLines& output) const;
  // The input, the staging directory of the drawing's placement and the drawing in it.
  unsigned descriptors_per_file() const override { return 3; }

 private:
  HeaderTemplate header_;
};

}  // namespace plenta::batch
