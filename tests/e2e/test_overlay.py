"""The information overlay in the real program: its texts read from
screenshots with tesseract, checked against a map whose faces have known
textures and against the map that F3 saves; F4 hides and shows it; the
outline of the picked face lies on that face's border."""
import re
import shutil
import statistics
import subprocess

import pytest

from PIL import Image

import cbm
from conftest import (eventually, find_window, hold_key_for_frames, screenshot,
                      wait_for_file, xdo)
from test_editing import hollow_box, quit_editor, run_editor, tap, wait_for_prompt

pytestmark = pytest.mark.skipif(shutil.which("tesseract") is None,
                                reason="tesseract-ocr is not installed")

MUD, WATER, SAND = 3, 5, 8
MAGENTA = (255, 0, 255)  # the outline's bright pass
# The overlay's box: top-left corner of the window, at most this large
# (six lines of the text channel's font and the thumbnails).
BOX = (0, 0, 560, 175)
NAME_AND_PICK = (0, 0, 560, 58)  # the first two lines
FACE_AND_COPIED = (60, 58, 560, 175)  # the rest, right of the thumbnails


OCR_CHARACTERS = ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                  "0123456789.,+-*/() ")


def box_edges(image):
    """Right and bottom edge of the overlay's dark box: the ends of the dark
    runs along a row and a column in its padding (the scene beside it may
    lengthen them a little)."""
    pixels = image.load()
    x = 20
    while x < BOX[2] and sum(pixels[x, 12]) < 3 * 45:
        x += 1
    y = 20
    while y < BOX[3] and sum(pixels[11, y]) < 3 * 45:
        y += 1
    return x, y


def ocr(image, box, path):
    """Text in a part of the window, read by tesseract from an enlarged
    black-on-white copy (the overlay's text is light on a dark box)."""
    part = image.convert("L").crop(box)
    ink = part.point(lambda v: 0 if v > 130 else 255)
    ink.resize((ink.width * 3, ink.height * 3), Image.LANCZOS).save(path)
    out = subprocess.run(["tesseract", str(path), "-", "--psm", "6",
                          "-c", f"tessedit_char_whitelist={OCR_CHARACTERS}"],
                         capture_output=True, text=True, timeout=120)
    return out.stdout


def overlay_text(xenv, window, tmp_path, name, shot=None):
    """The overlay's lines: the first two over the box's width, the rest
    right of the thumbnails, which would only confuse the reader."""
    if shot is None:
        shot = screenshot(xenv, window, tmp_path / f"{name}.png")
    right, bottom = box_edges(shot)
    top = ocr(shot, (8, 8, right, NAME_AND_PICK[3]), tmp_path / f"{name}-top.png")
    rest = ocr(shot, FACE_AND_COPIED[:2] + (right, bottom), tmp_path / f"{name}-rest.png")
    return top + rest


def prompt_rows(image):
    """Rows that hold the prompt's yellow text, right of the overlay's
    thumbnails (a thumbnail may show a yellow picture)."""
    pixels = image.load()
    rows = set()
    for y in range(0, image.height, 2):
        for x in range(FACE_AND_COPIED[0], image.width, 2):
            r, g, b = pixels[x, y]
            if r > 200 and g > 180 and b < 150:
                rows.add(y)
                break
    return rows


def numbers_after(label, text):
    return [int(n) for n in re.findall(label + r"\s+(\d+)", text)]


def repeats(text):
    return [(int(a), int(b)) for a, b in re.findall(r"repeats\s*(\d+)\s*x\s*(\d+)", text)]


def wait_for_text(xenv, window, tmp_path, name, check):
    """Reads the overlay until `check` accepts its text (the program's pace
    depends on the machine); returns the last text read."""
    seen = []

    def probe():
        seen.append(overlay_text(xenv, window, tmp_path, name))
        return check(seen[-1])

    eventually(probe, timeout=20, interval=0.3)
    return seen[-1]


