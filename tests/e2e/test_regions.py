"""Building by regions in the real program: a room built with a few keys
(two corners and Ctrl+O), one of its walls painted, copied, turned and
pasted elsewhere (clipped at the map's edge), every step undone back to
the loaded file byte for byte; the selection's wire box in a screenshot,
its overlay lines read with tesseract; and `cbm edit` makes the same bytes
from the same boxes."""
import re
import shutil
import subprocess
import time

import pytest
from PIL import Image

import cbm
from conftest import BUILD_DIR, eventually, find_window, screenshot, wait_for_file, xdo
from test_camera import settled_field
from test_editing import quit_editor, run_editor, save_as, tap

pytestmark = pytest.mark.skipif(shutil.which("tesseract") is None,
                                reason="tesseract-ocr is not installed")

CBM = BUILD_DIR / "src" / "cli" / "cbm"
BOUNDS = (12, 6, 16)
START = (1150, 450, 750)  # the centre of cell (11, 4, 7), looking along -z
PLAIN = (0, 1, 1)
WATER = (5, 2, 2)
ROOM = ((1, 1, 1), (11, 4, 7))     # from the camera's cell at the start to (1, 1, 1)
WALL = ((1, 1, 7), (11, 4, 7))     # the room's wall at k = 7, the side the camera faces
PASTE_AT = (11, 5, 1)              # where Insert would add, seen from (11, 5, 15)
# The wire box's bright colour, (1, 0.85, 0) in the window's 8 bits.
SELECTION_YELLOW = (255, 217, 0)


def region_map():
    """Outer layer solid, inside empty, every face texture 0 with repeats
    1 x 1 but the +z faces of the -z wall's top inner row: water, 2 x 2
    (what Tab copies looking over the room)."""
    mx, my, mz = BOUNDS
    cells = {}
    for i in range(mx + 1):
        for j in range(my + 1):
            for k in range(mz + 1):
                outer = i in (0, mx) or j in (0, my) or k in (0, mz)
                cells[(i, j, k)] = (1 if outer else 0, {s: PLAIN for s in range(1, 7)})
    for i in range(1, mx):
        faces = dict(cells[(i, 5, 0)][1])
        faces[2] = WATER
        cells[(i, 5, 0)] = (1, faces)
    return cbm.CubeMapFile(BOUNDS, START + (0, 0, 0), cells)


def box_cells(box):
    (i0, j0, k0), (i1, j1, k1) = box
    return [(i, j, k) for i in range(i0, i1 + 1) for j in range(j0, j1 + 1)
            for k in range(k0, k1 + 1)]


def expected_built(loaded):
    """The map after the walk-through, worked out here cell by cell."""
    cells = dict(loaded.cells)
    (i0, j0, k0), (i1, j1, k1) = ROOM
    # Walls: the room's shell solid, every face the face clipboard's (not
    # copied yet: texture 0, repeats 1 x 1); its inside left as it was.
    for (i, j, k) in box_cells(ROOM):
        if i in (i0, i1) or j in (j0, j1) or k in (k0, k1):
            cells[(i, j, k)] = (1, {s: PLAIN for s in range(1, 7)})
    # Paint facing +z (the face in front) on the wall's solid cells.
    for index in box_cells(WALL):
        solid, faces = cells[index]
        faces = dict(faces)
        faces[2] = WATER
        cells[index] = (solid, faces)
    # The wall copied (11 x 4 x 1), turned a quarter (1 x 4 x 11: +x goes to
    # -z, and the +z face becomes the +x face), pasted with its low corner at
    # PASTE_AT; its cells above the map's top (j > 6) are left out.
    (wi0, wj0, wk), (wi1, wj1, _) = WALL
    size_x = wi1 - wi0 + 1
    left_out = 0
    for x in range(size_x):
        for y in range(wj1 - wj0 + 1):
            solid, faces = cells[(wi0 + x, wj0 + y, wk)]
            bottom, top = faces[5], faces[6]
            turned = {3: faces[1], 4: faces[2], 2: faces[3], 1: faces[4],
                      5: (bottom[0], bottom[2], bottom[1]), 6: (top[0], top[2], top[1])}
            target = (PASTE_AT[0], PASTE_AT[1] + y, PASTE_AT[2] + (size_x - 1 - x))
            if target[1] > BOUNDS[1]:
                left_out += 1
                continue
            cells[target] = (solid, turned)
    return cbm.CubeMapFile(loaded.bounds, loaded.start, cells), left_out


