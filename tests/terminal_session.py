"""A program run on a pseudo-terminal, with a small VT screen that shows what a person sees.

    session = Session([driver])            # 80 x 25, LANG=C.UTF-8, TERM=xterm
    session.expect_text("コマンド＝")       # waits (with a timeout) for the screen to show it
    session.send("abc<left>X<enter>")      # keys written symbolically
    session.expect_text("answer=[abXc]")   # (overwrite is the default: "abX")
    assert session.wait_exit() == 0

Keys: text is typed as UTF-8; <name> is a special key (see KEYS), <c-x> is Ctrl+x and
<c-\\> the STOP key. Nothing here sleeps for a fixed time: every wait is for something
to appear, bounded by a timeout that only a broken program reaches.
"""

import codecs
import fcntl
import os
import select
import struct
import subprocess
import tempfile
import termios
import time
import unicodedata

TIMEOUT = 20.0

KEYS = {
    "left": b"\x1b[D",
    "right": b"\x1b[C",
    "up": b"\x1b[A",
    "down": b"\x1b[B",
    "home": b"\x1b[H",
    "end": b"\x1b[F",
    "ins": b"\x1b[2~",
    "del": b"\x1b[3~",
    "bs": b"\x7f",
    "enter": b"\r",
    "esc": b"\x1b",
    "tab": b"\t",
    "f1": b"\x1bOP",
    "f5": b"\x1b[15~",
}


def keys(notation, encoding="utf-8"):
    """'ab<left><c-\\>' -> b'ab\\x1b[D\\x1c'; text in `encoding`."""
    out = bytearray()
    i = 0
    while i < len(notation):
        if notation[i] == "<":
            end = notation.index(">", i + 2)  # "<>>" is not a key; ">" always closes
            name = notation[i + 1:end]
            if name.startswith("c-") and len(name) == 3:
                out.append(ord(name[2].upper()) & 0x1F if name[2].isalpha() else ord(name[2]) & 0x1F)
            else:
                out += KEYS[name]
            i = end + 1
        else:
            out += notation[i].encode(encoding)
            i += 1
    return bytes(out)


