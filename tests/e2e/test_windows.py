"""The Windows editor (the 64-bit cross build) under Wine, driven as the
Linux editor's tests drive it: a tmux terminal holds Wine's console, so the
status panel is read from tmux's screen with its colours, and the keys go
to the window through xdotool. A map saved after the same keys is compared
byte for byte with the one the Linux editor saves.

The Windows build is build/windows-x64 (scripts/test makes it) or the
folder named by CME_WINDOWS_BUILD_DIR. The 32-bit build (build/windows-x86
or CME_WINDOWS_X86_BUILD_DIR) gets a shorter run under 32-bit Wine: window,
panel, a key, Escape."""
import os
import re
import shutil
import subprocess
import time
from pathlib import Path

import pytest

import cbm
from conftest import (EDITOR, SOURCE_DIR, Terminal, eventually, find_window, focus, hold_key,
                      lay_out_run_files, wait_for_file, wait_until_running, window_geometry, xdo)
from test_camera import live_field, settled_field
from test_editing import hollow_box, save_as, tap
from test_map_files import panel_row
from test_status_panel import BRIGHT_CYAN, BRIGHT_GREEN, HELP, first_cell_colours
from test_unsaved_work import (DEMO, box_after_delete, kept_line, recovery_files,
                               wait_for_title)

WINDOWS_BUILD = Path(os.environ.get("CME_WINDOWS_BUILD_DIR",
                                    SOURCE_DIR / "build" / "windows-x64"))
WINDOWS_X86_BUILD = Path(os.environ.get("CME_WINDOWS_X86_BUILD_DIR",
                                        SOURCE_DIR / "build" / "windows-x86"))
WINE = shutil.which("wine")


def editor_of(build):
    return build / "src" / "app" / "cubemap-editor.exe"


def needs_build(build):
    return pytest.mark.skipif(
        WINE is None or not editor_of(build).exists(),
        reason=f"no Windows build at {editor_of(build)} (scripts/test makes it) or no wine")


def wine_runs_32_bit_programs():
    """Debian's 32-bit Wine loader (wine32) is there and starts: it cannot
    on a kernel without IA-32 emulation (scripts/test then does not install
    it)."""
    loader = Path("/usr/lib/wine/wine")
    if not os.access(loader, os.X_OK):
        return False
    try:
        return subprocess.run([loader, "--version"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=60).returncode == 0
    except OSError:
        return False


needs_x64 = needs_build(WINDOWS_BUILD)
needs_x86 = needs_build(WINDOWS_X86_BUILD)
if editor_of(WINDOWS_X86_BUILD).exists() and not wine_runs_32_bit_programs():
    needs_x86 = pytest.mark.skip(reason="no 32-bit Wine that runs on this machine (wine32; "
                                        "a kernel without IA-32 emulation runs none)")


def make_wine_env(xenv, build, arch):
    """Wine in the Windows build's own Wine folder, quiet; a 32-bit build's
    folder is a 32-bit one (WINEARCH=win32). The console of a program
    started from a terminal is that terminal."""
    env = dict(xenv)
    env["WINEPREFIX"] = str(build / "wine")
    env["WINEDEBUG"] = "-all"
    env["WINEARCH"] = arch
    return env


@pytest.fixture
def wine_env(xenv):
    env = make_wine_env(xenv, WINDOWS_BUILD, "win64")
    # A Wine server still running from the unit tests keeps the desktop it
    # made without this display (1024 x 768), and the system fits every
    # window into it, cutting the editor's client area. A fresh server
    # makes its desktop on the test's own display.
    end_wine_server(env)
    yield env
    end_wine_server(env)


def end_wine_server(env):
    subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)
    subprocess.run(["wineserver", "-w"], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)


@pytest.fixture
def wine32_env(xenv):
    env = make_wine_env(xenv, WINDOWS_X86_BUILD, "win32")
    end_wine_server(env)
    yield env
    end_wine_server(env)


def start_windows_editor(wine_env, tmp_path, terminal_factory, cmap, build=WINDOWS_BUILD):
    lay_out_windows_run_files(tmp_path, build)
    cbm.write(tmp_path / "Mudhaven.cbm", cmap)
    term = terminal_factory(f"cd {tmp_path} && env WINEPREFIX={wine_env['WINEPREFIX']} "
                            f"WINEARCH={wine_env['WINEARCH']} WINEDEBUG=-all "
                            f"{WINE} {editor_of(build)}")
    window = find_window(wine_env, timeout=90)  # Wine's first start in a folder is slow
    focus(wine_env, window)
    wait_until_running(term, timeout=60)
    return term, window


