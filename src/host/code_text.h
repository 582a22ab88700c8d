// code_text: the system's numbered code in the words of the GIS tools (the batch command
// and the GDAL driver): English, or under a Japanese locale the system's own message.
//   code_text(62) -> "input past end of file"  (LC_ALL=C)
//   code_text(62) -> "ファイルの終わりに達しました(ERR=62)"  (LANG=ja_JP.UTF-8)
#pragma once

#include <cstdint>
#include <string>

namespace plenta {

// The message of `code` in the user's language; "undefined error" for a code the
// system does not name.
std::string code_text(std::uint16_t code);

}  // namespace plenta