class Screen:
    """The VT100/xterm subset a full-screen program uses: cursor moves, the scrolling
    region, erasing, autowrap and cursor modes, and the answers xterm gives to DECRQM
    for autowrap and to DA1 (collected in `replies` for the session to send back, unless
    `answers` is false: a terminal that answers nothing). Anything else is kept in
    `unknown`."""

    def __init__(self, rows, cols, encoding="utf-8"):
        self.rows, self.cols = rows, cols
        self.cells = [[" "] * cols for _ in range(rows)]
        self.row = self.col = 0  # 0-based
        self.top, self.bottom = 0, rows - 1
        self.autowrap = True
        self.cursor_visible = True
        self.cursor_shape = 0
        self.saved = (0, 0)
        self.wrap_pending = False
        self.bells = 0
        self.unknown = []
        self.answers = True
        self.replies = bytearray()
        self.queries = []
        self._decoder = codecs.getincrementaldecoder(encoding)("replace")
        self._state = "ground"
        self._sequence = ""

    # ---- what a person sees ----

    def line(self, r):
        """Row r (1-based), trailing blanks removed."""
        return "".join(self.cells[r - 1]).rstrip()

    def text(self):
        return "\n".join(self.line(r) for r in range(1, self.rows + 1)).rstrip("\n")

    def cursor(self):
        """(row, column), 1-based."""
        return self.row + 1, self.col + 1

    def resize(self, rows, cols):
        """As xterm does: the cells kept from the top left, the scrolling region reset to
        the whole screen, the cursor kept inside."""
        self.cells = [(row + [" "] * cols)[:cols] for row in self.cells[:rows]]
        self.cells += [[" "] * cols for _ in range(rows - len(self.cells))]
        self.rows, self.cols = rows, cols
        self.top, self.bottom = 0, rows - 1
        self.row, self.col = min(self.row, rows - 1), min(self.col, cols - 1)
        self.wrap_pending = False

    def modes_as_found(self):
        return (self.top, self.bottom) == (0, self.rows - 1) and self.autowrap and \
            self.cursor_visible and self.cursor_shape == 0

    # ---- feeding ----

    def feed(self, data):
        for ch in self._decoder.decode(data):
            self._char(ch)

    def _char(self, ch):
        if self._state == "ground":
            if ch == "\x1b":
                self._state = "escape"
            elif ch == "\x07":
                self.bells += 1
            elif ch == "\r":
                self.col, self.wrap_pending = 0, False
            elif ch == "\n":
                self._index()
            elif ch == "\b":
                self.col, self.wrap_pending = max(self.col - 1, 0), False
            elif ord(ch) < 0x20 or ch == "\x7f":
                self.unknown.append(repr(ch))
            else:
                self._put(ch)
        elif self._state == "escape":
            self._state = "ground"
            if ch == "[":
                self._state, self._sequence = "csi", ""
            elif ch == "7":
                self.saved = (self.row, self.col)
            elif ch == "8":
                self.row, self.col = self.saved
            elif ch == "D":
                self._index()
            else:
                self.unknown.append("ESC " + ch)
        elif self._state == "csi":
            if "\x40" <= ch <= "\x7e":
                self._state = "ground"
                self._csi(self._sequence, ch)
            elif ch == "\x1b":
                self.unknown.append("cut CSI " + self._sequence)
                self._state = "escape"
            else:
                self._sequence += ch

    def _numbers(self, params, default):
        values = []
        for part in params.split(";"):
            values.append(int(part) if part.isdigit() else default)
        return values

    def _csi(self, params, final):
        self.wrap_pending = False
        if params.startswith("?") and params.endswith("$") and final == "p":
            mode = int(params[1:-1])
            self.queries.append("DECRQM %d" % mode)
            state = {7: self.autowrap, 25: self.cursor_visible}.get(mode)
            if self.answers:
                self.replies += b"\x1b[?%d;%d$y" % (mode, 0 if state is None else 1 if state else 2)
            return
        if params == "" and final == "c":
            self.queries.append("DA1")
            if self.answers:
                self.replies += b"\x1b[?1;2c"
            return
        if params.startswith("?") and final in "hl":
            on = final == "h"
            for mode in self._numbers(params[1:], 0):
                if mode == 7:
                    self.autowrap = on
                elif mode == 25:
                    self.cursor_visible = on
                else:
                    self.unknown.append("CSI ?%d%s" % (mode, final))
            return
        if params and not (params[0].isdigit() or params[0] in "; "):
            self.unknown.append("CSI %s%s" % (params, final))  # ESC [>1h and the like
            return
        if final == "q" and params.endswith(" "):
            self.cursor_shape = self._numbers(params[:-1] or "0", 0)[0]
            return
        n = self._numbers(params, 1)
        if final in "Hf":
            r, c = (n + [1, 1])[:2]
            self.row = min(max(r, 1), self.rows) - 1
            self.col = min(max(c, 1), self.cols) - 1
        elif final == "G":
            self.col = min(max(n[0], 1), self.cols) - 1
        elif final == "A":
            self.row = max(self.row - n[0], 0)
        elif final == "B":
            self.row = min(self.row + n[0], self.rows - 1)
        elif final == "C":
            self.col = min(self.col + n[0], self.cols - 1)
        elif final == "D":
            self.col = max(self.col - n[0], 0)
        elif final == "J":
            how = self._numbers(params, 0)[0]
            spans = {0: range(self.row + 1, self.rows), 1: range(0, self.row), 2: range(self.rows)}
            for r in spans.get(how, []):
                self.cells[r] = [" "] * self.cols
            if how == 0:
                self._erase_row(self.col, self.cols)
            elif how == 1:
                self._erase_row(0, self.col + 1)
        elif final == "K":
            how = self._numbers(params, 0)[0]
            self._erase_row(*{0: (self.col, self.cols), 1: (0, self.col + 1), 2: (0, self.cols)}[how])
        elif final == "r":
            t, b = (self._numbers(params, 0) + [0, 0])[:2] if params else (0, 0)
            t = t or 1
            b = b or self.rows
            if t < b <= self.rows:
                self.top, self.bottom = t - 1, b - 1
                self.row = self.col = 0
        elif final == "m":
            pass
        else:
            self.unknown.append("CSI %s%s" % (params, final))

    def _erase_row(self, start, end):
        for c in range(start, end):
            self.cells[self.row][c] = " "

    def _index(self):
        self.wrap_pending = False
        if self.row == self.bottom:
            del self.cells[self.top]
            self.cells.insert(self.bottom, [" "] * self.cols)
        elif self.row < self.rows - 1:
            self.row += 1

    def _put(self, ch):
        width = 2 if unicodedata.east_asian_width(ch) in "WF" else 1
        if self.wrap_pending and self.autowrap:
            self.col = 0
            self._index()
        self.wrap_pending = False
        if self.col + width > self.cols:
            if self.autowrap:
                self.col = 0
                self._index()
            else:
                self.col = self.cols - width
        cells = self.cells[self.row]
        if cells[self.col] == "" and self.col > 0:
            cells[self.col - 1] = " "  # over the second half of a wide character
        for c in range(self.col, self.col + width):
            if c + 1 < self.cols and cells[c + 1] == "":
                cells[c + 1] = " "
        cells[self.col] = ch
        if width == 2:
            cells[self.col + 1] = ""
        self.col += width
        if self.col >= self.cols:
            self.col = self.cols - 1
            self.wrap_pending = self.autowrap