def box_map(front_face, other=(0, 1, 1)):
    """The hollow box with every face `other`, and the face in front of the
    start point (the high-z face of the wall cell (3, 2, 0)) `front_face`."""
    cmap = hollow_box()
    for index, (solid, faces) in list(cmap.cells.items()):
        cmap.cells[index] = (solid, {s: other for s in range(1, 7)})
    solid, faces = cmap.cells[(3, 2, 0)]
    faces = dict(faces)
    faces[2] = front_face
    cmap.cells[(3, 2, 0)] = (solid, faces)
    return cmap


def test_overlay_names_the_face_in_front_follows_the_keys_and_agrees_with_the_saved_map(
        xenv, tmp_path, terminal_factory):
    term = run_editor(xenv, tmp_path, terminal_factory, box_map((MUD, 2, 3)))
    window = find_window(xenv)

    text = wait_for_text(xenv, window, tmp_path, "start", lambda t: "cell" in t)
    assert "Mudhaven.cbm" in text, text
    assert re.search(r"cell\s*3,\s*2,\s*0\s*face\s*\+z", text), text
    assert numbers_after("texture", text)[:1] == [MUD], text
    assert re.search(r"CAPT[0OQ]{3}3\.BMP", text), text  # a 0 after letters may read as O
    assert numbers_after("copied texture", text) == [0], text
    assert repeats(text) == [(2, 3), (1, 1)], text
    right, bottom = box_edges(screenshot(xenv, window, tmp_path / "box.png"))
    assert right < BOX[2] and bottom < BOX[3], (right, bottom)

    # Tab copies the face: the clipboard's lines show it.
    tap(xenv, "Tab")
    text = wait_for_text(xenv, window, tmp_path, "copied",
                         lambda t: numbers_after("copied texture", t) == [MUD])
    assert numbers_after("copied texture", text) == [MUD], text
    assert repeats(text) == [(2, 3), (2, 3)], text

    # A held keypad plus steps the texture: the overlay shows the new number.
    # The hold is counted in frames and ends once the editor has read the
    # release, so that the number read next is the one it stays at.
    hold_key_for_frames(xenv, term, "KP_Add", 5)
    text = wait_for_text(xenv, window, tmp_path, "stepped",
                         lambda t: numbers_after("texture", t)[:1] not in ([], [MUD]))
    shown = numbers_after("texture", text)[0]
    assert MUD < shown <= 24, text

    # While F3's prompt is open the overlay stays clear of its panel.
    # The name is typed once the prompt holds the frame, and the window is
    # read once it shows the prompt.
    xdo(xenv, "key", "F3")
    wait_for_prompt(term, xenv, window)
    xdo(xenv, "type", "--delay", "50", "edited")
    shots = []

    def prompt_drawn():
        shots[:] = [screenshot(xenv, window, tmp_path / "prompt.png")]
        return prompt_rows(shots[0])
    eventually(prompt_drawn, timeout=30, interval=0.3)
    prompt = shots[0]
    rows = prompt_rows(prompt)
    assert rows and min(rows) > BOX[3], "the prompt's panel lies below the overlay"
    during = overlay_text(xenv, window, tmp_path, "prompt", prompt)
    assert numbers_after("texture", during)[:1] == [shown], during
    tap(xenv, "Return")
    wait_for_file(tmp_path / "edited.cbm")

    saved = cbm.read(tmp_path / "edited.cbm")
    assert saved.cell(3, 2, 0)[1][2] == (shown, 2, 3), "the saved face is the one shown"
    text = wait_for_text(xenv, window, tmp_path, "saved", lambda t: "edited.cbm" in t)
    assert "edited.cbm" in text, "the overlay names the file the map was saved to"
    quit_editor(xenv, term)


def magenta_pixels(image):
    pixels = image.load()
    return [(x, y) for y in range(image.height) for x in range(image.width)
            if pixels[x, y] == MAGENTA]


