#include "geo/watched_files.h"

#include <cpl_vsi.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <string_view>

#include "host/termination_signals.h"

namespace plenta {
namespace {

// GDAL keeps the prefix where it is given: a literal.
constexpr const char* kPrefixText = "/vsiplenta_watched/";
constexpr std::string_view kPrefix = kPrefixText;

// The failures noted, by the file's own path.
std::mutex g_mutex;
std::map<std::string, int>& failures() {
  static std::map<std::string, int> noted;
  return noted;
}

// `otherwise`: what a failure that left no errno is taken for (a write that wrote fewer
// bytes than asked: the disk is full).
void note_failure(const std::string& path, int otherwise = EIO) {
  const int error = errno != 0 ? errno : otherwise;
  std::lock_guard<std::mutex> lock(g_mutex);
  failures().emplace(path, error);  // the first one stays
}

// GDAL hands the callbacks the name without the prefix.
std::string own_path(const char* name) {
  const std::string_view text(name);
  return std::string(text.substr(0, kPrefix.size()) == kPrefix ? text.substr(kPrefix.size()) : text);
}

struct Watched {
  VSILFILE* file;
  std::string path;
};

Watched& watched(void* handle) { return *static_cast<Watched*>(handle); }

int stat_file(void*, const char* name, VSIStatBufL* buffer, int flags) {
  return VSIStatExL(own_path(name).c_str(), buffer, flags);
}
int unlink_file(void*, const char* name) { return VSIUnlink(own_path(name).c_str()); }
int rename_file(void*, const char* from, const char* to) {
  return VSIRename(own_path(from).c_str(), own_path(to).c_str());
}
int make_directory(void*, const char* name, long mode) { return VSIMkdir(own_path(name).c_str(), mode); }
int remove_directory(void*, const char* name) { return VSIRmdir(own_path(name).c_str()); }
char** read_directory(void*, const char* name, int most) { return VSIReadDirEx(own_path(name).c_str(), most); }

void* open_file(void*, const char* name, const char* access) {
  std::string path = own_path(name);
  VSILFILE* file = VSIFOpenExL(path.c_str(), access, TRUE);
  if (file == nullptr) return nullptr;
  return new Watched{file, std::move(path)};
}

vsi_l_offset tell_file(void* handle) { return VSIFTellL(watched(handle).file); }
int seek_file(void* handle, vsi_l_offset offset, int whence) { return VSIFSeekL(watched(handle).file, offset, whence); }
size_t read_file(void* handle, void* buffer, size_t size, size_t count) {
  return VSIFReadL(buffer, size, count, watched(handle).file);
}
int at_end(void* handle) { return VSIFEofL(watched(handle).file); }

size_t write_file(void* handle, const void* bytes, size_t size, size_t count) {
  if (platform::termination_signal() != 0) {
    // The run is ending: what is written now is abandoned anyway, and a driver that is
    // completing a large file (a GeoPackage building its index) stops at its next write
    // instead of finishing first.
    errno = EINTR;
    note_failure(watched(handle).path);
    return 0;
  }
  errno = 0;
  const size_t written = VSIFWriteL(bytes, size, count, watched(handle).file);
  if (written != count) note_failure(watched(handle).path, ENOSPC);
  return written;
}

int flush_file(void* handle) {
  errno = 0;
  const int flushed = VSIFFlushL(watched(handle).file);
  if (flushed != 0) note_failure(watched(handle).path);
  return flushed;
}

int truncate_file(void* handle, vsi_l_offset size) { return VSIFTruncateL(watched(handle).file, size); }

int close_file(void* handle) {
  Watched* file = &watched(handle);
  errno = 0;
  const int closed = VSIFCloseL(file->file);
  if (closed != 0) note_failure(file->path);
  delete file;
  return closed;
}

// GDAL keeps the callbacks where they are given: they live as long as the process.
VSIFilesystemPluginCallbacksStruct* g_callbacks = nullptr;

void install() {
  g_callbacks = VSIAllocFilesystemPluginCallbacksStruct();
  VSIFilesystemPluginCallbacksStruct* callbacks = g_callbacks;
  callbacks->stat = stat_file;
  callbacks->unlink = unlink_file;
  callbacks->rename = rename_file;
  callbacks->mkdir = make_directory;
  callbacks->rmdir = remove_directory;
  callbacks->read_dir = read_directory;
  callbacks->open = open_file;
  callbacks->tell = tell_file;
  callbacks->seek = seek_file;
  callbacks->read = read_file;
  callbacks->eof = at_end;
  callbacks->write = write_file;
  callbacks->flush = flush_file;
  callbacks->truncate = truncate_file;
  callbacks->close = close_file;
  VSIInstallPluginHandler(kPrefixText, callbacks);
}

}  // namespace

std::string watched_name(const std::string& path) {
  static std::once_flag installed;
  std::call_once(installed, install);
  return std::string(kPrefix) + path;
}

int take_write_failure(const std::string& directory) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::map<std::string, int>& noted = failures();
  const std::string inside = directory + "/";
  int first = 0;
  for (auto it = noted.lower_bound(inside); it != noted.end() && it->first.compare(0, inside.size(), inside) == 0;) {
    if (first == 0) first = it->second;
    it = noted.erase(it);
  }
  return first;
}

}  // namespace plenta
