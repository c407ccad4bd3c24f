"""The terminal the editor was started from, around stops and crashes:
after Ctrl+Z the shell gets a usable terminal and `fg` brings the whole
panel back with the frames running; a crash leaves the terminal usable and
its messages readable below the panel."""
import os
import re
import signal

import pytest

from conftest import (EDITOR, eventually, find_window, focus, hold_key, lay_out_run_files,
                      wait_until_running)
from test_status_panel import HELP


def panel_rows(screen):
    return screen.split("\n")[:29]


def test_ctrl_z_leaves_the_shell_a_usable_terminal_and_fg_redraws_the_panel(
        xenv, tmp_path, terminal_factory):
    lay_out_run_files(tmp_path)
    term = terminal_factory()
    term.send(str(EDITOR), "Enter")
    window = find_window(xenv)
    focus(xenv, window)
    before = panel_rows(wait_until_running(term))

    term.send("C-z")
    stopped = eventually(lambda: "Stopped" in term.capture() and term.cursor()[0] == 1)
    assert stopped, f"after Ctrl+Z the cursor stays hidden:\n{term.capture()}"
    term.send("echo answer-$((6 * 7))", "Enter")
    assert eventually(lambda: "answer-42" in term.capture()), term.capture()
    screen = term.capture(colours=True).split("\n")
    answer = next(i for i, row in enumerate(screen) if "answer-42" in row and "echo" not in row)
    assert answer >= 29, "the shell writes below the panel"
    assert "\x1b[9" not in screen[answer] and "\x1b[3" not in screen[answer], \
        f"the shell's lines are in plain colours: {screen[answer]!r}"

    # The shell may write over the panel while the editor is stopped.
    term.send("clear; printf '%s\\n' " + " ".join(["garbage"] * 30), "Enter")
    assert eventually(lambda: "garbage" in term.capture().split("\n")[0])
    term.send("fg", "Enter")

    def redrawn():
        rows = panel_rows(term.capture())
        whole = all(rows[r - 1].startswith(text) for r, text in HELP.items())
        return rows if whole and term.cursor()[0] == 0 else None
    rows = eventually(redrawn)
    assert rows, f"after fg the panel is not whole again:\n{term.capture()}"
    assert rows[5:] == before[5:], "map information and key help as before the stop"
    assert not any("garbage" in row for row in rows), rows

    # The frame loop goes on: W moves the camera, as the panel shows.
    z_before = float(re.search(r"Z:(-?[\d.e+]+)", rows[0]).group(1))
    focus(xenv, window)
    hold_key(xenv, "w", 0.5)

    def moved():
        z = re.search(r"Z:(-?[\d.e+]+)", term.capture())
        return z and float(z.group(1)) != z_before
    assert eventually(moved), term.capture()

    hold_key(xenv, "Escape", 0.3)
    term.send("echo status-$?", "Enter")
    assert eventually(lambda: "status-0" in term.capture()), term.capture()


@pytest.mark.parametrize("fault", [signal.SIGABRT, signal.SIGSEGV], ids=lambda s: s.name)
def test_a_crash_leaves_the_terminal_usable_and_its_messages_below_the_panel(
        xenv, tmp_path, terminal_factory, fault):
    lay_out_run_files(tmp_path)
    # LIBGL_DEBUG makes Mesa write to standard error while the window opens.
    term = terminal_factory(f"sh -c 'echo $$ > editor.pid; exec env LIBGL_DEBUG=verbose {EDITOR}'")
    find_window(xenv)
    wait_until_running(term)
    os.kill(int((tmp_path / "editor.pid").read_text()), fault)
    assert term.exit_status() == 128 + fault
    assert term.cursor()[0] == 1, "the cursor is shown again"
    rows = term.capture().split("\n")
    held = [i for i, row in enumerate(rows) if "libGL" in row]
    assert held and min(held) >= 29, rows
