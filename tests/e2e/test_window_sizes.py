"""The window at other sizes than 1024 x 768: resized by the user, switched
to full screen with F11 and back, and opened on a screen too small for it.
Whatever its size, the scene fills the window: the picture is the one the
map tool draws at that size (`cbm render`, the same projection stretched
across the viewport). On a 1280 x 720 screen the window opens at the
largest 4:3 size that fits with its frame, and a prompt shows at the bottom
of it. Full screen and frames are a window manager's work, so these tests
run one (Openbox) on their X server, as a desktop does."""
import os
import re
import shutil
import subprocess
import time

import pytest
from PIL import Image

from conftest import (BUILD_DIR, EDITOR, eventually, find_window, focus, hold_key,
                      lay_out_run_files, screenshot, start_xvfb, window_geometry, xdo)
from test_cbm_render import differing_pixels
from test_text_channel import ocr

CBM = BUILD_DIR / "src" / "cli" / "cbm"
LARGE_SCREEN = (2400, 1400)   # room for a 1600 x 1000 window where it opens
SMALL_SCREEN = (1280, 720)    # a 1024 x 768 window does not fit


def x_environment(display, user_folders):
    env = dict(os.environ)
    env.update(user_folders)
    env["DISPLAY"] = display
    env["LIBGL_ALWAYS_SOFTWARE"] = "1"
    env.pop("SDL_VIDEODRIVER", None)
    return env


def x_property(env, *args):
    return subprocess.run(["xprop", *map(str, args)], env=env, capture_output=True, text=True,
                          timeout=30).stdout


@pytest.fixture
def screen_env(request, user_folders):
    """A private X server with a screen of the size the test names, and a
    window manager on it, running once it has announced itself."""
    width, height = request.param
    server, display = start_xvfb(f"{width}x{height}x24")
    env = x_environment(display, user_folders)
    manager = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    assert eventually(lambda: "window id" in x_property(env, "-root", "_NET_SUPPORTING_WM_CHECK"),
                      timeout=20), "the window manager did not start"
    yield env
    manager.terminate()
    manager.wait(timeout=10)
    server.terminate()
    server.wait(timeout=10)


def frame_extents(env, window):
    """The frame's left, right, top and bottom as the window manager tells."""
    out = x_property(env, "-id", window, "_NET_FRAME_EXTENTS")
    numbers = [int(n) for n in re.findall(r"\d+", out.split("=", 1)[-1])]
    return tuple(numbers) if len(numbers) == 4 else None


def client_origin(env, window):
    """The client area's top-left corner on the screen."""
    out = subprocess.run(["xwininfo", "-id", str(window)], env=env, capture_output=True,
                         text=True, timeout=30).stdout
    x = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", out).group(1))
    y = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", out).group(1))
    return x, y


