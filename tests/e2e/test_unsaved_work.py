"""Undo, redo and unsaved work in the real program: Ctrl+Z and Ctrl+Y over
edits made by holding the edit keys, the unsaved mark in the window title,
and the recovery file that keeps unsaved edits when the editor ends (Escape,
SIGINT as Ctrl+C sends it, SIGTERM, SIGHUP) or is killed."""
import os
import signal
import time

import pytest

import cbm
from conftest import (EDITOR, eventually, find_window, focus, hold_key, lay_out_run_files,
                      wait_for_file, wait_until_running, xdo)
from test_editing import hollow_box, save_as, tap

DEMO = "Mudhaven.cbm"
RECOVERY = "Mudhaven.unsaved.cbm"
STDERR_LINE = f"Unsaved changes kept in {RECOVERY}"


def title(env, window):
    return xdo(env, "getwindowname", window)


def wait_for_title(env, window, expected, timeout=15):
    assert eventually(lambda: title(env, window) == expected, timeout), \
        f"title {title(env, window)!r}, expected {expected!r}"


def start_editor(xenv, tmp_path, terminal_factory, cmap=None, lay_out=True):
    """The editor in tmp_path on the demo map (or on `cmap` written as the
    default map); its process id is written to editor.pid."""
    if lay_out:
        lay_out_run_files(tmp_path)
    if cmap is not None:
        cbm.write(tmp_path / DEMO, cmap)
    pid_file = tmp_path / "editor.pid"
    term = terminal_factory(f"sh -c 'echo $$ > {pid_file}; exec {EDITOR}'")
    window = find_window(xenv)
    focus(xenv, window)
    wait_until_running(term)
    return term, window, int(pid_file.read_text())


def press_times(env, keys, times):
    for _ in range(times):
        tap(env, keys)


def recovery_files(folder):
    return sorted(p.name for p in folder.iterdir() if "unsaved" in p.name)


def test_ctrl_z_and_ctrl_y_walk_back_and_forth_through_held_edits(xenv, tmp_path,
                                                                  terminal_factory):
    term, window, _ = start_editor(xenv, tmp_path, terminal_factory)
    loaded = (tmp_path / DEMO).read_bytes()
    wait_for_title(xenv, window, f"cubemap-editor - {DEMO}")

    for key, seconds in (("Insert", 0.6), ("Delete", 0.6), ("KP_Add", 0.6), ("2", 0.4),
                         ("Return", 0.4), ("p", 0.4)):
        hold_key(xenv, key, seconds)
        time.sleep(0.2)
    wait_for_title(xenv, window, f"cubemap-editor - {DEMO} *")
    save_as(xenv, "edited")
    wait_for_file(tmp_path / "edited.cbm")
    wait_for_title(xenv, window, "cubemap-editor - edited.cbm")
    edited = (tmp_path / "edited.cbm").read_bytes()
    assert edited != loaded, "the held keys changed the map"

    press_times(xenv, "ctrl+z", 8)  # more than the six strokes
    wait_for_title(xenv, window, "cubemap-editor - edited.cbm *")
    save_as(xenv, "undone")
    wait_for_file(tmp_path / "undone.cbm")
    assert (tmp_path / "undone.cbm").read_bytes() == loaded
    wait_for_title(xenv, window, "cubemap-editor - undone.cbm")

    press_times(xenv, "ctrl+y", 4)
    press_times(xenv, "ctrl+shift+z", 4)
    wait_for_title(xenv, window, "cubemap-editor - undone.cbm *")
    save_as(xenv, "redone")
    wait_for_file(tmp_path / "redone.cbm")
    assert (tmp_path / "redone.cbm").read_bytes() == edited

    # Z and Y alone change nothing.
    press_times(xenv, "z", 2)
    press_times(xenv, "y", 2)
    time.sleep(0.5)
    assert title(xenv, window) == "cubemap-editor - redone.cbm"
    hold_key(xenv, "Escape", 0.3)
    assert term.exit_status() == 0
    assert recovery_files(tmp_path) == []
    assert "Unsaved" not in term.capture()


def box_after_delete():
    """The hollow box of the editing tests with a cube in front of the start
    point; Delete held removes that cube and nothing else."""
    in_front = {s: (7, 1, 1) for s in range(1, 7)}
    before = hollow_box([((3, 2, 1), in_front)])
    after = hollow_box([((3, 2, 1), in_front)])
    after.cells[(3, 2, 1)] = (0, in_front)  # a deleted cell keeps its faces
    return before, after


def end_by_escape(env, term, pid):
    hold_key(env, "Escape", 0.3)


def end_by_signal(number):
    def end(env, term, pid):
        os.kill(pid, number)
    return end


