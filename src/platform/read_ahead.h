// ReadAheadBuffer: a disk file's next bytes taken in with one large read and handed out
// in the small reads the file layer asks for, each as one read of its size would give.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/file_system.h"

namespace plenta::platform {

class ReadAheadBuffer {
 public:
  // Up to `size` bytes into `out`, from the buffer and, once it is used up, from
  // fill(buffer, kReadAheadBytes), which reads the file on (an Outcome: the count, 0 at
  // the end, or a failure). What one read of `size` bytes would give: the bytes up to
  // the end of the file or up to a failure, the failure itself when it comes first. A
  // failure met after some bytes ends the read short; the next read meets it again.
  template <typename Fill>
  Outcome read(char* out, std::size_t size, Fill fill) {
    std::size_t done = 0;
    while (done < size) {
      if (next_ == filled_) {
        if (!bytes_) bytes_ = std::make_unique<char[]>(kReadAheadBytes);
        const Outcome got = fill(bytes_.get(), kReadAheadBytes);
        filled_ = 0;
        next_ = 0;
        if (!got.ok()) {
          if (done > 0) break;
          return {0, got.failure};
        }
        if (got.value == 0) break;
        filled_ = static_cast<std::size_t>(got.value);
      }
      const std::size_t n = std::min(size - done, filled_ - next_);
      std::memcpy(out + done, bytes_.get() + next_, n);
      next_ += n;
      done += n;
    }
    return {static_cast<std::int64_t>(done), Failure::kNone};
  }

  // Bytes taken in and not handed out: the file's offset stands this far beyond the
  // reader's place.
  std::size_t unread() const { return filled_ - next_; }

  // Forgets what was taken in (a seek, a write, a file emptied).
  void drop() {
    filled_ = 0;
    next_ = 0;
  }

 private:
  std::unique_ptr<char[]> bytes_;  // made at the first read
  std::size_t filled_ = 0;
  std::size_t next_ = 0;
};

}  // namespace plenta::platform
