// Holding the job's output file for the whole job, against other programs writing the
// same file from any directory under any name; a second job waits for the first.
#pragma once

#include <functional>
#include <optional>

#include "conventions/text/text.h"
#include "platform/file_system.h"

namespace plenta {

// Holds the file the output name leads to, before the job's first write to it: a
// symbolic link of the user's own of that name, or a file of theirs with other names as
// well, is first replaced by a new empty file, and a name that leads nowhere gets one
// with no more than `permissions` (the data file's); an existing file of its own is
// left as it is. When another program holds that file, `announce_wait` is called once
// and the job waits, polling the traps between tries: a STOP press ends the wait as it
// ends the job. False, holding nothing, when another user's file or link has the name:
// the job must not write it. A name nothing can be held by (no such directory, a bad
// name, a FIFO, a file that cannot be opened for writing) returns true at once, holding
// nothing: the job's next step reports it.
bool hold_output(const Text& name, unsigned permissions, const std::function<void()>& announce_wait);

// The file held; nullopt when none is.
std::optional<platform::FileIdentity> held_output();

// Lets the output go; nothing when none is held. With `remove_if_new`, a file that the
// hold itself made is removed first when the name still leads to it and it is still
// empty: a job that stopped before its copy leaves no file where there was none.
void release_output(bool remove_if_new = false);

}  // namespace plenta