ENDINGS = [
    ("Escape", end_by_escape, 0),
    ("SIGINT", end_by_signal(signal.SIGINT), 128 + signal.SIGINT),
    ("SIGTERM", end_by_signal(signal.SIGTERM), 128 + signal.SIGTERM),
    ("SIGHUP", end_by_signal(signal.SIGHUP), 128 + signal.SIGHUP),
]


@pytest.mark.parametrize("name,end,status", ENDINGS, ids=[e[0] for e in ENDINGS])
def test_ending_with_unsaved_edits_keeps_them_in_a_recovery_file(xenv, tmp_path, terminal_factory,
                                                                 name, end, status):
    before, after = box_after_delete()
    term, window, pid = start_editor(xenv, tmp_path, terminal_factory, before)
    hold_key(xenv, "Delete", 0.6)
    wait_for_title(xenv, window, f"cubemap-editor - {DEMO} *")
    end(xenv, term, pid)
    assert term.exit_status() == status
    cbm.write(tmp_path / "expected.cbm", after)
    assert (tmp_path / RECOVERY).read_bytes() == (tmp_path / "expected.cbm").read_bytes()
    assert (tmp_path / DEMO).read_bytes() != (tmp_path / RECOVERY).read_bytes()
    lines = [line.strip() for line in term.capture().splitlines()]
    assert lines.count(STDERR_LINE) == 1, term.capture()
    # The line comes after the panel, once the terminal is restored.
    assert lines.index(STDERR_LINE) >= 29, term.capture()
    assert recovery_files(tmp_path) == [RECOVERY]


def test_closing_the_terminal_keeps_unsaved_edits(xenv, tmp_path, terminal_factory):
    before, after = box_after_delete()
    term, window, pid = start_editor(xenv, tmp_path, terminal_factory, before)
    hold_key(xenv, "Delete", 0.6)
    wait_for_title(xenv, window, f"cubemap-editor - {DEMO} *")
    term.close()  # the terminal goes away: the editor gets SIGHUP
    wait_for_file(tmp_path / RECOVERY)
    assert eventually(lambda: not os.path.exists(f"/proc/{pid}"), 15), "the editor ended"
    cbm.write(tmp_path / "expected.cbm", after)
    assert (tmp_path / RECOVERY).read_bytes() == (tmp_path / "expected.cbm").read_bytes()


@pytest.mark.parametrize("name,end,status", ENDINGS, ids=[e[0] for e in ENDINGS])
def test_ending_without_edits_writes_and_says_nothing(xenv, tmp_path, terminal_factory,
                                                      name, end, status):
    before, _ = box_after_delete()
    term, window, pid = start_editor(xenv, tmp_path, terminal_factory, before)
    hold_key(xenv, "Tab", 0.3)  # copies a face: no map data changes
    hold_key(xenv, "l", 0.3)    # aligns the camera
    time.sleep(0.3)
    assert title(xenv, window) == f"cubemap-editor - {DEMO}"
    end(xenv, term, pid)
    assert term.exit_status() == status
    assert recovery_files(tmp_path) == []
    assert "Unsaved" not in term.capture()


def test_a_kill_after_seventy_seconds_leaves_a_whole_recovery_file_that_loads(
        xenv, tmp_path, terminal_factory):
    before, after = box_after_delete()
    term, window, pid = start_editor(xenv, tmp_path, terminal_factory, before)
    hold_key(xenv, "Delete", 0.6)
    first_edit = time.time()
    wait_for_title(xenv, window, f"cubemap-editor - {DEMO} *")
    time.sleep(max(0.0, first_edit + 70 - time.time()))
    os.kill(pid, signal.SIGKILL)
    assert term.exit_status() == 128 + signal.SIGKILL
    cbm.write(tmp_path / "expected.cbm", after)
    assert (tmp_path / RECOVERY).read_bytes() == (tmp_path / "expected.cbm").read_bytes()
    assert not [p.name for p in tmp_path.iterdir() if p.name.startswith(".cme-save-")], \
        "no half-written file is left"

    # The next run loads it with F2 and saves the same map.
    term.close()
    term.status_file.unlink()
    term, window, _ = start_editor(xenv, tmp_path, terminal_factory, lay_out=False)
    tap(xenv, "F2")
    xdo(xenv, "type", "--delay", "50", RECOVERY)
    tap(xenv, "Return")
    wait_for_title(xenv, window, f"cubemap-editor - {RECOVERY}")
    save_as(xenv, "recovered")
    wait_for_file(tmp_path / "recovered.cbm")
    assert (tmp_path / "recovered.cbm").read_bytes() == (tmp_path / "expected.cbm").read_bytes()
    hold_key(xenv, "Escape", 0.3)
    assert term.exit_status() == 0
