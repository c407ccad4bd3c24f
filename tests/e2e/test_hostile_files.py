"""Files and limits a careless or hostile user meets the editor with: FIFOs
where maps and textures should be, a file size limit (ulimit -f) and an
address space limit (ulimit -v). The editor must neither hang nor end:
it says what failed and goes on with the map it had."""
import os
import re
import shlex
import subprocess
import time

import pytest

from conftest import (EDITOR, FRAME_SLACK, eventually, find_window, focus, hold_key,
                      lay_out_run_files, screenshot, wait_until_running, xdo)
from test_editing import save_as, tap
from test_map_files import answer, panel_row
from test_text_channel import ocr


def forget_exit_status(tmp_path):
    """A terminal keeps its command's exit status in the working folder: a
    second run there must not read the first one's."""
    (tmp_path / ".exit-status").unlink()


def limited(command, limit):
    """The editor started by a shell with one limit set (as `ulimit` would be
    typed before it), writing its process id to a file first."""
    return f"bash -c {shlex.quote(f'{limit}; echo $$ > editor.pid; exec {command}')}"


def window_text(env, window, tmp_path, wanted, timeout=20):
    """Reads the window's text panel (OCR) until it holds `wanted`, and
    gives the last text read."""
    deadline = time.time() + timeout
    for attempt in range(1000):
        image = screenshot(env, window, tmp_path / f"window-{attempt}.png")
        text = " ".join(ocr(image, tmp_path / f"window-{attempt}-ink.png").split())
        if wanted in text or time.time() >= deadline:
            return text
        time.sleep(0.3)


def test_fifos_as_map_and_texture_are_refused_without_waiting(xenv, tmp_path, terminal_factory):
    lay_out_run_files(tmp_path)
    texture = tmp_path / "Textures" / "CAPT0003.BMP"
    texture.unlink()
    os.mkfifo(texture)
    os.mkfifo(tmp_path / "pipe.cbm")
    term = terminal_factory(str(EDITOR))
    window = find_window(xenv)
    focus(xenv, window)
    wait_until_running(term)  # a FIFO as a texture did not hold start-up

    tap(xenv, "F2")
    answer(xenv, "pipe")
    asked = time.time()
    assert eventually(lambda: panel_row(term, 14).startswith("Error leyendo mapa")), term.capture()
    print(f"F2 of a FIFO answered after {time.time() - asked:.2f} s")
    tap(xenv, "space")
    text = window_text(xenv, window, tmp_path, "not a regular file")
    assert "Could not load pipe.cbm: not a regular file" in text, text
    tap(xenv, "space")
    assert term.exit_status(timeout=1) is None, "a refused load does not end the editor"

    # Editing goes on with the map it had; the FIFOs are left as they were.
    save_as(xenv, "kept")
    assert eventually(lambda: (tmp_path / "kept.cbm").exists())
    assert (tmp_path / "kept.cbm").read_bytes() == (tmp_path / "Mudhaven.cbm").read_bytes()
    assert (tmp_path / "pipe.cbm").is_fifo() and texture.is_fifo()
    hold_key(xenv, "Escape", 0.3)
    assert term.exit_status() == 0


def test_a_fifo_as_the_default_map_ends_start_up_as_a_missing_map(xenv, tmp_path,
                                                                 terminal_factory):
    lay_out_run_files(tmp_path)
    (tmp_path / "Mudhaven.cbm").unlink()
    os.mkfifo(tmp_path / "Mudhaven.cbm")
    term = terminal_factory(str(EDITOR))
    focus(xenv, find_window(xenv))
    assert eventually(lambda: panel_row(term, 14).startswith("Error leyendo mapa")), term.capture()
    tap(xenv, "space")
    tap(xenv, "space")
    assert term.exit_status() == 0
    assert (tmp_path / "Mudhaven.cbm").is_fifo()


