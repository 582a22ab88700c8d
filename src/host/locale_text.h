// The user's locale for the batch command: the codeset of its messages, which its
// message catalogue gives in that codeset.
#pragma once

namespace plenta::platform {

// Takes the locale from the environment (LC_ALL, LC_CTYPE, LANG, ...): the language and
// codeset of the messages.
void use_environment_locale();

}  // namespace plenta::platform
