"""The editor's command line: the map named when it starts, --help,
--version and unknown options (no window for any of them), and the
textures found from any working folder once installed."""
import os
import subprocess

import pytest

import cbm
from conftest import (BUILD_DIR, EDITOR, eventually, find_window, focus, hold_key,
                      WINDOW_NAME, lay_out_run_files, screenshot, wait_until_running, xdo)
from test_editing import tap
from test_map_files import panel_row
from test_render import WATER, median_colour, wall_in_front


def test_the_map_named_on_the_command_line_is_opened(xenv, tmp_path, terminal_factory):
    lay_out_run_files(tmp_path)  # the demo map is there too, and is not the one opened
    castle = cbm.CubeMapFile((9, 5, 7), (450, 250, 350, 90, 0, 0), {})
    cbm.write(tmp_path / "castle.cbm", castle)
    term = terminal_factory(f"{EDITOR} castle")  # ".cbm" is added, as at F2
    window = find_window(xenv)
    focus(xenv, window)
    wait_until_running(term)
    assert xdo(xenv, "getwindowname", window) == "cubemap-editor - castle.cbm"
    assert panel_row(term, 5) == "Dimensiones: 9,5,7", term.capture()
    assert panel_row(term, 6) == "Origen XYZ : 450,250,350"
    assert panel_row(term, 7) == "Pan,Til,Rol: 90,0,0"
    hold_key(xenv, "Escape", 0.3)
    assert term.exit_status() == 0


def test_a_named_map_that_cannot_be_loaded_ends_as_a_missing_default_map(xenv, tmp_path,
                                                                         terminal_factory):
    lay_out_run_files(tmp_path)
    term = terminal_factory(f"{EDITOR} nosuch")
    focus(xenv, find_window(xenv))
    assert eventually(lambda: panel_row(term, 14) == "Error leyendo mapa"), term.capture()
    tap(xenv, "space")
    assert term.exit_status(timeout=1) is None
    tap(xenv, "space")
    assert term.exit_status() == 0
    assert not (tmp_path / "nosuch.cbm").exists()
    assert "F1: NUEVO MAPA" not in term.capture(), "the key help is never written"


def editor_windows(env):
    return xdo(env, "search", "--name", f"^{WINDOW_NAME}$", check=False)


@pytest.mark.parametrize("args, status, out_start, err_has", [
    (["--help"], 0, "Usage: cubemap-editor [MAP]", None),
    (["--version"], 0, "cubemap-editor 1.", None),
    (["--bogus"], 2, "", "unknown option --bogus"),
    (["a.cbm", "b.cbm"], 2, "", "one too many"),
])
def test_help_version_and_usage_errors_open_no_window(xenv, tmp_path, args, status, out_start,
                                                      err_has):
    # With a display at hand and without one: neither makes a difference.
    for env in (xenv, {k: v for k, v in xenv.items() if k != "DISPLAY"}):
        result = subprocess.run([str(EDITOR), *args], cwd=tmp_path, env=env,
                                capture_output=True, text=True, timeout=30)
        assert result.returncode == status, result.stderr
        assert result.stdout.startswith(out_start), result.stdout
        if err_has:
            assert result.stdout == ""
            assert err_has in result.stderr and "Usage: cubemap-editor [MAP]" in result.stderr
        else:
            assert result.stderr == ""
    assert editor_windows(xenv) == ""
    assert sorted(os.listdir(tmp_path)) == [], "nothing is read or made in the working folder"


@pytest.fixture(scope="module")
def installed(tmp_path_factory):
    """The build installed with `cmake --install` under a prefix of its own."""
    prefix = tmp_path_factory.mktemp("prefix")
    subprocess.run(["cmake", "--install", str(BUILD_DIR), "--prefix", str(prefix)],
                   check=True, capture_output=True)
    return prefix