def fly(xenv, term, key, label, settled_at):
    """Holds a movement key until the camera stops against a wall (the live
    value stays put), then lets it go."""
    seen = []

    def stopped_there():
        seen.append(settled_field(term, label, pause=0.4, timeout=40))
        return seen[-1].startswith(settled_at)

    xdo(xenv, "keydown", key)
    try:
        eventually(stopped_there, timeout=60, interval=0)
    finally:
        xdo(xenv, "keyup", key)
    assert seen[-1].startswith(settled_at), (key, label, seen)


def snap(xenv, term, x, y, z):
    """L (held a moment) puts the camera at its cell's centre looking along
    -z; waits until the panel shows it there."""
    xdo(xenv, "keydown", "l")
    time.sleep(0.5)
    xdo(xenv, "keyup", "l")
    for label, value in (("X:", x), ("Y:", y), ("Z:", z)):
        shown = settled_field(term, label, pause=0.3, timeout=30)
        assert shown.startswith(str(value)), (label, shown, value)
    time.sleep(0.3)


def box_edges(image):
    """Right and bottom edge of the overlay's dark box (as in the overlay's
    test, for a box that holds the selection's lines too)."""
    pixels = image.load()
    x = 20
    while x < 600 and sum(pixels[x, 12]) < 3 * 45:
        x += 1
    y = 20
    while y < 320 and sum(pixels[11, y]) < 3 * 45:
        y += 1
    return x, y


def yellow_pixels(image, box):
    pixels = image.load()
    found = 0
    for y in range(0, image.height):
        for x in range(0, image.width):
            if box[0] <= x < box[2] and box[1] <= y < box[3]:
                continue
            r, g, b = pixels[x, y]
            if r >= 250 and abs(g - SELECTION_YELLOW[1]) <= 6 and b <= 10:
                found += 1
    return found


# The overlay's lines are 21 pixels apart (DejaVu Sans at its size; the
# overlay's own test places its boxes by the same measure), the first at
# 16 pixels from the window's top.
LINE = 21
FIRST_LINE = 16
OCR_CHARACTERS = ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                  "0123456789.,+-*/() ")


# Enlargements and ink thresholds the lines are read with: tesseract reads
# the narrow "11" of the overlay's font now as "11", now as "ll" or "1l1",
# depending on both; a line counts as read when one reading gives it.
READINGS = ((2, 100), (2, 130), (3, 100), (2, 170))


def ocr_line(image, row, right, path, wanted):
    """One line of the overlay, read by tesseract as one line of text from
    enlarged black-on-white copies of the box's part of it, until a reading
    gives what `wanted` accepts; the readings, one a line."""
    top = FIRST_LINE + row * LINE
    part = image.convert("L").crop((8, top, right, top + LINE))
    readings = []
    for scale, threshold in READINGS:
        ink = part.point(lambda v: 0 if v > threshold else 255)
        ink.resize((ink.width * scale, ink.height * scale), Image.LANCZOS).save(path)
        out = subprocess.run(["tesseract", str(path), "-", "--psm", "7",
                              "-c", f"tessedit_char_whitelist={OCR_CHARACTERS}"],
                             capture_output=True, text=True, timeout=120)
        readings.append(out.stdout.strip())
        if wanted(readings[-1]):
            break
    return "\n".join(readings)