def start_view(folder, width, height):
    """The demo map's start view as the map tool draws it at that size."""
    out = folder / f"start-{width}x{height}.png"
    result = subprocess.run([str(CBM), "render", "--view", "start", "--size",
                             f"{width}x{height}", "Mudhaven.cbm", str(out)], cwd=folder,
                            capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stderr
    return Image.open(out).convert("RGB")


class Editor:
    """The editor started with its pointer away from where its window opens,
    so that mouse look takes no turn from it (see test_cbm_render), and with
    the overlay hidden: its window shows the scene alone."""

    def __init__(self, env, folder):
        self.env = env
        self.folder = folder
        width, height = screen_size(env)
        xdo(env, "mousemove", width - 1, height - 1)
        self.process = subprocess.Popen([str(EDITOR)], cwd=folder, env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE)
        self.window = find_window(env)
        self.shots = 0

    def press(self, key):
        hold_key(self.env, key, 0.15)

    def shot(self):
        self.shots += 1
        return screenshot(self.env, self.window, self.folder / f"window-{self.shots}.png")

    def shows(self, picture, timeout=30):
        """Waits until the window is the picture's size and shows it pixel
        for pixel; fails naming how many pixels differ and where."""
        last = {}

        def same():
            if window_geometry(self.env, self.window) != picture.size:
                last["why"] = f"window {window_geometry(self.env, self.window)}"
                return False
            shot = self.shot()
            count, box = differing_pixels(shot, picture)
            last["why"] = f"{count} pixels differ within {box} ({shot.size})"
            return count == 0

        assert eventually(same, timeout=timeout, interval=0.3), \
            f"not the {picture.size} start view: {last.get('why')}"

    def end(self):
        self.press("Escape")
        assert self.process.wait(timeout=20) == 0, self.process.stderr.read()

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def screen_size(env):
    out = xdo(env, "getdisplaygeometry")
    width, height = out.split()
    return int(width), int(height)


@pytest.mark.parametrize("screen_env", [LARGE_SCREEN], indirect=True, ids=["2400x1400"])
def test_resized_and_full_screen_the_scene_fills_the_window(screen_env, tmp_path):
    lay_out_run_files(tmp_path)
    pictures = {size: start_view(tmp_path, *size)
                for size in [(1024, 768), (1600, 1000), LARGE_SCREEN]}
    editor = Editor(screen_env, tmp_path)
    try:
        assert window_geometry(screen_env, editor.window) == (1024, 768)
        focus(screen_env, editor.window)
        editor.press("F4")  # the overlay hidden
        editor.shows(pictures[(1024, 768)])

        xdo(screen_env, "windowsize", editor.window, 1600, 1000)
        editor.shows(pictures[(1600, 1000)])

        editor.press("F11")
        editor.shows(pictures[LARGE_SCREEN])

        editor.press("F11")  # back to the window as it was
        editor.shows(pictures[(1600, 1000)])
        editor.end()
    finally:
        editor.kill()


@pytest.mark.skipif(shutil.which("tesseract") is None, reason="tesseract-ocr is not installed")
@pytest.mark.parametrize("screen_env", [SMALL_SCREEN], indirect=True, ids=["1280x720"])
def test_on_a_small_screen_the_window_fits_and_shows_its_prompts(screen_env, tmp_path):
    lay_out_run_files(tmp_path)
    editor = Editor(screen_env, tmp_path)
    try:
        # The largest 4:3 window that fits the screen with its frame, whole on
        # the screen.
        def fitted():
            extents = frame_extents(screen_env, editor.window)
            if extents is None:
                return None
            left, right, top, bottom = extents
            width, height = window_geometry(screen_env, editor.window)
            outer = (width + left + right, height + top + bottom)
            if width * 3 != height * 4 or outer[0] > SMALL_SCREEN[0] or outer[1] > SMALL_SCREEN[1]:
                return None
            return width, height, extents

        found = eventually(fitted, timeout=20, interval=0.2)
        assert found, (window_geometry(screen_env, editor.window),
                       frame_extents(screen_env, editor.window))
        width, height, (left, right, top, bottom) = found
        assert width + 4 + left + right > SMALL_SCREEN[0] or \
            height + 3 + top + bottom > SMALL_SCREEN[1], "one step larger would fit too"
        x, y = client_origin(screen_env, editor.window)
        assert x - left >= 0 and y - top >= 0, (x, y)
        assert x + width + right <= SMALL_SCREEN[0] and y + height + bottom <= SMALL_SCREEN[1], (x, y)

        picture = start_view(tmp_path, width, height)
        focus(screen_env, editor.window)
        editor.press("F4")
        editor.shows(picture)

        editor.press("F2")
        xdo(screen_env, "type", "--delay", "60", "castle")

        def prompt_shown():
            shot = editor.shot()
            text = " ".join(ocr(shot, tmp_path / f"ocr-{editor.shots}.png").split())
            return shot if "Enter cube map file to load: castle" in text else None

        shot = eventually(prompt_shown, timeout=30, interval=0.5)
        assert shot, "the F2 prompt is not readable in the window"
        assert shot.size == (width, height)
        # The panel is all that covers the scene: in the lower half of the
        # window, its frame at most 24 pixels from the left, right and
        # bottom edges (the box's edges are exclusive).
        count, (left_edge, top_edge, right_edge, bottom_edge) = differing_pixels(shot, picture)
        assert count > 0
        assert top_edge > height // 2 and bottom_edge - 1 <= height - 24, (top_edge, bottom_edge)
        assert left_edge >= 23 and right_edge - 1 <= width - 24, (left_edge, right_edge)
        editor.press("Escape")  # cancels the prompt
        editor.shows(picture)
        editor.end()
    finally:
        editor.kill()
