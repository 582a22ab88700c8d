// say: one line of the dialogue on the console, a polling point before it.
#pragma once

#include "conventions/text/text.h"

namespace plenta {

// Every printed line is a polling point: a STOP press latched meanwhile is taken here,
// before the line is shown. say(sjis("処理を中断します")) -> the traps polled, the line.
void say(const Text& line);

}  // namespace plenta
