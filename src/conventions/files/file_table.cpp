/*
 * Keeps the owning record slots, indexed by file number, in step with a separate list of the open
 * numbers.
 */
#include "conventions/files/file_table.h"

#include <algorithm>

namespace plenta {

constinit FileTable file_table_detail::the_table;

OpenFile& FileTable::add(std::unique_ptr<OpenFile> record) {
  // Read before the move, which leaves `record` null.
  const int number = record->number;
  order_[open_count_++] = number;
  records_[static_cast<std::size_t>(number)] = std::move(record);
  return *records_[static_cast<std::size_t>(number)];
}

void FileTable::release(int number) {
  records_[static_cast<std::size_t>(number)].reset();
  const auto open = order_.begin() + static_cast<std::ptrdiff_t>(open_count_);
  // The later numbers close the gap in order: releasing 1 from 3, 1, 2 leaves 3, 2.
  open_count_ = static_cast<std::size_t>(std::remove(order_.begin(), open, number) - order_.begin());
}

bool FileTable::has_full_name(const Text& full_name) const {
  return std::any_of(records_.begin(), records_.end(),
                     [&](const std::unique_ptr<OpenFile>& record) { return record && record->full_name == full_name; });
}

}  // namespace plenta