def lay_out_windows_run_files(folder, build):
    made = build / "run-files"
    shutil.copytree(made / "Textures", folder / "Textures")


def edit_and_save(env, name):
    """The same keys for both editors: the texture of the face in front
    steps up once a frame to its last value (24), then F3 saves. Held long
    enough for 24 frames at the few frames a second that Wine on a
    software renderer may draw."""
    hold_key(env, "KP_Add", 6.0)
    save_as(env, name)


def panel_z(term):
    match = re.search(r"Z:\s*(-?[0-9.]+)", panel_row(term, 0))
    return float(match.group(1)) if match else None


@needs_x86
def test_32_bit_editor_opens_its_window_moves_and_ends_with_escape(wine32_env, tmp_path,
                                                                  terminal_factory):
    # The program really is the 32-bit one.
    header = editor_of(WINDOWS_X86_BUILD).read_bytes()
    assert header[:2] == b"MZ"
    pe = int.from_bytes(header[0x3C:0x40], "little")
    assert header[pe + 4:pe + 6] == (0x014C).to_bytes(2, "little"), "not an i386 program"

    term, window = start_windows_editor(wine32_env, tmp_path, terminal_factory, hollow_box(),
                                        build=WINDOWS_X86_BUILD)
    sizes = []
    assert eventually(lambda: sizes.append(window_geometry(wine32_env, window))
                      or sizes[-1] == (1024, 768), timeout=10), f"window sizes seen: {sizes[-3:]}"
    plain = term.capture().splitlines()
    assert plain[0].startswith("X:"), term.capture()
    before = panel_z(term)
    hold_key(wine32_env, "w", 0.5)
    assert eventually(lambda: panel_z(term) not in (None, before)), term.capture()
    hold_key(wine32_env, "Escape", 0.3)
    assert term.exit_status(timeout=30) == 0


@needs_x64
def test_window_panel_keys_and_saves_as_the_linux_editor(wine_env, xenv, tmp_path,
                                                         terminal_factory):
    box = hollow_box()
    windows_folder = tmp_path / "windows"
    windows_folder.mkdir()
    term, window = start_windows_editor(wine_env, windows_folder, terminal_factory, box)

    # Wine may still be placing the window's frame while the first frames
    # run; the client area must settle at the asked size.
    sizes = []
    assert eventually(lambda: sizes.append(window_geometry(wine_env, window))
                      or sizes[-1] == (1024, 768), timeout=10), f"window sizes seen: {sizes[-3:]}"

    # The key help in bright cyan and the live rows in bright green, as the
    # Linux editor writes them.
    plain = term.capture().splitlines()
    colours = first_cell_colours(term.capture(colours=True))
    for row, text in HELP.items():
        assert plain[row - 1] == text, (row, plain[row - 1])
        assert colours[row - 1] == BRIGHT_CYAN, (row, colours[row - 1])
    assert plain[0].startswith("X:"), plain[0]
    assert colours[0] == BRIGHT_GREEN, colours[0]

    # Holding W moves the camera: the panel's Z changes.
    before = panel_z(term)
    hold_key(wine_env, "w", 0.5)
    assert eventually(lambda: panel_z(term) not in (None, before)), term.capture()
    # Back to where it started: the same keys then pick the same face.
    hold_key(wine_env, "s", 0.5)
    hold_key(wine_env, "l", 0.3)  # snap to the grid

    edit_and_save(wine_env, "edited")
    wait_for_file(windows_folder / "edited.cbm")

    # F2 of a name that does not exist keeps the map: the panel says so, a
    # key, the window's message, a key, and a save gives the same bytes.
    tap(wine_env, "F2")
    xdo(wine_env, "type", "--delay", "50", "nosuch")
    tap(wine_env, "Return")
    assert eventually(lambda: panel_row(term, 14) == "Error leyendo mapa"), term.capture()
    tap(wine_env, "space")
    tap(wine_env, "space")
    assert not (windows_folder / "nosuch.cbm").exists()
    save_as(wine_env, "kept")
    wait_for_file(windows_folder / "kept.cbm")
    assert (windows_folder / "kept.cbm").read_bytes() == \
        (windows_folder / "edited.cbm").read_bytes()

    hold_key(wine_env, "Escape", 0.3)
    assert term.exit_status(timeout=30) == 0

    # The Linux editor, the same map and keys (its terminal keeps its exit
    # status in the same file).
    term.status_file.unlink()
    linux_folder = tmp_path / "linux"
    linux_folder.mkdir()
    lay_out_run_files(linux_folder)
    cbm.write(linux_folder / "Mudhaven.cbm", box)
    linux = terminal_factory(f"cd {linux_folder} && {EDITOR}")
    focus(xenv, find_window(xenv))
    wait_until_running(linux)
    hold_key(xenv, "w", 0.5)
    hold_key(xenv, "s", 0.5)
    hold_key(xenv, "l", 0.3)
    edit_and_save(xenv, "edited")
    wait_for_file(linux_folder / "edited.cbm")
    hold_key(xenv, "Escape", 0.3)
    assert linux.exit_status() == 0

    windows_map = (windows_folder / "edited.cbm").read_bytes()
    assert windows_map != cbm_bytes(box), "the keys changed the map"
    assert windows_map == (linux_folder / "edited.cbm").read_bytes()