def stty_settings(fd):
    return subprocess.run(["stty", "-g"], stdin=fd, capture_output=True, check=True,
                          text=True).stdout.strip()


class Session:
    """`stdin`, `stdout`: what the program gets in place of the pseudo-terminal (a file or
    a descriptor); the terminal it has for either is its controlling terminal."""

    def __init__(self, argv, rows=25, cols=80, stdin=None, env=None, cwd=None, stdout=None,
                 encoding="utf-8", prepare=None):
        """`encoding`: the terminal's (the screen's and the typed keys'); `prepare`: called
        with the screen before the program starts (a state found there)."""
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        self.stty_before = stty_settings(self.slave)
        self.encoding = encoding
        self.screen = Screen(rows, cols, encoding)
        if prepare is not None:
            prepare(self.screen)
        self.raw = bytearray()
        self.stderr = tempfile.TemporaryFile()
        environment = dict(os.environ)
        environment.update({"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "TERM": "xterm"})
        environment.update(env or {})

        terminal_fd = 1 if stdout is None else 0 if stdin is None else None

        def controlling_terminal():
            if terminal_fd is not None:
                fcntl.ioctl(terminal_fd, termios.TIOCSCTTY, 0)

        self.proc = subprocess.Popen(
            argv, stdin=self.slave if stdin is None else stdin,
            stdout=self.slave if stdout is None else stdout,
            stderr=self.stderr, env=environment, cwd=cwd, start_new_session=True,
            preexec_fn=controlling_terminal)
        self.returncode = None

    # ---- output ----

    def _read(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return False
        try:
            data = os.read(self.master, 65536)
        except OSError:
            return False
        self.raw += data
        self.screen.feed(data)
        if self.screen.replies:
            os.write(self.master, bytes(self.screen.replies))
            self.screen.replies.clear()
        return True

    def expect(self, predicate, what, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while not predicate(self.screen):
            left = deadline - time.monotonic()
            if left <= 0 or (self.proc.poll() is not None and not self._read(0)):
                if predicate(self.screen):
                    return
                raise AssertionError("waited for %s; the screen shows:\n%s\nstderr: %s" %
                                     (what, self.screen.text(), self.stderr_text()))
            self._read(min(left, 0.1))

    def expect_text(self, text, timeout=TIMEOUT):
        self.expect(lambda screen: text in screen.text(), repr(text), timeout)

    def expect_line(self, row, text, timeout=TIMEOUT):
        self.expect(lambda screen: screen.line(row) == text, "row %d = %r" % (row, text), timeout)

    def expect_cursor_waiting(self, timeout=TIMEOUT):
        """Waits until the line editor shows the cursor (it waits for a key)."""
        self.expect(lambda screen: screen.cursor_visible, "the editor's cursor", timeout)

    def stderr_text(self):
        self.stderr.seek(0)
        return self.stderr.read().decode("utf-8", "replace")

    # ---- input ----

    def send(self, notation):
        os.write(self.master, keys(notation, self.encoding))

    def signal(self, number):
        self.proc.send_signal(number)

    def resize(self, rows, cols):
        """The terminal's size changes (the kernel sends SIGWINCH to its foreground)."""
        self.screen.resize(rows, cols)
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))

    # ---- the end ----

    def wait_exit(self, timeout=TIMEOUT, keep_pressing=None):
        """Waits for the program to end, reading its output. `keep_pressing`: a key sent
        again and again meanwhile (the ending's key wait discards what comes early)."""
        deadline = time.monotonic() + timeout
        next_press = 0.0
        while self.proc.poll() is None:
            if time.monotonic() > deadline:
                self.proc.kill()
                self.proc.wait()
                raise AssertionError("the program did not end; the screen shows:\n" +
                                     self.screen.text())
            if keep_pressing is not None and time.monotonic() >= next_press:
                self.send(keep_pressing)
                next_press = time.monotonic() + 0.2
            self._read(0.05)
        while self._read(0):
            pass
        self.returncode = self.proc.returncode
        return self.returncode

    def stty_after(self):
        return stty_settings(self.slave)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass
        self.stderr.close()


def driver_path(name="console_driver"):
    return os.path.join(os.environ["PLENTA_BUILD_DIR"], name)
