#!/usr/bin/python3
"""A shell's job control in miniature, for the tests of stop and continue: runs argv[2:]
as a foreground job in a process group of its own on the controlling terminal, writes
the job's process id into the file argv[1], and exits with the job's status.

A session leader's own process group is orphaned, and the kernel drops a SIGTSTP sent to
an orphaned group's processes; under a shell, and here, the job's group is not orphaned,
so its SIGTSTP stops it."""

import os
import signal
import sys

pid_file, argv = sys.argv[1], sys.argv[2:]
terminal = os.open("/dev/tty", os.O_RDWR)
pid = os.fork()
if pid == 0:
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    os.setpgid(0, 0)
    os.tcsetpgrp(terminal, os.getpid())
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
    os.close(terminal)
    # The test's preload library goes to the job alone, not to this starter.
    if "PLENTA_JOB_PRELOAD" in os.environ:
        os.environ["LD_PRELOAD"] = os.environ.pop("PLENTA_JOB_PRELOAD")
    os.execv(argv[0], argv)
signal.signal(signal.SIGTTOU, signal.SIG_IGN)
try:
    os.setpgid(pid, pid)
except OSError:
    pass  # the job has set it already (and may have exec'd)
os.tcsetpgrp(terminal, pid)
with open(pid_file + ".part", "w") as f:
    f.write(str(pid))
os.rename(pid_file + ".part", pid_file)
while True:
    _, status = os.waitpid(pid, os.WUNTRACED)
    if os.WIFEXITED(status):
        sys.exit(os.WEXITSTATUS(status))
    if os.WIFSIGNALED(status):
        sys.exit(128 + os.WTERMSIG(status))