def test_installed_it_shows_its_textures_started_from_any_folder(xenv, tmp_path,
                                                                  terminal_factory, installed):
    # A working folder with a map and nothing else: the textures come from
    # the installed data folder. The build's own editor, which has no data
    # folder beside it, finds none there and draws the wall white.
    cbm.write(tmp_path / "Mudhaven.cbm", wall_in_front(WATER, 1, 1))
    shots = {}
    for name, editor in (("installed", installed / "bin" / "cubemap-editor"),
                         ("build", EDITOR)):
        term = terminal_factory(str(editor))
        window = find_window(xenv)
        focus(xenv, window)
        wait_until_running(term)
        shots[name] = median_colour(screenshot(xenv, window, tmp_path / f"{name}.png"),
                                    (312, 184, 712, 584))
        hold_key(xenv, "Escape", 0.3)
        assert term.exit_status() == 0
        assert eventually(lambda: editor_windows(xenv) == "", 10)
    r, g, b = shots["installed"]
    assert abs(r - 44) < 30 and abs(g - 92) < 30 and abs(b - 170) < 30, shots
    assert shots["build"] == (255, 255, 255), shots
    assert not (tmp_path / "Textures").exists(), "nothing is made in the working folder"


def test_the_install_holds_both_programs_the_run_files_and_a_valid_desktop_entry(installed):
    data = installed / "share" / "cubemap-editor"
    assert (installed / "bin" / "cubemap-editor").is_file()
    assert (installed / "bin" / "cbm").is_file()
    assert len(list((data / "Textures").glob("*.BMP"))) == 25
    assert (data / "Mudhaven.cbm").read_bytes() == (BUILD_DIR / "run-files" / "Mudhaven.cbm").read_bytes()
    entry = installed / "share" / "applications" / "cubemap-editor.desktop"
    result = subprocess.run(["desktop-file-validate", str(entry)], capture_output=True, text=True)
    assert result.returncode == 0 and result.stdout == "", result.stdout + result.stderr
    text = entry.read_text()
    assert "Terminal=true\n" in text
    # A map file the desktop hands over is opened, else the demo map.
    assert ('Exec=sh -c "exec \\\\"' f'{installed}/bin/cubemap-editor' '\\\\" '
            '\\\\"\\\\${1:-' f'{data}/Mudhaven.cbm' '}\\\\"" sh %f\n') in text


def desktop_exec(entry, files):
    """The desktop entry's Exec line as a desktop runs it: read and split by
    GLib (GKeyFile undoes the value's escapes, g_shell_parse_argv the
    quoting), %f replaced by the file or left out."""
    import gi
    gi.require_version("GLib", "2.0")
    from gi.repository import GLib
    keys = GLib.KeyFile()
    keys.load_from_file(str(entry), GLib.KeyFileFlags.NONE)
    ok, args = GLib.shell_parse_argv(keys.get_string("Desktop Entry", "Exec"))
    assert ok
    at = args.index("%f")
    return args[:at] + files + args[at + 1:]


@pytest.mark.parametrize("with_file", [True, False])
def test_the_desktop_entry_opens_the_file_it_is_given_else_the_demo_map(
        xenv, tmp_path, terminal_factory, installed, with_file):
    import shlex
    entry = installed / "share" / "applications" / "cubemap-editor.desktop"
    castle = tmp_path / "my maps" / "castle.cbm"
    castle.parent.mkdir()
    cbm.write(castle, cbm.CubeMapFile((9, 5, 7), (450, 250, 350, 90, 0, 0), {}))
    command = desktop_exec(entry, [str(castle)] if with_file else [])
    term = terminal_factory(shlex.join(command))
    window = find_window(xenv)
    focus(xenv, window)
    wait_until_running(term)
    shown = castle if with_file else installed / "share" / "cubemap-editor" / "Mudhaven.cbm"
    assert xdo(xenv, "getwindowname", window) == f"cubemap-editor - {shown}"
    hold_key(xenv, "Escape", 0.3)
    assert term.exit_status() == 0
