"""Undo, redo and unsaved work in the real program: Ctrl+Z and Ctrl+Y over
edits made by holding the edit keys, the unsaved mark in the window title,
the recovery files that keep unsaved edits when the editor ends (Escape,
SIGINT as Ctrl+C sends it, SIGTERM, SIGHUP) or is killed, the tell at the
next start with the keys that open or discard them, the lock that tells a
second editor, and the per-user folder for maps in folders that cannot be
written."""
import os
import re
import shutil
import signal
import stat
import subprocess
import tempfile
import time
from pathlib import Path

import pytest

import cbm
from conftest import (EDITOR, FRAME_SLACK, eventually, find_window, focus, hold_key,
                      lay_out_run_files, screenshot, wait_for_file, wait_until_running, xdo)
from test_editing import hollow_box, save_as, tap

DEMO = "Mudhaven.cbm"
# The store's names: ".MAP.<16 hex digits of the path's hash>.<process>.recovery-<N>.cbm".
RECOVERY_NAME = re.compile(r"^\.(.+)\.[0-9a-f]{16}\.(\d+)\.recovery-(\d+)\.cbm$")
AUTOSAVE_SECONDS = "2"


def title(env, window):
    return xdo(env, "getwindowname", window)


def wait_for_title(env, window, expected, timeout=15):
    assert eventually(lambda: title(env, window) == expected, timeout), \
        f"title {title(env, window)!r}, expected {expected!r}"


def start_editor(xenv, tmp_path, terminal_factory, cmap=None, lay_out=True, args="",
                 pid_name="editor.pid", prefix="", folder=None):
    """The editor in tmp_path on the demo map (or on `cmap` written as the
    default map), autosaving every AUTOSAVE_SECONDS; its process id is
    written to `pid_name`. `prefix` runs before it (a change of user);
    `folder` is its working folder when not tmp_path."""
    if lay_out:
        lay_out_run_files(tmp_path)
    if cmap is not None:
        cbm.write(tmp_path / DEMO, cmap)
    pid_file = tmp_path / pid_name
    into = f"cd {folder} && " if folder is not None else ""
    term = terminal_factory(f"sh -c '{into}echo $$ > {pid_file}; "
                            f"CME_AUTOSAVE_SECONDS={AUTOSAVE_SECONDS} exec {prefix} {EDITOR} {args}'")
    window = find_window(xenv)
    focus(xenv, window)
    wait_until_running(term)
    return term, window, int(pid_file.read_text())


def press_times(env, keys, times):
    for _ in range(times):
        tap(env, keys)


def recovery_files(folder):
    """The store's recovery files in a folder (any map's)."""
    folder = Path(folder)
    if not folder.is_dir():
        return []
    return sorted(p.name for p in folder.iterdir() if RECOVERY_NAME.match(p.name))


def kept_line(name):
    return f"Unsaved changes kept in {name}"


def leftover_temporaries(folder):
    """Temporary files a save writes before renaming them over the target
    (".NAME.<random>.cme-save" and the like): none may stay."""
    return [p.name for p in Path(folder).iterdir() if ".cme-save" in p.name]


def notice_text(xenv, window, path):
    """The overlay's notice lines (below its six fixed lines), read by
    tesseract from an enlarged black-on-white copy."""
    from PIL import Image
    shot = screenshot(xenv, window, path)
    part = shot.convert("L").crop((8, 136, 620, 240))
    ink = part.point(lambda v: 0 if v > 130 else 255)
    big = path.with_name(path.stem + "-notice.png")
    ink.resize((ink.width * 3, ink.height * 3), Image.LANCZOS).save(big)
    out = subprocess.run(["tesseract", str(big), "-", "--psm", "6"], capture_output=True,
                         text=True, timeout=120)
    return out.stdout


def wait_for_notice(xenv, window, tmp_path, name, words):
    """Reads the notice until every word in `words` shows; returns the text."""
    seen = [""]

    def probe():
        seen[0] = notice_text(xenv, window, tmp_path / f"{name}.png")
        squeezed = " ".join(seen[0].split())
        return all(w in squeezed for w in words)

    eventually(probe, timeout=30, interval=0.5)
    return seen[0]


