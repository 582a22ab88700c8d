// The GNU message catalogue of the batch command, found from the running program's place.
#include "host/message_catalogue.h"

#include <libintl.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace plenta::platform {

namespace fs = std::filesystem;

void bind_message_catalogue(const std::string& installed_directory) {
  std::vector<fs::path> candidates;
  std::error_code error;
  // A failed read of the link, as where /proc is not mounted, sets `error`; the installed
  // directory is then the one candidate.
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    candidates.push_back(program.parent_path() / "locale");
    candidates.push_back(program.parent_path().parent_path() / "share" / "locale");
  }
  candidates.emplace_back(installed_directory);
  for (const fs::path& directory : candidates) {
    // A directory that holds a catalogue of ours in any language.
    bool ours = false;
    // With an error code given, a missing or unreadable directory yields an end iterator instead
    // of throwing, so the search moves on to the next candidate.
    for (const fs::directory_entry& language : fs::directory_iterator(directory, error)) {
      if (fs::exists(language.path() / "LC_MESSAGES" / (std::string(kTextDomain) + ".mo"), error)) {
        ours = true;
        break;
      }
    }
    if (ours) {
      bindtextdomain(kTextDomain, directory.c_str());
      return;
    }
  }
  // Bound even though no catalogue was found there: dgettext then hands back the msgid, so
  // messages come out in English.
  bindtextdomain(kTextDomain, installed_directory.c_str());
}

std::string translated(const char* msgid) { return dgettext(kTextDomain, msgid); }

// One pass over the pattern; inserted values are not scanned again, so a file name holding "%2"
// stays as it is. One digit is read: "%10" is value 1 followed by "0".
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string text;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '%' && i + 1 < pattern.size()) {
      const char next = pattern[i + 1];
      if (next == '%') {
        text += '%';
        ++i;
        continue;
      }
      if (next >= '1' && next <= '9' && static_cast<std::size_t>(next - '1') < values.size()) {
        text += *(values.begin() + (next - '1'));
        ++i;
        continue;
      }
    }
    text += c;
  }
  return text;
}

}  // namespace plenta::platform