def cbm_bytes(cmap):
    path = Path(os.environ.get("TMPDIR", "/tmp")) / f"cme-reference-{os.getpid()}.cbm"
    cbm.write(path, cmap)
    data = path.read_bytes()
    path.unlink()
    return data


def pointer_on_screen(env):
    values = dict(line.split("=", 1)
                  for line in xdo(env, "getmouselocation", "--shell").splitlines() if "=" in line)
    return int(values["X"]), int(values["Y"])


def client_centre_on_screen(env, window):
    values = dict(line.split("=", 1)
                  for line in xdo(env, "getwindowgeometry", "--shell", window).splitlines()
                  if "=" in line)
    return int(values["X"]) + 511, int(values["Y"]) + 383


@needs_x64
def test_mouse_look_turns_the_camera_and_puts_the_pointer_back_at_the_centre(
        wine_env, tmp_path, terminal_factory):
    """The pointer at rest stays at the window centre; each move turns the
    camera and the pointer goes back to the centre, on the screen as on the
    panel."""
    term, window = start_windows_editor(wine_env, tmp_path, terminal_factory, hollow_box())
    centre = client_centre_on_screen(wine_env, window)
    assert eventually(lambda: "MOUSE:511 383" in term.capture()), term.capture()
    assert eventually(lambda: pointer_on_screen(wine_env) == centre), \
        (pointer_on_screen(wine_env), centre)
    pan = settled_field(term, "PAN:")
    for step in range(3):
        xdo(wine_env, "mousemove_relative", "--", 60, 0)
        assert eventually(lambda: pointer_on_screen(wine_env) == centre), \
            (step, pointer_on_screen(wine_env), centre)
    # Each move turned the view: the pan is no longer what it settled at.
    assert eventually(lambda: live_field(term.capture(), "PAN:") != pan), term.capture()
    assert eventually(lambda: "MOUSE:511 383" in term.capture()), term.capture()
    hold_key(wine_env, "Escape", 0.3)
    assert term.exit_status(timeout=30) == 0


@needs_x64
def test_ctrl_c_keeps_unsaved_edits_and_resets_the_console(wine_env, tmp_path, terminal_factory):
    before, after = box_after_delete()
    term, window = start_windows_editor(wine_env, tmp_path, terminal_factory, before)
    hold_key(wine_env, "Delete", 0.6)
    wait_for_title(wine_env, window, f"cubemap-editor - {DEMO} *")
    term.send("C-c")
    # Ended as Ctrl+C ends a Windows program (its status is that code's
    # low byte), after the edits went to the recovery file.
    assert term.exit_status(timeout=30) == 0xC000013A & 0xFF
    cbm.write(tmp_path / "expected.cbm", after)
    files = recovery_files(tmp_path)
    assert len(files) == 1, files
    assert (tmp_path / files[0]).read_bytes() == (tmp_path / "expected.cbm").read_bytes()
    lines = [line.strip() for line in term.capture().splitlines()]
    assert lines.count(kept_line(files[0])) == 1, term.capture()
    # The console's own screen is back as the program found it (empty: the
    # program was the terminal's first command), and what comes after the
    # program starts where the cursor stood, in the terminal's own colours.
    assert not alternate_screen_on(term)
    assert lines[:2] == [kept_line(files[0]), Terminal.AFTER], term.capture()
    assert not any(line.startswith(("X:", "F1:")) for line in lines), term.capture()
    assert first_cell_colours(term.capture(colours=True))[1] is None, term.capture()


