"""Shared pieces of the end-to-end tests: a private X server (Xvfb with
Mesa's software OpenGL), xdotool input, screenshots, a tmux terminal, and
the program's run-time files laid out in a fresh working folder."""
import itertools
import os
import re
import shlex
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

import pytest

BUILD_DIR = Path(os.environ.get("CME_BUILD_DIR", Path(__file__).resolve().parents[2] / "build"))
SOURCE_DIR = Path(os.environ.get("CME_SOURCE_DIR", Path(__file__).resolve().parents[2]))
EDITOR = BUILD_DIR / "src" / "app" / "cubemap-editor"
DRIVER = BUILD_DIR / "tests" / "e2e" / "text_channel_driver"
# A regular expression: once a map is loaded the title names it.
WINDOW_NAME = "cubemap-editor( - .*)?"


def start_xvfb(screen="1280x1024x24"):
    """Starts Xvfb on a display number of its own choosing (-displayfd ends
    any race for a free number) and returns (process, DISPLAY value) once it
    accepts clients. -noreset: the server never resets when its last client
    leaves, so a client that connects just then is not turned away."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen,
         "-nolisten", "tcp", "-noreset"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(write_end,))
    os.close(write_end)
    with os.fdopen(read_end) as announced:
        number = announced.readline().strip()
    if not number:
        server.kill()
        pytest.fail("Xvfb did not start")
    return server, f":{number}"


@pytest.fixture(scope="session")
def display():
    """A private X server; yields its DISPLAY value."""
    server, name = start_xvfb()
    yield name
    server.terminate()
    server.wait(timeout=10)


@pytest.fixture(scope="session")
def user_folders(tmp_path_factory):
    """Configuration, cache and state folders of this test file's own, so
    that neither the user's files (a bindings file, recovery files) nor
    another test file running at the same time meet the program here."""
    base = tmp_path_factory.mktemp("user")
    folders = {}
    for variable in ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"):
        folder = base / variable.lower()
        folder.mkdir()
        folders[variable] = str(folder)
    return folders


@pytest.fixture
def xenv(display, user_folders):
    env = dict(os.environ)
    env.update(user_folders)
    env["DISPLAY"] = display
    env["LIBGL_ALWAYS_SOFTWARE"] = "1"
    # The video driver is SDL's own choice, as when a user starts the editor.
    env.pop("SDL_VIDEODRIVER", None)
    return env


# Xvfb now and then refuses a new connection while other clients are closing
# theirs; a client that could not connect is started again.
X_CONNECT_ATTEMPTS = 5
REFUSED_CONNECTION = ("Can't open display", "unable to open X server")


def run_x_client(command, env, timeout):
    for attempt in range(X_CONNECT_ATTEMPTS):
        result = subprocess.run(command, env=env, capture_output=True, text=True,
                                timeout=timeout)
        refused = result.returncode != 0 and any(m in result.stderr for m in REFUSED_CONNECTION)
        if not refused:
            break
        time.sleep(0.1)
    return result


def xdo(env, *args, check=True):
    result = run_x_client(["xdotool", *map(str, args)], env, timeout=30)
    if check and result.returncode != 0:
        raise RuntimeError(f"xdotool {args}: {result.stderr}")
    return result.stdout.strip()


def find_window(env, name=WINDOW_NAME, timeout=30):
    deadline = time.time() + timeout
    while time.time() < deadline:
        out = xdo(env, "search", "--onlyvisible", "--name", f"^{name}$", check=False)
        if out:
            return out.split()[0]
        time.sleep(0.2)
    hidden = xdo(env, "search", "--name", f"^{name}$", check=False)
    raise AssertionError(f"window {name!r} did not appear within {timeout} s"
                         f" (windows of that name not viewable: {hidden.split() or 'none'})")


def eventually(probe, timeout=15, interval=0.1):
    """Calls `probe` until it gives a true value and returns that value, or
    the last value once `timeout` seconds have passed, for the caller's
    assertion to show. The program's pace depends on the machine's load, so
    the tests wait for what they expect instead of sleeping a fixed time."""
    deadline = time.time() + timeout
    while True:
        value = probe()
        if value or time.time() >= deadline:
            return value
        time.sleep(interval)


def wait_for_file(path, timeout=15):
    """Waits until a file the program writes exists. Saves replace the
    target by renaming a finished file, so once it exists it is whole."""
    assert eventually(lambda: Path(path).exists(), timeout), f"{path} was not written"


def wait_until_running(term, timeout=15):
    """Waits until the status panel shows a non-zero FPS: the frame loop has
    been presenting frames for a whole counting period. Returns the screen."""
    def counting():
        screen = term.capture()
        match = re.search(r"FPS:(\d+)", screen)
        return screen if match and int(match.group(1)) > 0 else None
    screen = eventually(counting, timeout)
    assert screen, f"no frames counted within {timeout} s:\n{term.capture()}"
    return screen


def focus(env, window):
    xdo(env, "windowfocus", window)
    time.sleep(0.3)


def hold_key(env, key, seconds):
    xdo(env, "keydown", key)
    time.sleep(seconds)
    xdo(env, "keyup", key)


def window_geometry(env, window):
    out = xdo(env, "getwindowgeometry", "--shell", window)
    values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
    return int(values["WIDTH"]), int(values["HEIGHT"])


def screenshot(env, window, path):
    """The window's client area as a PIL image (and saved at path)."""
    from PIL import Image
    result = run_x_client(["import", "-window", window, str(path)], env, timeout=60)
    assert result.returncode == 0, f"screenshot failed: {result.stderr}"
    return Image.open(path).convert("RGB")


