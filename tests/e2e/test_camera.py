"""Flying the camera in the real program: keys move it with inertia, the
pointer at rest stays centred, walls stop it unless Q is held."""
import re
import time

import cbm
from conftest import (EDITOR, FRAME_SLACK, eventually, find_window, focus, hold_key,
                      lay_out_run_files, wait_until_running, xdo)


def live_field(screen, label):
    """The newest text of a live value: the panel never clears a row, so a
    shorter value leaves the tail of an older one; the leading characters
    are always the newest."""
    match = re.search(label + r"(-?[0-9.e+-]+)", screen)
    assert match, screen
    return match.group(1)


def start_editor(xenv, tmp_path, terminal_factory):
    lay_out_run_files(tmp_path)
    cbm.write(tmp_path / "Mudhaven.cbm", cbm.fresh_default_map())  # start at 750, 750, 750
    term = terminal_factory(str(EDITOR))
    window = find_window(xenv)
    focus(xenv, window)
    wait_until_running(term)
    return term


def settled_field(term, label, pause=0.5, timeout=15):
    """A live value once two readings `pause` seconds apart agree."""
    readings = [live_field(term.capture(), label)]

    def agrees():
        time.sleep(pause)
        readings.append(live_field(term.capture(), label))
        return readings[-1] == readings[-2]
    assert eventually(agrees, timeout, interval=0), f"{label} kept changing: {readings}"
    return readings[-1]


def screen_when(term, label, wanted, timeout=15):
    """The first screen on which the live value `label` satisfies `wanted`,
    or None when none does in time."""
    def probe():
        screen = term.capture()
        return screen if wanted(live_field(screen, label)) else None
    return eventually(probe, timeout)


# Every held key acts once a frame, so how far a hold takes the camera
# depends on the frame rate: the keys are held until the panel shows what
# they are for, within this many seconds at the slowest.
MOTION_TIMEOUT = 60


def leading_number(text):
    return float(re.match(r"-?\d+(\.\d+)?", text).group(0))


def test_keys_move_the_camera_walls_stop_it_and_q_passes_them(xenv, tmp_path, terminal_factory):
    term = start_editor(xenv, tmp_path, terminal_factory)
    screen = term.capture()
    assert "MOUSE:511 383" in screen, "the pointer at rest is kept at the window centre"
    assert live_field(screen, "Z:").startswith("750")

    # W pushes along the view, nearly −z (the first frame's pointer impulse
    # turned the view by 2.5 degrees right and down); the cell at k = 6 is
    # solid, so the camera stops 10 units before its face at z = 700, and
    # stays there while W is held on and after.
    xdo(xenv, "keydown", "w")
    try:
        moved = screen_when(term, "Z:", lambda z: leading_number(z) < 750, MOTION_TIMEOUT)
        assert moved, f"W moves the camera: {term.capture()}"
        at_wall = screen_when(term, "Z:", lambda z: leading_number(z) < 711, MOTION_TIMEOUT)
        assert at_wall, term.capture()
        assert live_field(at_wall, "Z:").startswith("710"), at_wall
        term.wait_frames(20 + FRAME_SLACK)  # pushing against the wall
        assert live_field(term.capture(), "Z:").startswith("710"), term.capture()
    finally:
        xdo(xenv, "keyup", "w")
    stopped = settled_field(term, "Z:")
    assert stopped.startswith("710"), stopped

    # With Q held collision response is left out: the camera enters the wall.
    xdo(xenv, "keydown", "q")
    xdo(xenv, "keydown", "w")
    try:
        inside = screen_when(term, "Z:", lambda z: leading_number(z) < 700, MOTION_TIMEOUT)
    finally:
        xdo(xenv, "keyup", "w")
        xdo(xenv, "keyup", "q")
    assert inside, term.capture()

    hold_key(xenv, "Escape", 0.3)
    assert term.exit_status() == 0


def test_turn_keys_bank_and_wrap(xenv, tmp_path, terminal_factory):
    term = start_editor(xenv, tmp_path, terminal_factory)
    xdo(xenv, "keydown", "Right")
    # Turning right banks the view by about −25 degrees, kept as about 335.
    screen = screen_when(term, "ROL:", lambda roll: roll.startswith("33"), MOTION_TIMEOUT)
    xdo(xenv, "keyup", "Right")
    assert screen, term.capture()
    pan = leading_number(live_field(screen, "PAN:"))
    assert 0 <= pan < 360, "the pan is kept within one turn"
    # After a left turn the bank decays by a constant factor every frame: it
    # reads as a tiny number in exponent form before it reaches 0. (A right
    # bank is negative and is wrapped to exactly 0 on its way.) Left is held
    # until the view banks to the left; the decay below 1e-4 then takes
    # about 120 frames, and the exponent form lasts some 800 more.
    xdo(xenv, "keydown", "Left")
    try:
        banked = screen_when(term, "ROL:", lambda roll: 5 < leading_number(roll) < 100,
                             MOTION_TIMEOUT)
    finally:
        xdo(xenv, "keyup", "Left")
    assert banked, term.capture()
    seen = set()
    deadline = time.time() + MOTION_TIMEOUT
    while time.time() < deadline and not any("e-" in r for r in seen):
        seen.add(live_field(term.capture(), "ROL:"))
        time.sleep(0.01)
    assert any("e-" in r for r in seen), seen
    hold_key(xenv, "Escape", 0.3)
    assert term.exit_status() == 0
