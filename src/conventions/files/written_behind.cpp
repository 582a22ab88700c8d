#include "conventions/files/written_behind.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "conventions/errors/raised_error.h"
#include "conventions/files/block_io.h"
#include "conventions/files/sequential_files.h"
#include "conventions/files/system_devices.h"
#include "platform/file_system.h"

// One file writes behind at a time. Its blocks are counted as they are handed in; the
// platform counts them as they are written, up to the first that fails. A marker waits
// for the count of blocks handed in before it: it is shown once the platform's count has
// reached that, so markers show in their order, each after its blocks, and those after a
// failing block never. Markers that wait for the same count are kept as one entry, so
// that the entries never outnumber the blocks on their way.

namespace plenta {
namespace {

struct WaitingMarkers {
  std::uint64_t blocks;  // handed in before them
  int markers;
};

struct WritingBehind {
  void (*show_marker)() = nullptr;
  std::uint64_t written_before = 0;  // the platform's count when writing behind began
  std::uint64_t handed = 0;
  std::vector<WaitingMarkers> waiting;
  std::size_t first_waiting = 0;
};

WritingBehind& writing_behind() {
  static WritingBehind state;
  return state;
}

// The markers whose blocks are all written, shown.
void show_passed_markers(WritingBehind& behind) {
  if (behind.first_waiting == behind.waiting.size()) return;
  const std::uint64_t written = platform::file_system().blocks_written_behind() - behind.written_before;
  while (behind.first_waiting < behind.waiting.size() && behind.waiting[behind.first_waiting].blocks <= written) {
    const int markers = behind.waiting[behind.first_waiting].markers;
    ++behind.first_waiting;
    for (int i = 0; i < markers; ++i) behind.show_marker();
  }
  // The shown entries go, so that the list holds no more than what is on its way.
  if (behind.first_waiting == behind.waiting.size()) {
    behind.waiting.clear();
    behind.first_waiting = 0;
  } else if (behind.first_waiting >= 64) {
    behind.waiting.erase(behind.waiting.begin(),
                         behind.waiting.begin() + static_cast<std::ptrdiff_t>(behind.first_waiting));
    behind.first_waiting = 0;
  }
}

}  // namespace

void hand_block_behind(OpenFile& file) {
  platform::file_system().write_behind(file.handle, file.buffer.data(), static_cast<std::size_t>(file.position));
  ++writing_behind().handed;
  file.position = 0;
}

void begin_writing_behind(int number, void (*show_marker)()) {
  OpenFile* file = file_table().find(number);
  if (file == nullptr) raise_error(kBadFileNumber);
  settle_written_blocks();
  WritingBehind& behind = writing_behind();
  behind.show_marker = show_marker;
  behind.written_before = platform::file_system().blocks_written_behind();
  behind.handed = 0;
  behind.waiting.clear();
  behind.first_waiting = 0;
  if (file->mode == FileMode::kAppend && !file->device && file->system_device == DeviceName::kNone) {
    file->writes_behind = true;
  }
}

void mark_behind() {
  WritingBehind& behind = writing_behind();
  if (behind.show_marker == nullptr) return;
  if (behind.first_waiting < behind.waiting.size() && behind.waiting.back().blocks == behind.handed) {
    ++behind.waiting.back().markers;
  } else {
    behind.waiting.push_back({behind.handed, 1});
  }
  show_passed_markers(behind);
}

void settle_written_blocks() {
  WritingBehind& behind = writing_behind();
  const std::optional<platform::DeferredWrite> failed = platform::file_system().settle_writes();
  if (behind.show_marker != nullptr) show_passed_markers(behind);
  behind.waiting.clear();  // after a failing block: never shown
  behind.first_waiting = 0;
  if (!failed) return;
  for (const int number : file_table().opening_order()) {
    OpenFile& file = *file_table().find(number);
    if (!file.writes_behind || file.handle != failed->handle) continue;
    // The buffer as it stood when that block went out: what was put in after it never
    // reached the disk, as it never would have been made.
    std::memcpy(file.buffer.data(), failed->bytes.data(), failed->size);
    file.position = static_cast<int>(failed->size);
    take_write_outcome(file, failed->outcome, OnFailure::kKeepOpen);
    return;
  }
}

void end_writing_behind(int number) {
  // Off once settled, whatever the settling raises: from here the file writes as always.
  struct TurnOff {
    int number;
    ~TurnOff() {
      if (OpenFile* file = file_table().find(number)) file->writes_behind = false;
      writing_behind().show_marker = nullptr;
    }
  } turn_off{number};
  settle_written_blocks();
}

}  // namespace plenta
