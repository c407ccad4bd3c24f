"""The map commands in the real program: the demo map at start-up, F1, F3
and F2 typed through the window, checked with an independent reader."""

import cbm
from conftest import (EDITOR, eventually, find_window, focus, hold_key, lay_out_run_files,
                      wait_for_file, wait_until_running, xdo)
from test_editing import save_as, tap


def panel_row(term, index):
    rows = term.capture().splitlines()
    return rows[index] if index < len(rows) else ""


def answer(env, text):
    xdo(env, "type", "--delay", "50", text)
    tap(env, "Return")


def test_new_save_load_and_a_failed_load(xenv, tmp_path, terminal_factory):
    lay_out_run_files(tmp_path)
    demo = cbm.read(tmp_path / "Mudhaven.cbm")
    term = terminal_factory(str(EDITOR))
    focus(xenv, find_window(xenv))
    rows = wait_until_running(term).splitlines()
    assert rows[5] == "Dimensiones: " + ",".join(map(str, demo.bounds))
    assert rows[6] == "Origen XYZ : " + ",".join(map(str, demo.start[:3]))
    assert rows[7] == "Pan,Til,Rol: " + ",".join(map(str, demo.start[3:]))

    # F1 with 20, 9 and 2.5: bounds 20, 9, 2 (2.5 goes to the even 2).
    tap(xenv, "F1")
    for entry in ("20", "9", "2.5"):
        answer(xenv, entry)
    save_as(xenv, "fresh")
    wait_for_file(tmp_path / "fresh.cbm")
    fresh = cbm.read(tmp_path / "fresh.cbm")
    assert fresh.bounds == (20, 9, 2)
    assert fresh.start[:3] == (1050, 450, 150)
    assert fresh.start[3:] == demo.start[3:], "a new map keeps the start angles"
    empty = [index for index, (solid, _) in fresh.cells.items() if solid == 0]
    assert empty == [(10, 4, 1)]
    assert all(faces == {s: (0, 1, 1) for s in range(1, 7)} for _, faces in fresh.cells.values())

    # F2 loads it back (the panel's map rows follow); F3 writes the same bytes.
    tap(xenv, "F2")
    answer(xenv, "fresh")
    assert eventually(lambda: panel_row(term, 5).startswith("Dimensiones: 20,9,2")), \
        term.capture()
    save_as(xenv, "again.map")
    wait_for_file(tmp_path / "again.map")
    assert (tmp_path / "again.map").read_bytes() == (tmp_path / "fresh.cbm").read_bytes()

    # A name that does not exist: the panel says so, a key, then the window's
    # message and a key; the editor goes on, and no file is made.
    tap(xenv, "F2")
    answer(xenv, "nosuch")
    assert eventually(lambda: panel_row(term, 14) == "Error leyendo mapa"), term.capture()
    tap(xenv, "space")
    tap(xenv, "space")
    assert not (tmp_path / "nosuch.cbm").exists()
    assert term.exit_status(timeout=1) is None, "a failed load does not end the editor"
    save_as(xenv, "still")
    wait_for_file(tmp_path / "still.cbm")
    assert (tmp_path / "still.cbm").read_bytes() == (tmp_path / "fresh.cbm").read_bytes()

    hold_key(xenv, "Escape", 0.3)
    assert term.exit_status() == 0


def test_without_the_default_map_the_editor_ends_after_two_keys(xenv, tmp_path,
                                                                terminal_factory):
    term = terminal_factory(str(EDITOR))
    focus(xenv, find_window(xenv))
    assert eventually(lambda: panel_row(term, 14) == "Error leyendo mapa"), term.capture()
    tap(xenv, "space")
    assert term.exit_status(timeout=1) is None
    tap(xenv, "space")
    assert term.exit_status() == 0
    assert not (tmp_path / "Mudhaven.cbm").exists()
    assert "F1: NUEVO MAPA" not in term.capture(), "the key help is never written"
