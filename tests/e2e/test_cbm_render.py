"""Pictures of maps from the map tool (`cbm render`), drawn without a window
by the editor's own renderer: the start view of the demo map is the very
picture the editor shows at start with the overlay hidden, and an overview
shows the top of every cell of a map larger than the editor's view box."""
import struct
import subprocess

import pytest
from PIL import Image, ImageChops

import cbm
from conftest import (BUILD_DIR, EDITOR, eventually, find_window, focus,
                      hold_key, lay_out_run_files, screenshot, wait_until_running, xdo)

CBM = BUILD_DIR / "src" / "cli" / "cbm"


def render(cwd, *args, env=None):
    return subprocess.run([str(CBM), "render", *map(str, args)], cwd=cwd, env=env,
                          capture_output=True, text=True, timeout=120)


def differing_pixels(a, b):
    diff = ImageChops.difference(a, b).convert("L")
    return sum(1 for value in diff.getdata() if value), diff.getbbox()


def test_start_view_is_the_editors_picture_at_start_with_the_overlay_hidden(
        xenv, tmp_path, terminal_factory):
    lay_out_run_files(tmp_path)
    result = render(tmp_path, "--view", "start", "--size", "1024x768", "Mudhaven.cbm",
                    tmp_path / "start.png")
    assert result.returncode == 0, result.stderr
    assert result.stderr == "", "every texture was found"
    rendered = Image.open(tmp_path / "start.png")
    assert rendered.mode == "RGB" and rendered.size == (1024, 768)

    # The editor's mouse look counts the first pointer reading it gets as a
    # move from (0, 0) to the window centre, which turns the view by 2.5
    # degrees right and down over the first frames. With the pointer away
    # from where the window opens, the first frame reads no pointer (the
    # window has not seen it enter yet), puts it to the centre and takes
    # that as the reference, so the view stays at the start angles: the
    # picture of the start position as drawn, which `cbm render` draws too.
    xdo(xenv, "mousemove", 1279, 1023)
    term = terminal_factory(str(EDITOR))
    window = find_window(xenv)
    wait_until_running(term)
    focus(xenv, window)
    hold_key(xenv, "F4", 0.1)  # hides the overlay

    last = {}

    def same_picture():
        shot = screenshot(xenv, window, tmp_path / "editor.png")
        last["shot"] = shot
        return differing_pixels(shot, rendered)[0] == 0

    matched = eventually(same_picture, timeout=15, interval=0.3)
    screen = term.capture()
    hold_key(xenv, "Escape", 0.3)
    assert term.exit_status() == 0
    count, box = differing_pixels(last["shot"], rendered)
    assert matched, f"{count} pixels differ within {box}; the panel:\n{screen}"


# Solid colours of the overview's textures, clearly apart from each other
# and from the black background.
BLOCK_COLOURS = [
    (230, 25, 75), (60, 180, 75), (255, 225, 25), (0, 130, 200),
    (245, 130, 48), (145, 30, 180), (70, 240, 240), (240, 50, 230),
    (210, 245, 60), (250, 190, 212), (0, 128, 128), (220, 190, 255),
    (170, 110, 40), (255, 250, 200), (128, 0, 0), (170, 255, 195),
]
HIDDEN_TEXTURE = 20   # the top of floor cells under a cube: never seen
HIDDEN_COLOUR = (255, 255, 255)
SIDE_TEXTURE = 21     # the sides of those cubes
SIDE_COLOUR = (128, 128, 128)
BLOCK = 6             # cells a side of one colour's block
BLOCKS = 4            # blocks a side: 24 x 24 cells, beyond the editor's 17-cell view box


def bmp(colour, size=8):
    """A 24-bit BMP of one colour."""
    r, g, b = colour
    row = bytes((b, g, r)) * size  # 24 bytes: already a multiple of 4
    pixels = row * size
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


def texture_name(index):
    return f"CAPT{index:04d}.BMP"