def water_box(image):
    """Bounding box of the pixels that look like the water texture, outside
    the overlay (whose thumbnail shows it too)."""
    pixels = image.load()
    xs, ys = [], []
    for y in range(0, image.height):
        for x in range(0, image.width):
            if inside((x, y), BOX):
                continue
            r, g, b = pixels[x, y]
            if b > 120 and b > r + 60 and b > g + 30:
                xs.append(x)
                ys.append(y)
    return min(xs), min(ys), max(xs), max(ys)


def median_colour(image, box):
    data = list(image.crop(box).getdata())
    return tuple(statistics.median(p[c] for p in data) for c in range(3))


def inside(point, box):
    x, y = point
    return box[0] <= x < box[2] and box[1] <= y < box[3]


def test_f4_hides_and_shows_the_overlay_and_the_outline_lies_on_the_faces_border(
        xenv, tmp_path, terminal_factory):
    # Water on the face in front, sand everywhere else.
    term = run_editor(xenv, tmp_path, terminal_factory, box_map((WATER, 1, 1), (SAND, 1, 1)))
    window = find_window(xenv)
    wait_for_text(xenv, window, tmp_path, "start", lambda t: "cell" in t)
    shown = screenshot(xenv, window, tmp_path / "shown.png")

    # The outline's colour: on the border of the water face, nowhere else.
    left, top, right, bottom = water_box(shown)
    outline = [p for p in magenta_pixels(shown) if not inside(p, BOX)]
    assert len(outline) > 2 * ((right - left) + (bottom - top)) * 0.8, len(outline)
    for x, y in outline:
        near_edge = min(abs(x - left), abs(x - right), abs(y - top), abs(y - bottom))
        assert near_edge <= 4 and left - 4 <= x <= right + 4 and top - 4 <= y <= bottom + 4, \
            ((x, y), (left, top, right, bottom))
    sides = [sum(abs(x - left) <= 4 for x, y in outline), sum(abs(x - right) <= 4 for x, y in outline),
             sum(abs(y - top) <= 4 for x, y in outline), sum(abs(y - bottom) <= 4 for x, y in outline)]
    assert min(sides) > 50, sides

    # F4 hides it: the corner shows the scene, like the sand of the other
    # top corner; outside the corner and the outline nothing changes.
    xdo(xenv, "key", "F4")
    hidden = eventually(lambda: (lambda s: s if not magenta_pixels(s) else None)(
        screenshot(xenv, window, tmp_path / "hidden.png")), timeout=15, interval=0.3)
    assert hidden, "F4 hides the outline"
    width = hidden.width
    box_right, box_bottom = box_edges(shown)
    region = (8, 8, box_right, box_bottom)
    mirrored = (width - region[2], region[1], width - region[0], region[3])
    sand = median_colour(hidden, mirrored)
    corner = median_colour(hidden, region)
    assert all(abs(a - b) <= 25 for a, b in zip(corner, sand)), (corner, sand)
    assert all(c < 40 for c in median_colour(shown, region)), \
        "the overlay's dark box covered the corner before"
    band = (left - 5, top - 5, right + 6, bottom + 6)
    shown_pixels, hidden_pixels = shown.load(), hidden.load()
    changed = [(x, y) for y in range(hidden.height) for x in range(width)
               if shown_pixels[x, y] != hidden_pixels[x, y]
               and not inside((x, y), BOX) and not inside((x, y), band)]
    assert not changed, changed[:10]

    # F4 again shows it, as it was.
    xdo(xenv, "key", "F4")
    again = eventually(lambda: (lambda s: s if magenta_pixels(s) else None)(
        screenshot(xenv, window, tmp_path / "again.png")), timeout=15, interval=0.3)
    assert again, "F4 shows the overlay again"
    assert list(again.getdata()) == list(shown.getdata())
    quit_editor(xenv, term)
