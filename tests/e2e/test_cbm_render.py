"""Pictures of maps from the map tool (`cbm render`), drawn without a window
by the editor's own renderer: the start view of the demo map is the very
picture the editor shows at start with the overlay hidden, and an overview
shows the top of every cell of a map larger than the editor's view box."""
import struct
import subprocess

import pytest
from PIL import Image, ImageChops

import cbm
from conftest import (BUILD_DIR, EDITOR, eventually, find_window, focus,
                      hold_key, lay_out_run_files, screenshot, wait_until_running, xdo)

CBM = BUILD_DIR / "src" / "cli" / "cbm"


def render(cwd, *args, env=None):
    return subprocess.run([str(CBM), "render", *map(str, args)], cwd=cwd, env=env,
                          capture_output=True, text=True, timeout=120)


def differing_pixels(a, b):
    diff = ImageChops.difference(a, b).convert("L")
    return sum(1 for value in diff.getdata() if value), diff.getbbox()


def test_start_view_is_the_editors_picture_at_start_with_the_overlay_hidden(
        xenv, tmp_path, terminal_factory):
    lay_out_run_files(tmp_path)
    result = render(tmp_path, "--view", "start", "--size", "1024x768", "Mudhaven.cbm",
                    tmp_path / "start.png")
    assert result.returncode == 0, result.stderr
    assert result.stderr == "", "every texture was found"
    rendered = Image.open(tmp_path / "start.png")
    assert rendered.mode == "RGB" and rendered.size == (1024, 768)

    # The editor's mouse look counts the first pointer reading it gets as a
    # move from (0, 0) to the window centre, which turns the view by 2.5
    # degrees right and down over the first frames. With the pointer away
    # from where the window opens, the first frame reads no pointer (the
    # window has not seen it enter yet), puts it to the centre and takes
    # that as the reference, so the view stays at the start angles: the
    # picture of the start position as drawn, which `cbm render` draws too.
    xdo(xenv, "mousemove", 1279, 1023)
    term = terminal_factory(str(EDITOR))
    window = find_window(xenv)
    wait_until_running(term)
    focus(xenv, window)
    hold_key(xenv, "F4", 0.1)  # hides the overlay

    last = {}

    def same_picture():
        shot = screenshot(xenv, window, tmp_path / "editor.png")
        last["shot"] = shot
        return differing_pixels(shot, rendered)[0] == 0

    matched = eventually(same_picture, timeout=15, interval=0.3)
    screen = term.capture()
    hold_key(xenv, "Escape", 0.3)
    assert term.exit_status() == 0
    count, box = differing_pixels(last["shot"], rendered)
    assert matched, f"{count} pixels differ within {box}; the panel:\n{screen}"