needs_ocr = pytest.mark.skipif(shutil.which("tesseract") is None,
                               reason="tesseract-ocr is not installed")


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
    term.wait_frames(FRAME_SLACK)  # the keys have been read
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
    files = recovery_files(tmp_path)
    assert len(files) == 1, files
    recovery = files[0]
    assert RECOVERY_NAME.match(recovery).group(1) == DEMO
    assert RECOVERY_NAME.match(recovery).group(2) == str(pid)
    assert (tmp_path / recovery).read_bytes() == (tmp_path / "expected.cbm").read_bytes()
    assert (tmp_path / DEMO).read_bytes() != (tmp_path / recovery).read_bytes()
    lines = [line.strip() for line in term.capture().splitlines()]
    assert lines.count(kept_line(recovery)) == 1, term.capture()
    # The line comes after the panel, once the terminal is restored.
    assert lines.index(kept_line(recovery)) >= 29, term.capture()
    assert not [p.name for p in tmp_path.iterdir() if p.name.endswith(".lock")], "lock removed"


def test_closing_the_terminal_keeps_unsaved_edits(xenv, tmp_path, terminal_factory):
    before, after = box_after_delete()
    term, window, pid = start_editor(xenv, tmp_path, terminal_factory, before)
    hold_key(xenv, "Delete", 0.6)
    wait_for_title(xenv, window, f"cubemap-editor - {DEMO} *")
    term.close()  # the terminal goes away: the editor gets SIGHUP
    assert eventually(lambda: not os.path.exists(f"/proc/{pid}"), 15), "the editor ended"
    cbm.write(tmp_path / "expected.cbm", after)
    files = recovery_files(tmp_path)
    assert files, "kept in a recovery file"
    assert (tmp_path / files[0]).read_bytes() == (tmp_path / "expected.cbm").read_bytes()


@pytest.mark.parametrize("name,end,status", ENDINGS, ids=[e[0] for e in ENDINGS])
def test_ending_without_edits_writes_and_says_nothing(xenv, tmp_path, terminal_factory,
                                                      name, end, status):
    before, _ = box_after_delete()
    term, window, pid = start_editor(xenv, tmp_path, terminal_factory, before)
    hold_key(xenv, "Tab", 0.3)  # copies a face: no map data changes
    hold_key(xenv, "l", 0.3)    # aligns the camera
    term.wait_frames(FRAME_SLACK)  # the keys have been read
    assert title(xenv, window) == f"cubemap-editor - {DEMO}"
    end(xenv, term, pid)
    assert term.exit_status() == status
    assert recovery_files(tmp_path) == []
    assert "Unsaved" not in term.capture()


@needs_ocr
def test_a_kill_after_an_autosave_is_told_at_the_next_start_opened_with_f5_and_saved(
        xenv, tmp_path, terminal_factory):
    before, after = box_after_delete()
    term, window, pid = start_editor(xenv, tmp_path, terminal_factory, before)
    hold_key(xenv, "Delete", 0.6)
    wait_for_title(xenv, window, f"cubemap-editor - {DEMO} *")
    cbm.write(tmp_path / "expected.cbm", after)
    expected = (tmp_path / "expected.cbm").read_bytes()
    # The autosave comes AUTOSAVE_SECONDS after the first change.
    assert eventually(lambda: recovery_files(tmp_path), 20), "the autosave wrote nothing"
    time.sleep(0.5)
    os.kill(pid, signal.SIGKILL)
    assert term.exit_status() == 128 + signal.SIGKILL
    files = recovery_files(tmp_path)
    assert len(files) == 1, files
    recovery = tmp_path / files[0]
    assert recovery.read_bytes() == expected, "a whole recovery file"
    assert not leftover_temporaries(tmp_path), "no half-written file is left"
    assert [p.name for p in tmp_path.iterdir() if p.name.endswith(".lock")], \
        "the killed editor's lock is left"

    # The next run on the same map: the overlay tells, F5 opens it, and the
    # recovery file stays until F3 has saved what it holds.
    term.close()
    term.status_file.unlink()
    term, window, pid2 = start_editor(xenv, tmp_path, terminal_factory, lay_out=False,
                                      pid_name="second.pid")
    text = wait_for_notice(xenv, window, tmp_path, "tell", ["Recovery", "beside", "F5"])
    assert "Recovery" in text and "F5" in text, text
    assert title(xenv, window) == f"cubemap-editor - {DEMO}"
    tap(xenv, "F5")
    wait_for_title(xenv, window, f"cubemap-editor - {DEMO} *")
    assert recovery.exists(), "opened, not yet saved: the recovery file stays"
    save_as(xenv, "Mudhaven")
    wait_for_title(xenv, window, f"cubemap-editor - {DEMO}")
    assert (tmp_path / DEMO).read_bytes() == expected
    assert eventually(lambda: not recovery.exists(), 10), "saved: the recovery file is gone"
    hold_key(xenv, "Escape", 0.3)
    assert term.exit_status() == 0
    assert recovery_files(tmp_path) == []
    assert not [p.name for p in tmp_path.iterdir() if p.name.endswith(".lock")], "lock removed"
    assert not leftover_temporaries(tmp_path)