@needs_x64
def test_german_layout_ctrl_z_undoes_and_ctrl_y_redoes(wine_env, tmp_path, terminal_factory):
    """Under a German layout Wine gives the key marked Z (where a US
    keyboard has Y) the virtual key Z: Ctrl on it undoes, while W still
    moves."""
    from test_keys import FRONT, set_layout
    set_layout(wine_env, "de")
    try:
        box = hollow_box([(FRONT, {s: (7, 1, 1) for s in range(1, 7)})])
        term, window = start_windows_editor(wine_env, tmp_path, terminal_factory, box)
        loaded = (tmp_path / "Mudhaven.cbm").read_bytes()
        hold_key(wine_env, "Delete", 0.3)
        save_as(wine_env, "edited")
        wait_for_file(tmp_path / "edited.cbm")
        wait_for_title(wine_env, window, "cubemap-editor - edited.cbm")
        tap(wine_env, "ctrl+z")
        wait_for_title(wine_env, window, "cubemap-editor - edited.cbm *")
        save_as(wine_env, "undone")
        wait_for_file(tmp_path / "undone.cbm")
        assert (tmp_path / "undone.cbm").read_bytes() == loaded, "Ctrl+Z undid the edit"
        wait_for_title(wine_env, window, "cubemap-editor - undone.cbm")
        tap(wine_env, "ctrl+y")
        wait_for_title(wine_env, window, "cubemap-editor - undone.cbm *")
        before = panel_z(term)
        hold_key(wine_env, "w", 0.5)
        assert eventually(lambda: panel_z(term) not in (None, before)), term.capture()
        hold_key(wine_env, "Escape", 0.3)
        assert term.exit_status(timeout=30) == 0
    finally:
        set_layout(wine_env, "us")

def dark_share(image, box):
    """The share of nearly black pixels (the clear colour) in a part of an
    image."""
    pixels = list(image.crop(box).getdata())
    return sum(1 for p in pixels if max(p) < 12) / len(pixels)


@needs_x64
def test_resized_and_full_screen_the_scene_fills_the_window(wine_env, tmp_path,
                                                           terminal_factory):
    """The Windows window follows a new size from the window system and F11:
    the scene covers the whole client area (a textured wall fills the view),
    with no strip of the clear colour where the old viewport ended."""
    from conftest import screenshot
    from test_render import WATER, wall_in_front
    term, window = start_windows_editor(wine_env, tmp_path, terminal_factory,
                                        wall_in_front(WATER, 1, 1))
    assert eventually(lambda: window_geometry(wine_env, window) == (1024, 768), timeout=10)
    hold_key(wine_env, "F4", 0.2)  # the overlay hidden

    def fills(size, name):
        def probe():
            if window_geometry(wine_env, window) != size:
                return False
            shot = screenshot(wine_env, window, tmp_path / f"{name}.png")
            width, height = shot.size
            strips = [(0, 0, width, 24), (width - 24, 0, width, height),
                      (0, 0, 24, height), (0, height - 24, width, height)]
            return shot.size == size and all(dark_share(shot, s) < 0.01 for s in strips)
        return eventually(probe, timeout=30, interval=0.5)

    xdo(wine_env, "windowmove", window, 0, 0)  # room on the screen for the new size
    xdo(wine_env, "windowsize", window, 1200, 900)
    assert fills((1200, 900), "resized"), window_geometry(wine_env, window)

    hold_key(wine_env, "F11", 0.2)
    assert fills((1280, 1024), "full-screen"), window_geometry(wine_env, window)

    hold_key(wine_env, "F11", 0.2)
    assert fills((1200, 900), "windowed-again"), window_geometry(wine_env, window)

    hold_key(wine_env, "Escape", 0.3)
    assert term.exit_status(timeout=30) == 0


def history(term):
    """The terminal's whole text: its scrollback, then its screen."""
    return subprocess.run(["tmux", "-L", term.name, "capture-pane", "-p", "-S", "-", "-t",
                           term.name], env=term.env, capture_output=True, text=True,
                          check=True).stdout.splitlines()


