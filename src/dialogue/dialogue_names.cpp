/*
 * Keeps one DialogueNames, built on first use and shared by reference.
 */
#include "dialogue/dialogue_names.h"

namespace plenta {

DialogueNames& dialogue_names() {
  static DialogueNames names;
  return names;
}

}  // namespace plenta