def open_x_display(env):
    """A python-xlib connection to the tests' X server (retried as the
    other X clients are, while the server is busy)."""
    from Xlib import display as xdisplay, error
    for attempt in range(X_CONNECT_ATTEMPTS):
        try:
            return xdisplay.Display(env["DISPLAY"])
        except error.DisplayConnectionError:
            if attempt == X_CONNECT_ATTEMPTS - 1:
                raise
            time.sleep(0.1)


# The colours of the window's text panel: the line open for typing, and
# the hint line below it (the text of the lines before is grey, the scene
# under the panel darkened to at most a quarter of its brightness).
PROMPT_LINE_COLOUR = (255, 230, 120)
PANEL_HINT_COLOUR = (120, 200, 255)


def prompt_shown(env, window):
    """Whether the window shows its text panel with a line open for typing:
    pixels of the open line's colour in the lower third of the window, and
    pixels of the hint's colour below the lowest of them. The editor draws that
    panel once it reads typed text, so what is typed after it goes to the
    prompt. (A key wait's panel has no open line.)"""
    from Xlib import X, error
    d = open_x_display(env)
    try:
        win = d.create_resource_object("window", int(window))
        geometry = win.get_geometry()
        top = geometry.height * 2 // 3
        height = geometry.height - top
        image = win.get_image(0, top, geometry.width, height, X.ZPixmap, 0xFFFFFFFF)
    except error.XError:
        return False  # the window is gone or changing its size
    finally:
        d.close()
    # 32 bits a pixel at depth 24: bytes blue, green, red, unused.
    data = image.data
    stride = len(data) // height
    line = bytes((PROMPT_LINE_COLOUR[2], PROMPT_LINE_COLOUR[1], PROMPT_LINE_COLOUR[0]))
    hint = bytes((PANEL_HINT_COLOUR[2], PANEL_HINT_COLOUR[1], PANEL_HINT_COLOUR[0]))

    def rows_with(colour):
        rows = []
        for row in range(height):
            pixels = data[row * stride:(row + 1) * stride]
            at = pixels.find(colour)
            while at >= 0 and at % 4 != 0:
                at = pixels.find(colour, at + 1)
            if at >= 0:
                rows.append(row)
        return rows
    line_rows, hint_rows = rows_with(line), rows_with(hint)
    return bool(line_rows) and bool(hint_rows) and max(line_rows) < max(hint_rows)


