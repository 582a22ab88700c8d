#include "conventions/files/file_table.h"

#include <algorithm>

namespace plenta {

// Room for every number at once, so that entering a record never allocates.
FileTable::FileTable() { order_.reserve(kMaxFileNumber); }

OpenFile& FileTable::add(std::unique_ptr<OpenFile> record) {
  const int number = record->number;
  order_.push_back(number);
  records_[static_cast<std::size_t>(number)] = std::move(record);
  return *records_[static_cast<std::size_t>(number)];
}

void FileTable::release(int number) {
  records_[static_cast<std::size_t>(number)].reset();
  order_.erase(std::remove(order_.begin(), order_.end(), number), order_.end());
}

bool FileTable::has_full_name(const Text& full_name) const {
  return std::any_of(records_.begin(), records_.end(),
                     [&](const std::unique_ptr<OpenFile>& record) { return record && record->full_name == full_name; });
}

}  // namespace plenta