def block_map():
    """A floor of 4 x 4 blocks of 6 x 6 cells, each block's tops of one
    colour (texture = block number), one layer above the grid's bottom of
    three; the block at (1, 2) is covered by a layer of cubes whose tops have
    that block's texture, over floor tops of HIDDEN_TEXTURE."""
    size = BLOCK * BLOCKS
    bounds = (size - 1, 2, size - 1)
    cells = {}
    for i in range(size):
        for k in range(size):
            block = (i // BLOCK) * BLOCKS + k // BLOCK
            covered = (i // BLOCK, k // BLOCK) == (1, 2)
            floor = {s: (0, 1, 1) for s in range(1, 7)}
            floor[6] = (HIDDEN_TEXTURE if covered else block, 1, 1)
            cells[(i, 0, k)] = (1, floor)
            if covered:
                cube = {s: (SIDE_TEXTURE, 1, 1) for s in range(1, 7)}
                cube[6] = (block, 1, 1)
                cells[(i, 1, k)] = (1, cube)
    return cbm.CubeMapFile(bounds, (50, 150, 50, 0, 0, 0), cells)


@pytest.fixture
def block_folder(tmp_path):
    textures = tmp_path / "Textures"
    textures.mkdir()
    for index, colour in enumerate(BLOCK_COLOURS):
        (textures / texture_name(index)).write_bytes(bmp(colour))
    (textures / texture_name(HIDDEN_TEXTURE)).write_bytes(bmp(HIDDEN_COLOUR))
    (textures / texture_name(SIDE_TEXTURE)).write_bytes(bmp(SIDE_COLOUR))
    cbm.write(tmp_path / "blocks.cbm", block_map())
    return tmp_path


@pytest.mark.parametrize("size", ["512x512", "640x360", "300x600"])
def test_overview_shows_the_top_of_every_uncovered_cell_of_the_whole_map(block_folder, size):
    result = render(block_folder, "--view", "overview", "--size", size, "blocks.cbm", "over.png")
    assert result.returncode == 0, result.stderr
    assert result.stderr == ""
    picture = Image.open(block_folder / "over.png").convert("RGB")
    width, height = map(int, size.split("x"))
    assert picture.size == (width, height)
    counts = {}
    for pixel in picture.getdata():
        counts[pixel] = counts.get(pixel, 0) + 1
    # Every block's tops, the far ones too, cover a fair share of the map's
    # pixels (a block seen from above at an angle covers at least a third of
    # the average); tops under a cube are not drawn at all.
    map_pixels = sum(counts.get(c, 0) for c in BLOCK_COLOURS)
    assert map_pixels > 0.12 * width * height, "the map fills much of the picture"
    for number, colour in enumerate(BLOCK_COLOURS):
        assert counts.get(colour, 0) > map_pixels / len(BLOCK_COLOURS) / 3, (number, counts.get(colour))
    assert counts.get(HIDDEN_COLOUR, 0) == 0
    assert counts.get(SIDE_COLOUR, 0) > 0, "the cubes on the floor show their sides"
    # The whole map is inside the picture: its border is background.
    border = [picture.getpixel((x, y)) for x in range(width) for y in (0, height - 1)]
    border += [picture.getpixel((x, y)) for y in range(height) for x in (0, width - 1)]
    assert set(border) == {(0, 0, 0)}
    # Seen from the south-east above, blocks further along +x lie further
    # right, and blocks further along +z lower, on average.
    def centre(colour):
        xs = ys = n = 0
        for index, pixel in enumerate(picture.getdata()):
            if pixel == colour:
                xs += index % width
                ys += index // width
                n += 1
        return xs / n, ys / n
    centres = [centre(c) for c in BLOCK_COLOURS]
    for bi in range(BLOCKS - 1):
        for bk in range(BLOCKS):
            here, east = centres[bi * BLOCKS + bk], centres[(bi + 1) * BLOCKS + bk]
            assert east[0] > here[0]
    for bi in range(BLOCKS):
        for bk in range(BLOCKS - 1):
            here, south = centres[bi * BLOCKS + bk], centres[bi * BLOCKS + bk + 1]
            assert south[1] > here[1]


def test_a_map_that_cannot_be_loaded_gives_status_1_and_leaves_the_output_alone(tmp_path):
    (tmp_path / "text.cbm").write_bytes(b"not a map")
    (tmp_path / "old.png").write_bytes(b"kept")
    for name, reason in (("nosuch.cbm", "no such file"), ("text.cbm", "not a cube map file")):
        for out in ("new.png", "old.png"):
            result = render(tmp_path, "--view", "overview", name, out)
            assert result.returncode == 1
            assert result.stderr.startswith(f"cbm: {name}: {reason}"), result.stderr
            assert not (tmp_path / "new.png").exists()
            assert (tmp_path / "old.png").read_bytes() == b"kept"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["old.png", "text.cbm"]


def test_an_output_that_cannot_be_written_gives_status_1_and_no_file(tmp_path):
    lay_out_run_files(tmp_path)
    (tmp_path / "taken.png").mkdir()
    before = sorted(p.name for p in tmp_path.iterdir())
    for out, reason in (("nosuchfolder/a.png", ""), ("taken.png", "not a regular file")):
        result = render(tmp_path, "--size", "32", "Mudhaven.cbm", out)
        assert result.returncode == 1
        assert result.stderr.startswith(f"cbm: {out}: "), result.stderr
        assert reason in result.stderr
    assert sorted(p.name for p in tmp_path.iterdir()) == before
    assert not any((tmp_path / "taken.png").iterdir())


def test_render_needs_no_display_and_finds_textures_as_the_editor(tmp_path):
    """Run with no DISPLAY and no X server at all, from a folder without
    Textures: the pictures come from the installed data folder beside the
    program, or are white and said so, as the editor would draw them."""
    lay_out_run_files(tmp_path)
    env = {"PATH": "/usr/bin:/bin", "HOME": str(tmp_path)}
    result = render(tmp_path, "--size", "64", "Mudhaven.cbm", "a.png", env=env)
    assert result.returncode == 0, result.stderr
    assert Image.open(tmp_path / "a.png").size == (64, 64)
    (tmp_path / "Textures" / "CAPT0005.BMP").unlink()
    result = render(tmp_path, "--size", "64", "Mudhaven.cbm", "b.png", env=env)
    assert result.returncode == 0
    assert "CAPT0005.BMP: cannot be read; texture 5 is drawn white" in result.stderr


@pytest.fixture(scope="module")
def installed(tmp_path_factory):
    """The build installed with `cmake --install` under a prefix of its own."""
    prefix = tmp_path_factory.mktemp("prefix")
    subprocess.run(["cmake", "--install", str(BUILD_DIR), "--prefix", str(prefix)],
                   check=True, capture_output=True)
    return prefix


GUESS_TYPE = """
import sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio
name, data = sys.argv[1], bytes.fromhex(sys.argv[2])
kind, uncertain = Gio.content_type_guess(name, data)
print(kind, " ".join(Gio.content_type_get_icon(kind).get_names()))
"""


def test_the_file_type_is_known_by_name_and_by_its_magic(installed, tmp_path):
    """GLib's lookup, as file managers make it, over the installed
    shared-mime-info package alone (a fresh database of that folder)."""
    assert (installed / "share" / "mime" / "packages" / "cubemap-editor.xml").is_file()
    subprocess.run(["update-mime-database", str(installed / "share" / "mime")], check=True,
                   capture_output=True)
    env = {"PATH": "/usr/bin:/bin", "XDG_DATA_HOME": str(tmp_path),
           "XDG_DATA_DIRS": f"{installed / 'share'}:/usr/share"}
    header = (b"CBM1" + struct.pack("<9h", 1, 1, 1, 0, 0, 0, 180, 0, 0)).hex()
    for name, data, kind in (("castle.cbm", header, "application/x-cubemap"),
                             ("castle.bin", header, "application/x-cubemap"),
                             ("notes.txt", b"a note\n".hex(), "text/plain")):
        result = subprocess.run(["/usr/bin/python3", "-c", GUESS_TYPE, name, data], env=env,
                                capture_output=True, text=True, check=True)
        guessed, *icons = result.stdout.split()
        assert guessed == kind, (name, result.stdout)
        if kind == "application/x-cubemap":
            assert icons[0] == "application-x-cubemap", icons


def test_the_icons_are_installed_in_every_size(installed):
    for size in (48, 128, 256):
        folder = installed / "share" / "icons" / "hicolor" / f"{size}x{size}"
        for path in (folder / "apps" / "cubemap-editor.png",
                     folder / "mimetypes" / "application-x-cubemap.png"):
            icon = Image.open(path)
            assert icon.format == "PNG" and icon.mode == "RGBA" and icon.size == (size, size)
            # Transparent around the picture, opaque in its middle.
            assert icon.getpixel((0, 0))[3] == 0 and icon.getpixel((size - 1, size - 1))[3] == 0
            assert icon.getpixel((size // 2, size // 2))[3] == 255
    entry = (installed / "share" / "applications" / "cubemap-editor.desktop").read_text()
    assert "\nIcon=cubemap-editor\n" in entry
    assert "\nMimeType=application/x-cubemap;\n" in entry


def thumbnailer_command(entry, size, source, out):
    """The thumbnailer's Exec line with its field codes filled in, quoted
    and split by GLib, as GNOME's file managers do."""
    import gi
    gi.require_version("GLib", "2.0")
    from gi.repository import GLib
    fields = {"%s": str(size), "%i": GLib.shell_quote(str(source)),
              "%o": GLib.shell_quote(str(out)), "%%": "%"}
    line = entry["Exec"]
    for code, value in fields.items():
        line = line.replace(code, value)
    ok, args = GLib.shell_parse_argv(line)
    assert ok
    return args


def test_the_thumbnailer_entry_makes_a_picture_of_a_map(installed, tmp_path):
    text = (installed / "share" / "thumbnailers" / "cubemap-editor.thumbnailer").read_text()
    lines = text.splitlines()
    assert lines[0] == "[Thumbnailer Entry]"
    entry = dict(line.split("=", 1) for line in lines[1:] if "=" in line)
    assert entry["MimeType"] == "application/x-cubemap;"
    assert entry["TryExec"] == str(installed / "bin" / "cbm")
    source = tmp_path / "My Maps" / "the castle.cbm"  # blanks, as file names have
    source.parent.mkdir()
    source.write_bytes((BUILD_DIR / "run-files" / "Mudhaven.cbm").read_bytes())
    out = tmp_path / "thumbnail.png"
    command = thumbnailer_command(entry, 128, source, out)
    assert command[:4] == [str(installed / "bin" / "cbm"), "render", "--view", "overview"]
    # A file manager starts it from anywhere, with no display.
    result = subprocess.run(command, cwd="/", env={"PATH": "/usr/bin:/bin"},
                            capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    assert result.stderr == "", "the installed textures are found"
    thumbnail = Image.open(out).convert("RGB")
    assert thumbnail.size == (128, 128)
    colours = set(thumbnail.getdata())
    assert len(colours) > 100, "a picture of the map, not an empty frame"