def send_close_request(env, window):
    """What a window manager sends when the user clicks the close button."""
    from Xlib import X, protocol
    d = open_x_display(env)
    win = d.create_resource_object("window", int(window))
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=win, client_type=protocols,
                                         data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    win.send_event(event, event_mask=X.NoEventMask)
    d.flush()
    d.close()


def lay_out_run_files(folder):
    """The run-time files the build has made (textures, demo map), laid out
    as the run script does."""
    made = BUILD_DIR / "run-files"
    if made.is_dir():
        for item in made.iterdir():
            target = folder / item.name
            if item.is_dir():
                shutil.copytree(item, target)
            else:
                shutil.copy2(item, target)


class Terminal:
    """A tmux session whose one pane runs a command; its screen can be read
    with colours, and the command's exit status is kept. Everything the
    command writes is also copied to a file, where the editor's frames can
    be counted: each frame writes the panel's live values once."""

    AFTER = "after-exit"
    PROMPT = "shell$ "

    def __init__(self, name, command, cwd, env, width=100, height=40):
        self.name = name
        self.status_file = Path(cwd) / ".exit-status"
        self.env = env
        if command is None:
            # An interactive shell with job control, as a user's terminal
            # has; commands are typed into it with `send`.
            shell = ["bash", "--norc", "--noprofile", "-i"]
            env = dict(env, PS1=self.PROMPT)
        else:
            # After the command a marker line is printed the way a shell
            # prompt would be, to see where and in which colours the terminal
            # goes on. The shell stays, so that the terminal's state can
            # still be read.
            shell = [f"{command}; s=$?; echo {self.AFTER}; echo $s > {self.status_file}; "
                     "sleep 600"]
        # The copy of the output lives outside the working folder, which
        # the tests list.
        handle, output = tempfile.mkstemp(prefix=f"{name}-", suffix=".out")
        os.close(handle)
        self.output = Path(output)
        self._read = 0
        self._frames = 0
        self._tail = b""
        subprocess.run(["tmux", "-L", name, "new-session", "-d", "-s", name, "-x", str(width),
                        "-y", str(height), "-c", str(cwd), *shell], env=env, check=True)
        subprocess.run(["tmux", "-L", name, "pipe-pane", "-O", "-t", name,
                        f"exec cat >> {shlex.quote(output)}"], env=env, check=True)

    def send(self, *keys):
        """Keys typed into the terminal (tmux key names, e.g. "C-z", "Enter")."""
        subprocess.run(["tmux", "-L", self.name, "send-keys", "-t", self.name, *keys],
                       env=self.env, check=True)

    def capture(self, colours=False):
        args = ["tmux", "-L", self.name, "capture-pane", "-p", "-t", self.name]
        if colours:
            args.insert(4, "-e")
        return subprocess.run(args, env=self.env, capture_output=True, text=True,
                              check=True).stdout

    def cursor(self):
        out = subprocess.run(["tmux", "-L", self.name, "display-message", "-p", "-t", self.name,
                              "#{cursor_flag} #{cursor_x} #{cursor_y}"], env=self.env,
                             capture_output=True, text=True, check=True).stdout.split()
        return int(out[0]), int(out[1]), int(out[2])

    def exit_status(self, timeout=20):
        deadline = time.time() + timeout
        while True:
            if self.status_file.exists() and self.status_file.read_text().strip():
                return int(self.status_file.read_text())
            if time.time() >= deadline:
                return None
            time.sleep(0.1)

    FRAME_MARK = b"MOUSE:"

    def frames(self):
        """How many frames the editor has written its live values for since
        the terminal started (counted from the copy of the output; the
        first few may be missed, so only differences mean anything)."""
        with open(self.output, "rb") as copy:
            copy.seek(self._read)
            new = copy.read()
        self._read += len(new)
        text = self._tail + new
        self._frames += text.count(self.FRAME_MARK)
        # A mark cut in two by the end of the file is counted when its rest
        # arrives.
        keep = len(self.FRAME_MARK) - 1
        self._tail = text[-keep:] if not text.endswith(self.FRAME_MARK) else b""
        return self._frames

    def wait_frames(self, count, timeout=60):
        """Waits until the editor has written `count` more frames (asserted)
        and returns how many it wrote. A frame counted here may have read
        its input before the call, so callers that need frames to follow
        an input ask for FRAME_SLACK more."""
        start = self.frames()
        reached = eventually(lambda: self.frames() >= start + count, timeout, interval=0.02)
        assert reached, (f"the editor drew {self.frames() - start} of {count} frames"
                         f" in {timeout} s:\n{self.capture()}")
        return self.frames() - start

    def close(self):
        subprocess.run(["tmux", "-L", self.name, "kill-server"], env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.output.unlink(missing_ok=True)


# Frames between an input and the first frame that surely read it: output
# the terminal had not yet passed on when counting began may still be on
# its way, and the frame being drawn may have read its input before.
FRAME_SLACK = 3


def press(env, term, key):
    """One press and release of a key, acted on by the editor before this
    returns: the frames after the release have read both."""
    xdo(env, "key", key)
    term.wait_frames(FRAME_SLACK)


def press_in_one_frame(env, term, window, key):
    """One press and release of a key that the editor reads in one frame:
    a held command then acts exactly once. (A press shorter than a frame
    counts as held for the one frame that reads it; a press that spans two
    frames acts twice, and at a few hundred frames a second even a quick
    tap can.) The editor is stopped while both events are sent, so that
    the first frame after it goes on reads them together."""
    pid = int(xdo(env, "getwindowpid", window))
    os.kill(pid, signal.SIGSTOP)
    try:
        xdo(env, "key", "--delay", "0", key)
        # xdotool has had the server's answer when it ends; the events for
        # the editor leave the server in the same round.
        time.sleep(0.05)
    finally:
        os.kill(pid, signal.SIGCONT)
    term.wait_frames(FRAME_SLACK)


def hold_key_for_frames(env, term, key, frames):
    """Holds a key down for at least `frames` frames of the editor (every
    held key acts once per frame, so this, not a time, is what a key's
    effect depends on), and returns once the release has been read."""
    xdo(env, "keydown", key)
    try:
        term.wait_frames(frames + FRAME_SLACK)
    finally:
        xdo(env, "keyup", key)
    term.wait_frames(FRAME_SLACK)


_terminal_numbers = itertools.count()
# The terminal started last on each display: where the program the keys
# go to most likely draws its frames.
newest_terminal = {}


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """Keeps each phase's report on the test, so that fixtures can tell in
    their teardown whether the test failed."""
    outcome = yield
    report = outcome.get_result()
    setattr(item, f"report_{report.when}", report)


@pytest.fixture
def terminal_factory(xenv, tmp_path, request):
    made = []

    def start(command=None):
        # Without a command: an interactive shell. Every terminal has a tmux
        # server of its own, never reused.
        term = Terminal(f"cme{os.getpid()}-{next(_terminal_numbers)}", command, tmp_path, xenv)
        made.append(term)
        newest_terminal[xenv["DISPLAY"]] = term
        return term

    yield start
    report = getattr(request.node, "report_call", None)
    for term in made:
        if newest_terminal.get(xenv["DISPLAY"]) is term:
            del newest_terminal[xenv["DISPLAY"]]
        if report is not None and report.failed:
            # What the program left in its terminal (an error, a crash) and
            # how it ended, for the failure report.
            print(f"--- terminal {term.name}, exit status {term.exit_status(timeout=0)}:")
            print(term.capture())
        term.close()
