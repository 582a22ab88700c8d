/*
 * Prints a dialogue line through the console layer, polling traps first.
 */
#include "dialogue/say.h"

#include "conventions/console/console.h"
#include "conventions/console/traps.h"

namespace plenta {

void say(const Text& line) {
  poll_traps();
  print_line(line);
}

}  // namespace plenta