def alternate_screen_on(term):
    return subprocess.run(["tmux", "-L", term.name, "display-message", "-p", "-t", term.name,
                           "#{alternate_on}"], env=term.env, capture_output=True, text=True,
                          check=True).stdout.strip() == "1"


@needs_x64
def test_the_panel_takes_the_console_window_and_leaves_the_scrollback_as_it_was(
        wine_env, tmp_path, terminal_factory):
    """A console whose buffer already holds 200 lines of a shell's output:
    the panel's rows are the window's top rows, and after the end the
    console shows and keeps what it showed and kept before."""
    lay_out_windows_run_files(tmp_path, WINDOWS_BUILD)
    cbm.write(tmp_path / "Mudhaven.cbm", hollow_box())
    term = terminal_factory()  # an interactive shell
    term.send("for i in $(seq 1 200); do echo shell line $i; done", "Enter")
    assert eventually(lambda: term.capture().splitlines()[-1:] == [Terminal.PROMPT.strip()]
                      and "shell line 200" in term.capture()), term.capture()
    before = term.capture().splitlines()
    assert before[0].startswith("shell line "), before[0]  # the window is full
    term.send(f"env WINEPREFIX={wine_env['WINEPREFIX']} WINEARCH={wine_env['WINEARCH']} "
              f"WINEDEBUG=-all {WINE} {editor_of(WINDOWS_BUILD)}; echo exit=$?", "Enter")
    focus(wine_env, find_window(wine_env, timeout=90))
    wait_until_running(term, timeout=60)

    # The window's rows 1 to 29 are the panel's, the shell's lines gone from
    # view; the panel is on a screen of its own.
    plain = term.capture().splitlines()
    assert plain[0].startswith("X:"), term.capture()
    for row, text in HELP.items():
        assert plain[row - 1] == text, (row, term.capture())
    assert not any("shell line" in line for line in plain), term.capture()
    assert alternate_screen_on(term)

    hold_key(wine_env, "Escape", 0.3)
    assert eventually(lambda: "exit=0" in term.capture(), timeout=30), term.capture()
    # The window shows what it showed before, the command's line (two rows:
    # it is longer than the window is wide), what the shell said after it
    # and the prompt below, all of it scrolled up by as many rows as those
    # took.
    after = term.capture().splitlines()
    assert not alternate_screen_on(term)
    typed = before.index(Terminal.PROMPT.strip())
    command = next(i for i, line in enumerate(after)
                   if line.startswith(Terminal.PROMPT + "env WINEPREFIX"))
    assert command > 0 and after[:command] == before[typed - command:typed], term.capture()
    assert after[command + 2:command + 4] == ["exit=0", Terminal.PROMPT.strip()], term.capture()
    # The whole buffer: every line of the shell once, in order, and nothing
    # of the panel.
    lines = history(term)
    shell = [line for line in lines if line.startswith("shell line")]
    assert shell == [f"shell line {i}" for i in range(1, 201)], lines
    panel = [line for line in lines if line.startswith(("X:", "PAN:", "F1:", "Dimensiones"))]
    assert panel == [], lines


@needs_x64
def test_the_windows_console_cases_pass_in_a_console(wine_env, tmp_path, terminal_factory):
    """The console writer's Windows tests that need a console (ctest gives
    them none under Wine): run in a terminal, none may fail or skip."""
    program = WINDOWS_BUILD / "tests" / "platform_tests.exe"
    if not program.exists():
        pytest.skip(f"no {program} (scripts/test builds it)")
    term = terminal_factory(f"env WINEPREFIX={wine_env['WINEPREFIX']} WINEDEBUG=-all {WINE} "
                            f"{program} --gtest_filter='Win32Console*' "
                            f"--gtest_output=xml:console.xml")
    assert term.exit_status(timeout=120) == 0, term.capture()
    report = (tmp_path / "console.xml").read_text()
    cases = dict(re.findall(r'<testcase name="(\w+)"[^>]*result="(\w+)"', report))
    for name in ("CellsGetTheTextAndTheAttributeCountedFromTheWindowsTopLeftCell",
                 "InPlaceThePanelTakesTheWindowsTopRowsAndTheEndGivesEverythingBack",
                 "InVirtualTerminalModeTheConsolesOwnScreenIsNeverWritten",
                 "ABatchsBytesNeverReachAFilePutOnStandardOutputBeforeItsFlush"):
        assert cases.get(name) == "completed", (name, cases)
    assert "<skipped" not in report and "<failure" not in report, report