@needs_ocr
def test_a_second_editor_on_the_same_map_is_told(xenv, tmp_path, terminal_factory):
    before, _ = box_after_delete()
    first, _, first_pid = start_editor(xenv, tmp_path, terminal_factory, before)
    second, _, second_pid = start_editor(xenv, tmp_path, terminal_factory, lay_out=False,
                                         pid_name="second.pid")

    def window_of(pid):
        found = eventually(lambda: xdo(xenv, "search", "--all", "--onlyvisible", "--pid", pid,
                                       "--name", "^cubemap-editor - .*$", check=False), 15)
        assert found, f"no window of process {pid}"
        return found.split()[0]

    first_window, window = window_of(first_pid), window_of(second_pid)
    focus(xenv, window)
    text = wait_for_notice(xenv, window, tmp_path, "second", ["Also", "another", "editor"])
    squeezed = " ".join(text.split())
    assert "Also open in another editor" in squeezed, text
    assert str(first_pid) in squeezed, text
    # Both may edit; their recovery files never meet.
    hold_key(xenv, "Delete", 0.6)
    hold_key(xenv, "Escape", 0.3)
    assert second.exit_status() == 0
    focus(xenv, first_window)
    hold_key(xenv, "Delete", 0.6)
    hold_key(xenv, "Escape", 0.3)
    assert first.exit_status() == 0
    files = recovery_files(tmp_path)
    assert len(files) == 2, files
    assert len({RECOVERY_NAME.match(f).group(2) for f in files}) == 2, "each editor's own"


def test_a_map_in_a_folder_that_cannot_be_written_keeps_its_work_in_the_users_folder(
        xenv, tmp_path, terminal_factory):
    before, after = box_after_delete()
    # A folder every user may pass through, holding the read-only map
    # folder and the state folder that XDG_STATE_HOME names.
    base = Path(tempfile.mkdtemp(prefix="cme-readonly-", dir="/tmp"))
    try:
        os.chmod(base, 0o755)
        maps = base / "maps"
        maps.mkdir()
        lay_out_run_files(maps)
        cbm.write(maps / DEMO, before)
        state = base / "state"
        state.mkdir()
        os.chmod(state, 0o777)
        prefix = ""
        if os.geteuid() == 0:
            # root may write into any folder: the editor runs as nobody.
            if shutil.which("setpriv") is None:
                pytest.skip("no way to run the editor as an ordinary user")
            prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups"
        for item in maps.rglob("*"):
            os.chmod(item, 0o755 if item.is_dir() else 0o644)
        os.chmod(maps, 0o555)
        env_state = f"XDG_STATE_HOME={state}"
        term, window, pid = start_editor(xenv, tmp_path, terminal_factory, lay_out=False,
                                         prefix=f"env {env_state} {prefix}".strip(),
                                         folder=maps)
        hold_key(xenv, "Delete", 0.6)
        wait_for_title(xenv, window, f"cubemap-editor - {DEMO} *")
        store = state / "cubemap-editor" / "recovery"
        # The autosave goes to the per-user folder.
        assert eventually(lambda: recovery_files(store), 20), "the autosave wrote nothing"
        hold_key(xenv, "Escape", 0.3)
        assert term.exit_status() == 0
        files = recovery_files(store)
        cbm.write(base / "expected.cbm", after)
        newest = max(files, key=lambda f: int(RECOVERY_NAME.match(f).group(3)))
        assert (store / newest).read_bytes() == (base / "expected.cbm").read_bytes()
        # The long line wraps at the terminal's width.
        assert kept_line(f"{store}/{newest}") in term.capture().replace("\n", ""), term.capture()
        assert recovery_files(maps) == []
        assert not [p for p in store.iterdir() if p.name.endswith(".lock")], "lock removed"
        # cbm recover lists it for the map.
        listed = subprocess.run([str(Path(EDITOR).parents[2] / "src" / "cli" / "cbm"), "recover",
                                 str(maps / DEMO)], capture_output=True, text=True,
                                env=dict(os.environ, XDG_STATE_HOME=str(state)))
        assert listed.returncode == 0, listed.stderr
        assert f"{store}/{newest}" in listed.stdout, listed.stdout
        assert "newer than the map" in listed.stdout, listed.stdout
    finally:
        os.chmod(base / "maps", 0o755)
        shutil.rmtree(base, ignore_errors=True)
