"""Keys in the real program: every action reached without the keypad and
without Insert and Delete (a laptop's keyboard), Ctrl+Z and Ctrl+Y by the
letters a German layout prints while W A S D stay in place, a bindings file
that moves Insert to another key (and a bad line in it that is reported by
its number while the rest applies), and --help and the README's controls
table telling the same keys."""
import re
import subprocess
import time

import cbm
from conftest import (EDITOR, SOURCE_DIR, eventually, find_window, focus, hold_key,
                      lay_out_run_files, press, press_in_one_frame, wait_for_file,
                      wait_until_running)
from test_camera import leading_number, live_field, screen_when, settled_field
from test_editing import hollow_box, save_as, tap
from test_map_files import answer
from test_unsaved_work import title, wait_for_title

FRONT = (3, 2, 1)   # the cube in front of the start position
WALL = (3, 2, 0)    # the outer wall behind it
HIGH_Z = 2          # the face slot that looks at the camera


def start(xenv, tmp_path, terminal_factory, env="", stderr_to=None):
    lay_out_run_files(tmp_path)
    cbm.write(tmp_path / "Mudhaven.cbm",
              hollow_box([(FRONT, {s: (7, 1, 1) for s in range(1, 7)})]))
    redirect = f" 2> {stderr_to}" if stderr_to else ""
    term = terminal_factory(f"{env} {EDITOR}{redirect}")
    window = find_window(xenv)
    focus(xenv, window)
    wait_until_running(term)
    return term, window


def saved(env, tmp_path, name):
    save_as(env, name)
    wait_for_file(tmp_path / f"{name}.cbm")
    return cbm.read(tmp_path / f"{name}.cbm")


def press_each_frame(env, term, key, times):
    """Presses a key `times` times, each press sent only once the editor has
    acted on the one before (press: frames counted after the release), so
    that each falls into a frame of its own however busy the machine is: at
    least `times` steps of a held key, which is enough to reach a bound.
    Presses sent faster than the X server and the editor take them could
    reach the editor as one held key (a release and the next press at the
    same server time look like the keyboard's own repeat)."""
    for _ in range(times):
        press(env, term, key)


def quit_editor(env, term):
    hold_key(env, "Escape", 0.3)
    assert term.exit_status() == 0


def test_without_keypad_insert_or_delete_every_action_is_reached(xenv, tmp_path,
                                                                 terminal_factory):
    term, window = start(xenv, tmp_path, terminal_factory)

    tap(xenv, "BackSpace")            # removes the cube in front
    first = saved(xenv, tmp_path, "removed")
    assert first.cell(*FRONT)[0] == 0

    # Adds one before the wall: the same cell (a second frame would add
    # another before that one).
    press_in_one_frame(xenv, term, window, "b")
    press_each_frame(xenv, term, "equal", 25)   # its texture up to 24
    tap(xenv, "2")                    # repeats up
    tap(xenv, "4")
    second = saved(xenv, tmp_path, "added")
    assert second.cell(*FRONT)[0] == 1
    texture, repeat_x, repeat_y = second.cell(*FRONT)[1][HIGH_Z]
    assert texture == 24 and repeat_x > 1 and repeat_y > 1, second.cell(*FRONT)
    assert second.cell(*FRONT)[1][1] == (0, 1, 1), "a new cube: plain faces elsewhere"

    press_each_frame(xenv, term, "Next", 25)    # PageDown: texture down to 0
    tap(xenv, "1")                    # repeats down
    tap(xenv, "3")
    third = saved(xenv, tmp_path, "lowered")
    texture, x3, y3 = third.cell(*FRONT)[1][HIGH_Z]
    assert texture == 0 and x3 < repeat_x and y3 < repeat_y, third.cell(*FRONT)

    press_each_frame(xenv, term, "Prior", 25)   # PageUp: up to 24 again
    assert saved(xenv, tmp_path, "raised").cell(*FRONT)[1][HIGH_Z][0] == 24

    tap(xenv, "minus")                # a little down
    tap(xenv, "Tab")                  # copy the face
    tap(xenv, "BackSpace")            # the wall is in front again
    tap(xenv, "Return")               # paste onto it
    tap(xenv, "p")                    # start position from the camera
    fourth = saved(xenv, tmp_path, "pasted")
    assert fourth.cell(*FRONT)[0] == 0
    copied = fourth.cell(*FRONT)[1][HIGH_Z]  # a removed cell keeps its faces
    assert copied[0] < 24 and copied[1:] == (x3, y3), copied
    assert fourth.cell(*WALL)[1][HIGH_Z] == copied
    assert fourth.start[:3] == (350, 250, 350) and fourth.start[3] in (2, 3), fourth.start

    # The camera: each movement key changes its position, each arrow its
    # angles.
    for key, label, sign in [("w", "Z:", -1), ("s", "Z:", +1), ("a", "X:", -1), ("d", "X:", +1),
                             ("e", "Y:", +1), ("c", "Y:", -1)]:
        before = leading_number(live_field(term.capture(), label))
        hold_key(xenv, key, 0.3)
        assert screen_when(term, label, lambda v: (leading_number(v) - before) * sign > 1), \
            f"{key} did not move along {label}: {term.capture()}"
        time.sleep(0.8)
    # An arrow pressed in one frame turns its angle by 2.5 degrees in all
    # (the impulse and its decay); a hold would turn it by as much as the
    # frame rate makes it, a whole turn and more at a few hundred frames a
    # second, and a turn's way round could not be told.
    for key, label, sign in [("Left", "PAN:", -1), ("Right", "PAN:", +1), ("Up", "TIL:", -1),
                             ("Down", "TIL:", +1)]:
        before = leading_number(settled_field(term, label))
        press_in_one_frame(xenv, term, window, key)
        after = leading_number(settled_field(term, label))
        # Angles wrap at 360; a shorter value leaves the tail of a longer
        # one on the panel, which moves the reading by less than a degree.
        assert 1 < ((after - before) * sign) % 360 < 4, \
            f"{key} did not turn {label} by 2.5: {before} to {after}: {term.capture()}"

    tap(xenv, "l")                    # snap to the grid: a cell's centre, angles by 45
    tap(xenv, "p")                    # kept as the start position
    snapped = saved(xenv, tmp_path, "snapped").start
    assert all(v % 100 == 50 for v in snapped[:3]), snapped
    assert snapped[3] % 45 == 0 and snapped[4] % 45 == 0, snapped

    wait_for_title(xenv, window, "cubemap-editor - snapped.cbm")
    tap(xenv, "ctrl+z")               # undo the last stroke (P)
    wait_for_title(xenv, window, "cubemap-editor - snapped.cbm *")
    tap(xenv, "ctrl+y")
    wait_for_title(xenv, window, "cubemap-editor - snapped.cbm")

    tap(xenv, "F1")                   # a new map of 3 x 3 x 3 cells
    for entry in ("2", "2", "2"):
        answer(xenv, entry)
    wait_for_title(xenv, window, "cubemap-editor - new map")
    tap(xenv, "F2")                   # and the saved one back
    answer(xenv, "snapped")
    wait_for_title(xenv, window, "cubemap-editor - snapped.cbm")
    quit_editor(xenv, term)


