"""Editing a map in the real program with the command keys, then saving it
with F3; the saved file is checked with an independent reader."""
import time

import cbm
from conftest import (EDITOR, eventually, find_window, focus, hold_key, hold_key_for_frames,
                      lay_out_run_files, newest_terminal, press, prompt_shown, wait_until_running,
                      xdo)
from test_camera import settled_field

BOUNDS = (6, 4, 6)
CENTRE = (350, 250, 350)


def hollow_box(inner=()):
    """Outer layer solid, inside empty but for the given cells; the start
    point in the middle, looking along −z at the wall cell (3, 2, 0)."""
    mx, my, mz = BOUNDS
    plain = {s: (0, 1, 1) for s in range(1, 7)}
    cells = {}
    for i in range(mx + 1):
        for j in range(my + 1):
            for k in range(mz + 1):
                outer = i in (0, mx) or j in (0, my) or k in (0, mz)
                cells[(i, j, k)] = (1 if outer else 0, dict(plain))
    for index, faces in inner:
        cells[index] = (1, faces)
    return cbm.CubeMapFile(BOUNDS, CENTRE + (0, 0, 0), cells)


def run_editor(xenv, tmp_path, terminal_factory, cmap):
    lay_out_run_files(tmp_path)
    cbm.write(tmp_path / "Mudhaven.cbm", cmap)
    term = terminal_factory(str(EDITOR))
    focus(xenv, find_window(xenv))
    wait_until_running(term)
    return term


# Keys that open a prompt, which holds the frame until its line is entered.
PROMPT_KEYS = ("F1", "F2", "F3")


def tap(env, key):
    term = newest_terminal.get(env["DISPLAY"])
    xdo(env, "key", key)
    if key in PROMPT_KEYS and term is not None:
        # What is typed next goes to the prompt: once it is shown, it is
        # read. (Where none opens, after a while the test goes on and what
        # follows shows it.)
        wait_for_prompt(term, env, timeout=10, required=False)
    else:
        time.sleep(0.3)


# How long the editor must have drawn no frame for a prompt to count as
# open, besides its panel being shown.
PROMPT_QUIET = 0.2


def wait_for_prompt(term, env, window=None, timeout=60, required=True):
    """A prompt holds the frame and shows its panel until its line is
    entered: waits until the window shows the panel with a line open for
    typing (prompt_shown) and the editor has drawn no frame for
    PROMPT_QUIET seconds. Either sign alone could mislead now and then (a
    scene holding the panel's colours; a frame late on a busy machine);
    together they are not expected to."""
    if window is None:
        window = find_window(env)
    seen = [term.frames(), time.time()]

    def held():
        count = term.frames()
        if count != seen[0]:
            seen[:] = [count, time.time()]
        return time.time() - seen[1] >= PROMPT_QUIET and prompt_shown(env, window)
    shown = eventually(held, timeout, interval=0.05)
    assert shown or not required, "no prompt was shown"


def save_as(env, name, term=None):
    """F3, the name and Enter. Given the editor's terminal, the name is
    typed only once the prompt holds the frame, and this returns once
    frames are drawn again."""
    if term is None:
        tap(env, "F3")
        xdo(env, "type", "--delay", "50", name)
        tap(env, "Return")
        return
    xdo(env, "key", "F3")
    wait_for_prompt(term, env)
    xdo(env, "type", "--delay", "50", name)
    press(env, term, "Return")


def quit_editor(env, term):
    hold_key(env, "Escape", 0.3)
    assert term.exit_status() == 0


def test_face_keys_delete_and_start_position_reach_the_saved_map(xenv, tmp_path,
                                                                 terminal_factory):
    in_front = {s: (7, 1, 1) for s in range(1, 7)}
    term = run_editor(xenv, tmp_path, terminal_factory, hollow_box([((3, 2, 1), in_front)]))

    press(xenv, term, "Delete")     # the cube in front goes
    # Held on (a held key acts in every frame): the outer wall stays.
    hold_key_for_frames(xenv, term, "Delete", 30)
    # Texture of the wall face steps up once a frame from 0 and stops at 24.
    hold_key_for_frames(xenv, term, "KP_Add", 30)
    press(xenv, term, "2")          # repeatY up
    press(xenv, term, "4")          # repeatX up
    # The first frame's bank decays for about 115 frames before it is
    # exactly 0 (until then it is kept as 359.99...): P once the pose is
    # still.
    assert settled_field(term, "ROL:").startswith("0"), term.capture()
    press(xenv, term, "p")          # start position from the camera
    save_as(xenv, "edited", term)   # the Enter ending the name pastes nothing
    quit_editor(xenv, term)

    saved = cbm.read(tmp_path / "edited.cbm")
    assert saved.bounds == BOUNDS
    assert saved.cell(3, 2, 1)[0] == 0, "Delete removed the cube in front"
    assert saved.cell(3, 2, 0)[0] == 1, "the outer wall stays"
    texture, repeat_x, repeat_y = saved.cell(3, 2, 0)[1][2]  # its high-z face
    assert texture == 24
    assert repeat_y > 1 and repeat_x > 1, (repeat_x, repeat_y)
    assert saved.cell(3, 2, 0)[1][1] == (0, 1, 1), "other faces untouched"
    x, y, z, pan, tilt, roll = saved.start
    assert (x, y, z) == CENTRE
    # The first frame's pointer impulse turned the view 2.5 degrees right
    # and down; P stores the pose rounded.
    assert pan in (2, 3) and tilt in (2, 3) and roll == 0, saved.start


def test_tab_and_enter_copy_a_face_onto_another(xenv, tmp_path, terminal_factory):
    in_front = {s: (0, 1, 1) for s in range(1, 7)}
    in_front[2] = (5, 2, 3)
    term = run_editor(xenv, tmp_path, terminal_factory, hollow_box([((3, 2, 1), in_front)]))

    # Each key is read in frames of its own: in one frame Delete would act
    # before Tab.
    press(xenv, term, "Tab")       # copy the high-z face of the cube in front
    press(xenv, term, "Delete")    # now the wall behind it is in front
    press(xenv, term, "Return")    # paste onto the wall's high-z face
    save_as(xenv, "copied.map", term)
    quit_editor(xenv, term)

    saved = cbm.read(tmp_path / "copied.map")
    assert saved.cell(3, 2, 0)[1][2] == (5, 2, 3)
    assert saved.cell(3, 2, 1)[0] == 0
    assert saved.cell(3, 2, 1)[1][2] == (5, 2, 3), "a deleted cell keeps its faces"
