"""The window's text channel as a person meets it: prompts and typed text are
drawn in the window, Backspace edits, Enter ends a line, Escape cancels, and
the keys used there do not reach the frame commands."""
import queue
import shutil
import subprocess
import threading
import time

import pytest

from conftest import DRIVER, eventually, find_window, focus, hold_key, screenshot, xdo

TEAL = (0, 128, 128)


class DriverOutput:
    """The driver's report lines, read on a thread of their own so that a
    driver that stops answering fails the test instead of hanging it."""

    def __init__(self, stream):
        self.lines = queue.Queue()
        threading.Thread(target=self._pump, args=(stream,), daemon=True).start()

    def _pump(self, stream):
        for line in stream:
            self.lines.put(line.strip())

    def next(self, timeout=20):
        try:
            return self.lines.get(timeout=timeout)
        except queue.Empty:
            raise AssertionError(f"the driver said nothing for {timeout} s") from None


def ocr(image, path):
    """Text of the lower half of the window (where the channel's panel is),
    read by tesseract from an enlarged black-on-white copy."""
    lower = image.convert("L").crop((30, image.height // 2, image.width - 30, image.height - 26))
    ink = lower.point(lambda v: 0 if v > 110 else 255)
    ink.resize((ink.width * 2, ink.height * 2)).save(path)
    out = subprocess.run(["tesseract", str(path), "-", "--psm", "6"], capture_output=True,
                         text=True, timeout=120)
    return out.stdout


def panel_rows(image):
    """Rows of the image that hold the panel's text colours (yellow prompt)."""
    pixels = image.load()
    rows = set()
    for y in range(0, image.height, 2):
        for x in range(0, image.width, 2):
            r, g, b = pixels[x, y]
            if r > 200 and g > 180 and b < 150:
                rows.add(y)
                break
    return rows


def type_text(env, text):
    xdo(env, "type", "--delay", "60", text)


def press(env, key):
    xdo(env, "key", "--delay", "60", key)


@pytest.mark.skipif(shutil.which("tesseract") is None, reason="tesseract-ocr is not installed")
def test_prompts_are_read_edited_cancelled_and_drawn(xenv, tmp_path):
    process = subprocess.Popen([str(DRIVER)], env=xenv, cwd=tmp_path, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    output = DriverOutput(process.stdout)
    try:
        assert output.next() == "ready"
        window = find_window(xenv)
        focus(xenv, window)
        time.sleep(0.5)

        # A name with a typo mended by Backspace; the item ends at the comma.
        type_text(xenv, "castlx")
        press(xenv, "BackSpace")
        type_text(xenv, "e, x")
        press(xenv, "Return")
        assert output.next() == "line: [castle]"

        # While the number prompt waits, the window shows it with the typed text.
        # Read until the typed text is drawn: the driver's pace is the
        # machine's.
        type_text(xenv, "2.5")
        seen = []

        def drawn():
            shot = screenshot(xenv, window, tmp_path / "prompt.png")
            seen[:] = [shot, ocr(shot, tmp_path / "prompt-ocr.png") if panel_rows(shot) else ""]
            return "Enter map X dimension (15): ? 2.5" in seen[1]
        eventually(drawn, timeout=30, interval=0.3)
        shot, text = seen
        assert shot.size == (1024, 768)
        assert shot.getpixel((512, 40)) == TEAL, "the scene stays visible above the panel"
        assert panel_rows(shot), "the open prompt is drawn in the window"
        assert "Enter map X dimension (15): ? 2.5" in text, text
        assert "Enter cube map file to load: castle, x" in text, text
        press(xenv, "Return")
        assert output.next() == "integer: [2]"

        # Escape cancels: the caller learns it, distinct from an empty line.
        type_text(xenv, "abc")
        press(xenv, "Escape")
        assert output.next() == "line: cancelled"
        press(xenv, "Return")
        assert output.next() == "integer: [0]"

        # The key that ends the wait is consumed: still held, it is not seen.
        xdo(xenv, "keydown", "Return")
        assert output.next() == "key"
        assert output.next() == "enter-held: 0"
        xdo(xenv, "keyup", "Return")
        assert process.wait(timeout=20) == 0
    finally:
        if process.poll() is None:
            process.kill()
        process.wait()
