"""The editor's window under a real X server: it opens at 1024 × 768,
presents frames, ignores a close request, and ends on Escape with status 0,
leaving the terminal usable."""
import re
import subprocess
import time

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


def test_without_a_display_the_editor_says_why_and_ends_with_status_1(tmp_path):
    env = {"PATH": "/usr/bin:/bin", "SDL_VIDEODRIVER": "x11"}
    result = subprocess.run([str(EDITOR)], cwd=tmp_path, env=env, capture_output=True,
                            text=True, timeout=30)
    assert result.returncode == 1
    assert "cubemap-editor:" in result.stderr
    assert "window" in result.stderr or "video" in result.stderr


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