def wait_for_lines(xenv, window, tmp_path, name, wanted):
    """Reads the overlay's lines below the clipboard's (the selection's at
    rows 6 and 7, the notice's first at row 8) until each row's reading
    gives what its test in `wanted` ({row: test}) accepts; returns the
    readings of the last screenshot, one a line."""
    seen = []

    def probe():
        shot = screenshot(xenv, window, tmp_path / f"{name}.png")
        right, _ = box_edges(shot)
        texts = [ocr_line(shot, row, right, tmp_path / f"{name}-{row}.png", ok)
                 for row, ok in wanted.items()]
        seen.append("\n".join(texts))
        return all(ok(text) for ok, text in zip(wanted.values(), texts))

    eventually(probe, timeout=40, interval=0.3)
    return seen[-1]


# A number as tesseract may read it: 1 as l, I or |, 0 as O.
NUMBER = r"([0-9lIO|]+)"


def number(text):
    return int(text.translate(str.maketrans("lI|O", "1110")))


def numbers(pattern, text):
    """Every reading of the pattern's numbers in the text, as tuples."""
    return {tuple(number(n) for n in match.groups())
            for match in re.finditer(pattern.replace("N", NUMBER), text)}


def corners(text):
    return numbers(r"selection\s*N,\s*N,\s*N\s*to\s*N,\s*N,\s*N", text)


def size_line(text):
    return numbers(r"size\s*N\s*x\s*N\s*x\s*N\s+N\s*cells\s+N\s*solid", text)