def set_layout(env, layout):
    result = subprocess.run(["setxkbmap", "-display", env["DISPLAY"], layout],
                            capture_output=True, text=True, timeout=30)
    assert result.returncode == 0, result.stderr


def test_german_layout_ctrl_z_undoes_ctrl_y_redoes_and_wasd_still_moves(xenv, tmp_path,
                                                                         terminal_factory):
    set_layout(xenv, "de")
    try:
        term, window = start(xenv, tmp_path, terminal_factory)
        loaded = (tmp_path / "Mudhaven.cbm").read_bytes()
        tap(xenv, "Delete")
        edited = saved(xenv, tmp_path, "edited")
        assert edited.cell(*FRONT)[0] == 0
        wait_for_title(xenv, window, "cubemap-editor - edited.cbm")

        # xdotool types the keys that carry these letters on a German
        # keyboard: Z sits where a US keyboard has Y, and Y where it has Z.
        tap(xenv, "ctrl+z")
        wait_for_title(xenv, window, "cubemap-editor - edited.cbm *")
        save_as(xenv, "undone")
        wait_for_file(tmp_path / "undone.cbm")
        assert (tmp_path / "undone.cbm").read_bytes() == loaded, "Ctrl+Z undid the edit"
        wait_for_title(xenv, window, "cubemap-editor - undone.cbm")

        tap(xenv, "ctrl+y")
        wait_for_title(xenv, window, "cubemap-editor - undone.cbm *")
        save_as(xenv, "redone")
        wait_for_file(tmp_path / "redone.cbm")
        assert (tmp_path / "redone.cbm").read_bytes() == (tmp_path / "edited.cbm").read_bytes()

        # W A S D are places: W moves forward on any layout.
        before = leading_number(live_field(term.capture(), "Z:"))
        hold_key(xenv, "w", 0.3)
        assert screen_when(term, "Z:", lambda v: leading_number(v) < before - 1), term.capture()
        assert title(xenv, window) == "cubemap-editor - redone.cbm"
        quit_editor(xenv, term)
    finally:
        set_layout(xenv, "us")


def test_bindings_file_moves_insert_and_a_bad_line_is_told_by_its_number(xenv, tmp_path,
                                                                           terminal_factory):
    config = tmp_path / "config"
    (config / "cubemap-editor").mkdir(parents=True)
    bindings = config / "cubemap-editor" / "bindings"
    bindings.write_text("# Insert on I\n"
                        "add-cube = I\n"
                        "remove-cube = Inser\n")
    errors = tmp_path / "errors.txt"
    term, window = start(xenv, tmp_path, terminal_factory, env=f"XDG_CONFIG_HOME={config}",
                         stderr_to=errors)

    tap(xenv, "Delete")               # the bad line left Delete where it was
    tap(xenv, "Insert")               # Insert adds nothing any more
    first = saved(xenv, tmp_path, "moved")
    assert first.cell(*FRONT)[0] == 0
    tap(xenv, "i")                    # I adds the cube
    second = saved(xenv, tmp_path, "added")
    assert second.cell(*FRONT)[0] == 1
    quit_editor(xenv, term)

    told = [line for line in errors.read_text().splitlines() if "bindings" in line]
    assert told == [f'cubemap-editor: {bindings}:3: no key is called "Inser"'], told


def readme_controls():
    """The rows of the README's controls table: (keys, what it does)."""
    text = (SOURCE_DIR / "README.md").read_text()
    section = text.split("\n## Controls\n", 1)[1].split("\n## ", 1)[0]
    rows = [line for line in section.splitlines() if line.startswith("|")][2:]
    return [tuple(cell.strip() for cell in row.strip("|").split("|")[:2]) for row in rows]


def test_help_and_the_readme_tell_the_same_controls():
    result = subprocess.run([str(EDITOR), "--help"], capture_output=True, text=True, timeout=30)
    assert result.returncode == 0, result.stderr
    controls = result.stdout.split("\nControls", 1)[1].split("\n\n", 1)[0].splitlines()[2:]
    help_rows = [tuple(part.strip() for part in re.split(r"\s{2,}", line.strip(), 1))
                 for line in controls]
    readme = readme_controls()
    assert len(readme) >= 30, readme
    assert help_rows == readme
