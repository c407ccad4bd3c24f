"""What the window shows: textures on the faces in front of the camera,
their repetitions, and white faces when the texture files are missing. Read
from screenshots of the real program."""
import statistics

import cbm
from conftest import (EDITOR, FRAME_SLACK, eventually, find_window, focus, hold_key,
                      lay_out_run_files, screenshot, wait_until_running)
from test_camera import live_field
from test_editing import BOUNDS, hollow_box

WATER = 5        # mean colour about (44, 92, 170)
TEST_CHART = 23  # red top-left, green top-right, blue bottom-left, yellow bottom-right


def wall_in_front(texture, repeat_x, repeat_y):
    """A hollow box whose wall face in front of the start point carries the
    given texture; the start point is 50 units before that face, so at a
    90-degree field of view the face fills the window."""
    cmap = hollow_box()
    solid, faces = cmap.cells[(3, 2, 0)]
    faces = dict(faces)
    faces[2] = (texture, repeat_x, repeat_y)
    cmap.cells[(3, 2, 0)] = (solid, faces)
    cmap.start = (350, 250, 150, 0, 0, 0)
    return cmap


def show(xenv, tmp_path, terminal_factory, cmap, textures=True):
    if textures:
        lay_out_run_files(tmp_path)
    else:
        (tmp_path / "Textures").mkdir()
    cbm.write(tmp_path / "Mudhaven.cbm", cmap)
    term = terminal_factory(str(EDITOR))
    window = find_window(xenv)
    focus(xenv, window)
    wait_until_running(term)
    shot = still_screenshot(xenv, window, term, tmp_path / "view.png")
    hold_key(xenv, "Escape", 0.3)
    assert term.exit_status() == 0
    return shot


POSE_FIELDS = ("X:", "Y:", "Z:", "PAN:", "TIL:", "ROL:")


def pose(term):
    screen = term.capture()
    return tuple(live_field(screen, label) for label in POSE_FIELDS)


def still_screenshot(xenv, window, term, path, frames=10, timeout=60):
    """A screenshot of a view that did not move while it was taken: the
    camera's live values agree over `frames` frames before it and again
    after it (a pointer event that reaches the editor late turns the view
    for a frame or two, and on a busy machine that may be any time
    early on)."""
    def taken():
        before = pose(term)
        term.wait_frames(frames)
        if pose(term) != before:
            return None
        shot = screenshot(xenv, window, path)
        term.wait_frames(FRAME_SLACK)
        return [shot] if pose(term) == before else None
    taken_shot = eventually(taken, timeout, interval=0)
    assert taken_shot, f"the view kept moving:\n{term.capture()}"
    return taken_shot[0]


def median_colour(image, box):
    pixels = list(image.crop(box).getdata())
    return tuple(statistics.median(p[c] for p in pixels) for c in range(3))


def test_the_face_in_front_shows_its_texture(xenv, tmp_path, terminal_factory):
    shot = show(xenv, tmp_path, terminal_factory, wall_in_front(WATER, 1, 1))
    r, g, b = median_colour(shot, (312, 184, 712, 584))
    assert abs(r - 44) < 30 and abs(g - 92) < 30 and abs(b - 170) < 30, (r, g, b)


def test_repeat_x_three_shows_the_chart_three_times_across(xenv, tmp_path, terminal_factory):
    shot = show(xenv, tmp_path, terminal_factory, wall_in_front(TEST_CHART, 3, 1))
    # Along a row through the chart's upper half, count the red runs (the
    # chart's top-left quarter) separated by green (its top-right quarter).
    y = 250
    kinds = []
    for x in range(0, shot.width, 2):
        r, g, b = shot.getpixel((x, y))
        kind = "red" if r > 150 and g < 100 else "green" if g > 150 and r < 100 else None
        if kind and (not kinds or kinds[-1] != kind):
            kinds.append(kind)
    assert kinds.count("red") == 3, kinds
    assert kinds.count("green") == 3, kinds


def test_missing_texture_files_give_white_faces_and_create_nothing(xenv, tmp_path,
                                                                   terminal_factory):
    shot = show(xenv, tmp_path, terminal_factory, wall_in_front(WATER, 1, 1), textures=False)
    assert median_colour(shot, (312, 184, 712, 584)) == (255, 255, 255)
    assert list((tmp_path / "Textures").iterdir()) == []