def test_a_save_over_the_file_size_limit_is_reported_and_editing_goes_on(xenv, tmp_path,
                                                                         terminal_factory):
    lay_out_run_files(tmp_path)
    term = terminal_factory(limited(EDITOR, "ulimit -f 400"))  # 409,600 bytes
    window = find_window(xenv)
    focus(xenv, window)
    wait_until_running(term)

    # 100 x 16 x 16 cells: a file of 640,022 bytes.
    tap(xenv, "F1")
    for entry in ("99", "15", "15"):
        answer(xenv, entry)
    save_as(xenv, "big")
    wanted = "Could not save big.cbm: File too large"
    text = window_text(xenv, window, tmp_path, wanted)
    assert wanted in text, text
    assert term.exit_status(timeout=1) is None, "the limit did not end the editor"
    tap(xenv, "space")
    assert sorted(p.name for p in tmp_path.glob("*big*")) == [], "no file, no temporary file"

    # A map within the limit saves as ever.
    tap(xenv, "F1")
    for entry in ("15", "15", "15"):
        answer(xenv, entry)
    save_as(xenv, "small")
    assert eventually(lambda: (tmp_path / "small.cbm").exists())
    assert (tmp_path / "small.cbm").stat().st_size == 102422
    hold_key(xenv, "Escape", 0.3)
    assert term.exit_status() == 0
    assert term.cursor()[0] == 1, "the cursor is shown again"


def _sanitized(binary):
    out = subprocess.run(["ldd", str(binary)], capture_output=True, text=True).stdout
    return "libasan" in out


def _peak_address_space_kb(tmp_path):
    pid = int((tmp_path / "editor.pid").read_text())
    with open(f"/proc/{pid}/status") as status:
        return int(re.search(r"VmPeak:\s+(\d+) kB", status.read()).group(1))


# Room above what the running editor has used: far more than prompts,
# messages and a default map need, far less than the 419 MB of the largest
# grid a map may have (256 x 256 x 256 cells).
HEADROOM_KB = 200 * 1024


def _largest_map_header(path):
    """A map file of only its header, with bounds 255, 255, 255: reading it
    takes 22 bytes, its grid 419 MB."""
    path.write_bytes(b"CBM1" + (255).to_bytes(2, "little") * 3 + bytes(12))


@pytest.mark.skipif(_sanitized(EDITOR), reason="the sanitizers cannot run under ulimit -v")
def test_a_grid_the_memory_cannot_hold_is_refused_and_the_map_kept(xenv, tmp_path,
                                                                   terminal_factory):
    lay_out_run_files(tmp_path)
    _largest_map_header(tmp_path / "largest.cbm")

    # How much address space the editor takes here, prompts included.
    term = terminal_factory(limited(EDITOR, "true"))
    focus(xenv, find_window(xenv))
    wait_until_running(term)
    tap(xenv, "F2")
    tap(xenv, "Return")  # an empty name: nothing loaded
    term.wait_frames(FRAME_SLACK)  # past the prompt, frames again
    limit_kb = _peak_address_space_kb(tmp_path) + HEADROOM_KB
    hold_key(xenv, "Escape", 0.3)
    assert term.exit_status() == 0
    forget_exit_status(tmp_path)

    term = terminal_factory(limited(EDITOR, f"ulimit -v {limit_kb}"))
    window = find_window(xenv)
    focus(xenv, window)
    wait_until_running(term)

    # F2 of the largest allowed map: refused like a bad map.
    tap(xenv, "F2")
    answer(xenv, "largest")
    assert eventually(lambda: panel_row(term, 15).startswith("Mapa incorrecto")), term.capture()
    tap(xenv, "space")
    tap(xenv, "space")
    assert term.exit_status(timeout=1) is None, "the editor goes on"

    # F1 with 255, 255, 255: a message, and the map stays.
    tap(xenv, "F1")
    for entry in ("255", "255", "255"):
        answer(xenv, entry)
    wanted = "Cannot make a map with bounds 255, 255, 255: not enough memory"
    text = window_text(xenv, window, tmp_path, wanted)
    assert wanted in text, text
    tap(xenv, "space")
    assert term.exit_status(timeout=1) is None

    save_as(xenv, "kept")
    assert eventually(lambda: (tmp_path / "kept.cbm").exists())
    assert (tmp_path / "kept.cbm").read_bytes() == (tmp_path / "Mudhaven.cbm").read_bytes()
    hold_key(xenv, "Escape", 0.3)
    assert term.exit_status() == 0
    forget_exit_status(tmp_path)

    # The same map as the default map: start-up ends as for a bad map, with
    # status 0 and the terminal restored.
    (tmp_path / "Mudhaven.cbm").unlink()
    _largest_map_header(tmp_path / "Mudhaven.cbm")
    term = terminal_factory(limited(EDITOR, f"ulimit -v {limit_kb}"))
    focus(xenv, find_window(xenv))
    assert eventually(lambda: panel_row(term, 15).startswith("Mapa incorrecto")), term.capture()
    tap(xenv, "space")
    tap(xenv, "space")
    assert term.exit_status() == 0
    assert term.cursor()[0] == 1, "the cursor is shown again"
