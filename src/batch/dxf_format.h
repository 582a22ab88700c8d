// The DXF output format: the drawing the dialogue writes, byte for byte.
#pragma once

#include <memory>
#include <string>

#include "batch/output_format.h"

namespace plenta::batch {

// The header template's bytes and where the file layer starts appending to them: after
// the last byte, or at the first 0x1A among the last 128 bytes.
struct HeaderTemplate {
  std::string bytes;
  std::size_t write_position = 0;
};

// The write position open_append finds in `bytes`:
//   "...  0\r\n"            -> the size
//   "...  0\r\n\x1A"        -> the offset of the 0x1A, which the first entity byte replaces
//   0x1A 200 bytes from the end -> the size: the mark stays inside the drawing
std::size_t append_position(const std::string& bytes);

// The template the command uses: `given` (-t), else DXFHEAD.TXT in the current
// directory (found without regard to case, as the dialogue finds it), else the
// installed one (share/plenta/DXFHEAD.TXT of the tree the program is installed in).
std::string header_template_path(const std::optional<std::string>& given);

// The template's bytes and write position. Raises the code of opening or reading it
// (53 when it does not exist).
HeaderTemplate load_header_template(const std::string& path);

// The drawing after the template: the template up to its write position, the entities
// of the two passes and the trailer, then whatever of the template lies beyond the
// entities' last byte (appending replaces the bytes from the write position on as far
// as it reaches and never shortens the file).
class DxfFormat final : public OutputFormat {
 public:
  explicit DxfFormat(HeaderTemplate header);

  std::string output_extension(bool lower_case) const override;
  void convert(InputLines& input, OutputLines& output) const override;

 private:
  HeaderTemplate header_;
};

}  // namespace plenta::batch
