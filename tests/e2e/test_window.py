"""The editor's window under a real X server: it opens at 1024 × 768,
presents frames, ignores a close request, and ends on Escape with status 0,
leaving the terminal usable."""
import re
import signal
import subprocess
import sys
import time

import pytest

from conftest import (EDITOR, find_window, focus, hold_key, lay_out_run_files,
                      send_close_request, wait_until_running, window_geometry)


def test_window_runs_until_escape_and_leaves_terminal_usable(xenv, tmp_path, terminal_factory):
    lay_out_run_files(tmp_path)
    term = terminal_factory(str(EDITOR))
    window = find_window(xenv)
    assert window_geometry(xenv, window) == (1024, 768)
    focus(xenv, window)

    wait_until_running(term)  # frames are being presented

    send_close_request(xenv, window)
    time.sleep(1.0)
    assert term.exit_status(timeout=0.5) is None, "a close request does not end the editor"
    assert find_window(xenv, timeout=2) == window

    hold_key(xenv, "Escape", 0.3)
    assert term.exit_status() == 0
    cursor_visible, _, _ = term.cursor()
    assert cursor_visible == 1
    # What follows the editor is written below the panel, in plain colours.
    rows = term.capture(colours=True).splitlines()
    after = [i for i, line in enumerate(rows) if term.AFTER in line]
    assert after and after[0] >= 29, rows
    assert re.fullmatch(r"(\x1b\[(0|39|49|39;49)?m)*" + term.AFTER + r"(\x1b\[[0-9;]*m)*",
                        rows[after[0]].strip()), repr(rows[after[0]])


@pytest.mark.parametrize("display", [None, ":4999"], ids=["no-DISPLAY", "no-server"])
def test_without_an_x_server_the_editor_says_why_and_ends_with_status_1(tmp_path, display):
    """SDL would fall back on a driver that shows no window; the editor
    refuses it instead of running blind."""
    lay_out_run_files(tmp_path)
    env = {"PATH": "/usr/bin:/bin"}
    if display:
        env["DISPLAY"] = display
    started = time.time()
    result = subprocess.run([str(EDITOR)], cwd=tmp_path, env=env, capture_output=True,
                            text=True, timeout=30)
    assert result.returncode == 1, result.stderr
    assert time.time() - started < 5
    assert "cubemap-editor: cannot open a window: x11:" in result.stderr
    assert (f"DISPLAY={display}" if display else "DISPLAY is not set") in result.stderr
    assert "SDL_VIDEODRIVER" in result.stderr


def test_a_driver_without_a_window_runs_when_the_user_names_it(tmp_path):
    lay_out_run_files(tmp_path)
    env = {"PATH": "/usr/bin:/bin", "SDL_VIDEODRIVER": "offscreen"}
    process = subprocess.Popen([str(EDITOR)], cwd=tmp_path, env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        time.sleep(2)
        assert process.poll() is None, process.communicate()[1]
    finally:
        process.kill()
        process.wait()


def test_fifty_starts_in_a_row_under_load_each_open_a_window(xenv, tmp_path):
    """Back-to-back starts and ends, with the processor busy: each start
    opens a visible window, none falls back on a driver without one."""
    lay_out_run_files(tmp_path)
    busy = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(2)]
    try:
        for start in range(50):
            process = subprocess.Popen([str(EDITOR)], cwd=tmp_path, env=xenv,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.PIPE)
            try:
                find_window(xenv, timeout=20)
            except AssertionError:
                process.kill()
                raise AssertionError(f"start {start + 1}: no window;"
                                     f" stderr: {process.communicate()[1]!r}")
            process.send_signal(signal.SIGTERM)
            process.wait(timeout=20)
    finally:
        for loop in busy:
            loop.kill()


def test_library_messages_never_land_on_the_panel(xenv, tmp_path, terminal_factory):
    """LIBGL_DEBUG makes Mesa write to standard error while the window
    opens; those lines come out below the panel once the editor ends."""
    lay_out_run_files(tmp_path)
    term = terminal_factory(f"LIBGL_DEBUG=verbose {EDITOR}")
    focus(xenv, find_window(xenv))
    screen = wait_until_running(term)
    assert "libGL" not in screen and "drirc" not in screen, screen
    hold_key(xenv, "Escape", 0.3)
    assert term.exit_status() == 0
    rows = term.capture().split("\n")
    below = [i for i, row in enumerate(rows) if "libGL" in row]
    assert below and min(below) >= 29, rows


def test_without_a_terminal_the_editor_runs_and_writes_nothing(xenv, tmp_path):
    lay_out_run_files(tmp_path)
    with open(tmp_path / "stdout.txt", "wb") as out:
        process = subprocess.Popen([str(EDITOR)], cwd=tmp_path, env=xenv, stdout=out,
                                   stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        try:
            window = find_window(xenv)
            focus(xenv, window)
            time.sleep(1.0)
            assert process.poll() is None
            hold_key(xenv, "Escape", 0.3)
            assert process.wait(timeout=20) == 0
        finally:
            if process.poll() is None:
                process.kill()
    assert (tmp_path / "stdout.txt").read_bytes() == b""
