// sjis: the Shift_JIS bytes of one of the system's own messages, written in the source as
// readable UTF-8.
//
//   sjis("再入力してください") -> the message's code page 932 bytes
//
// It lives here, beside the encoding it stands on, so that the text operations stay pure
// byte work; the dialogue, the handlers, the console and the listing spell their messages
// with it. Every character must have a Shift_JIS form (the program aborts otherwise: a
// message literal that cannot convert is a fault of the source, never of the input).
#pragma once

#include <string>
#include <string_view>

#include "platform/encoding.h"

namespace plenta {

inline std::string sjis(std::string_view utf8) { return platform::utf8_to_sjis_strict(utf8); }

}  // namespace plenta
