// The batch command's own messages in the user's language: English in the source, looked
// up in the GNU message catalogue "plenta-convert" (po/ja.po built into a .mo).
//
//   bind_message_catalogue("/usr/share/locale");     // once, after the locale is taken
//   translated("no data file given")                 // "データファイルが指定されていません"
//                                                    // under ja_JP.UTF-8, else the English
//   fill(translated("invalid job count '%1'"), {"0"}) -> "invalid job count '0'"
//
// The catalogue's texts come in the codeset of the user's locale (gettext converts
// them), so they go to standard error as they are.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace plenta::platform {

inline constexpr const char* kTextDomain = "plenta-convert";

// Looks for the catalogues first in "locale" beside the running program (a build tree),
// then in "../share/locale" from it (an installation moved elsewhere), then in
// `installed_directory`.
void bind_message_catalogue(const std::string& installed_directory);

// Marks a text of a table for the catalogue; translated() looks it up where it is used.
constexpr const char* translatable(const char* msgid) { return msgid; }

// The translation of `msgid` in the catalogue, or `msgid` itself.
std::string translated(const char* msgid);

// `pattern` with %1, %2, ... replaced by the texts in `values` (a translation may put them
// in another order); "%%" is one "%".
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values);

}  // namespace plenta::platform