def test_a_room_in_a_few_keys_painted_copied_turned_pasted_and_undone(
        xenv, tmp_path, terminal_factory):
    loaded = region_map()
    term = run_editor(xenv, tmp_path, terminal_factory, loaded)
    original = (tmp_path / "Mudhaven.cbm").read_bytes()
    window = find_window(xenv)

    # No selection: no wire box anywhere in the view.
    snap(xenv, term, 1150, 450, 750)
    plain = screenshot(xenv, window, tmp_path / "plain.png")
    overlay = (0, 0) + box_edges(plain)
    assert yellow_pixels(plain, overlay) == 0

    # A corner at the camera's cell, then fly into the room's far corner and
    # mark the other one there.
    tap(xenv, "ctrl+h")
    fly(xenv, term, "a", "X:", "110")
    fly(xenv, term, "w", "Z:", "110")
    fly(xenv, term, "c", "Y:", "110")
    snap(xenv, term, 150, 150, 150)
    tap(xenv, "ctrl+h")
    text = wait_for_lines(xenv, window, tmp_path, "marked",
                          {6: lambda t: (11, 4, 7, 1, 1, 1) in corners(t),
                           7: lambda t: (11, 4, 7, 308, 0) in size_line(t)})
    assert (11, 4, 7, 1, 1, 1) in corners(text), text
    assert (11, 4, 7, 308, 0) in size_line(text), text

    # Out of the box (back to the map's far wall), where the whole box is in
    # view: its wire shows.
    fly(xenv, term, "s", "Z:", "1590")
    snap(xenv, term, 150, 150, 1550)
    shot = screenshot(xenv, window, tmp_path / "box.png")
    assert yellow_pixels(shot, (0, 0) + box_edges(shot)) > 300, "the selection's wire box"
    # F4 hides the overlay, not the box.
    tap(xenv, "F4")
    hidden = eventually(lambda: (lambda s: s if box_edges(s)[1] < 30 else None)(
        screenshot(xenv, window, tmp_path / "hidden.png")), timeout=15, interval=0.3)
    assert hidden, "F4 hides the overlay"
    assert yellow_pixels(hidden, (0, 0, 0, 0)) > 300, "the box stays with the overlay hidden"
    tap(xenv, "F4")

    # Ctrl+O: the room's walls in one key; the overlay counts them.
    tap(xenv, "ctrl+o")
    text = wait_for_lines(xenv, window, tmp_path, "walls",
                          {7: lambda t: (11, 4, 7, 308, 218) in size_line(t)})
    assert (11, 4, 7, 308, 11 * 4 * 7 - 9 * 2 * 5) in size_line(text), text

    # Over the room the top row of the map's far wall shows water: Tab.
    fly(xenv, term, "e", "Y:", "590")
    snap(xenv, term, 150, 550, 1550)
    tap(xenv, "Tab")
    fly(xenv, term, "c", "Y:", "110")
    snap(xenv, term, 150, 150, 1550)

    # The room's near wall: the second corner moves to the wall cell in
    # front, so the selection is that wall; paint the side facing us, copy
    # it and turn the copy.
    tap(xenv, "ctrl+g")
    text = wait_for_lines(xenv, window, tmp_path, "wall",
                          {6: lambda t: (11, 4, 7, 1, 1, 7) in corners(t),
                           7: lambda t: (11, 4, 1, 44, 44) in size_line(t)})
    assert (11, 4, 1, 44, 44) in size_line(text), text
    tap(xenv, "ctrl+shift+i")
    tap(xenv, "ctrl+k")
    tap(xenv, "ctrl+t")

    # Paste it over the room, against the far wall: Insert's cell there is
    # (11, 5, 1), and the cells above the map's top are left out.
    fly(xenv, term, "d", "X:", "1190")
    fly(xenv, term, "e", "Y:", "590")
    snap(xenv, term, 1150, 550, 1550)
    tap(xenv, "ctrl+v")
    expected, left_out = expected_built(loaded)
    assert left_out == 22
    pasted = r"Pasted\W{0,3}N\s*cells\s*beyond\s*the\s*map\s*left\s*out"
    text = wait_for_lines(xenv, window, tmp_path, "pasted",
                          {8: lambda t: (22,) in numbers(pasted, t)})
    assert (22,) in numbers(pasted, text), text

    save_as(xenv, "built")
    wait_for_file(tmp_path / "built.cbm")
    built = cbm.read(tmp_path / "built.cbm")
    assert built.start == loaded.start, "no operation moves the start position"
    assert built.cell(11, 5, 1)[1][4] == WATER, "the pasted wall's water side faces +x"
    assert built.cell(11, 6, 11)[0] == 1
    differing = [index for index in expected.cells if built.cells[index] != expected.cells[index]]
    assert not differing, [(i, built.cells[i], expected.cells[i]) for i in differing[:5]]

    # Undo every step (the paste, the paint, the walls): the loaded file
    # byte for byte.
    for _ in range(3):
        tap(xenv, "ctrl+z")
        time.sleep(0.2)
    save_as(xenv, "undone")
    wait_for_file(tmp_path / "undone.cbm")
    assert (tmp_path / "undone.cbm").read_bytes() == original
    quit_editor(xenv, term)

    # The same operations from the shell, by the same boxes: the same bytes.
    def run(*args):
        result = subprocess.run([str(CBM), *map(str, args)], cwd=tmp_path, capture_output=True,
                                text=True, timeout=120)
        assert result.returncode == 0, (args, result.stderr)

    def box(b):
        return f"{b[0][0]},{b[0][1]},{b[0][2]}:{b[1][0]},{b[1][1]},{b[1][2]}"

    run("edit", "Mudhaven.cbm", "shell-room.cbm",
        "walls", box(ROOM), "--texture", "0", "--repeat", "1x1",
        "paint", box(WALL), "--facing", "+z", "--texture", "5", "--repeat", "2x2")
    run("cut", "shell-room.cbm", box(WALL), "shell-wall.cbm")
    run("edit", "shell-room.cbm", "shell-built.cbm",
        "paste", "shell-wall.cbm", "at", ",".join(map(str, PASTE_AT)), "--turn", "1")
    assert (tmp_path / "shell-built.cbm").read_bytes() == (tmp_path / "built.cbm").read_bytes()
