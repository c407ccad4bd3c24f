"""The map tool's export of the demo map, judged by other programs: the
Khronos glTF validator (npm package gltf-validator) must find no error and no
warning in the .glb and the .gltf, and assimp must load the .glb, the .gltf
and the .obj with two triangles for every face the editor draws and one
material for each texture in use. Then what the tool promises beyond the
files themselves: an export is all or nothing, running out of memory or a
scale too large is reported, and names that are not plain URIs are
encoded."""
import json
import random
import re
import resource
import shutil
import struct
import subprocess

import pytest

from conftest import BUILD_DIR, SOURCE_DIR

CBM = BUILD_DIR / "src" / "cli" / "cbm"
VALIDATOR_DIR = BUILD_DIR / "node"


@pytest.fixture(scope="module")
def validator():
    """The validator, installed by the project's script when missing."""
    subprocess.run(["bash", "-c", 'source scripts/deps.sh && cme_install_gltf_validator "$0"',
                    str(VALIDATOR_DIR)], cwd=SOURCE_DIR, check=True)
    return VALIDATOR_DIR


@pytest.fixture(scope="module")
def exported(tmp_path_factory):
    """The demo map exported in all three formats, from a folder that holds
    the build's run-time files (textures, demo map); and its `cbm info`."""
    folder = tmp_path_factory.mktemp("export")
    shutil.copytree(BUILD_DIR / "run-files", folder / "run")
    out = folder / "out"
    out.mkdir()
    for name in ("demo.glb", "demo.gltf", "demo.obj"):
        result = subprocess.run([str(CBM), "export", "Mudhaven.cbm", str(out / name)],
                                cwd=folder / "run", capture_output=True, text=True)
        assert result.returncode == 0, result.stderr
        assert result.stderr == "", "every texture was found"
    info = subprocess.run([str(CBM), "info", "--json", "Mudhaven.cbm"], cwd=folder / "run",
                          capture_output=True, text=True, check=True)
    return out, json.loads(info.stdout)


def test_the_gltf_validator_finds_no_error_and_no_warning(validator, exported):
    out, info = exported
    result = subprocess.run(
        ["node", str(SOURCE_DIR / "tools" / "gltf_validator" / "validate.mjs"),
         str(out / "demo.glb"), str(out / "demo.gltf")],
        env={"CME_VALIDATOR_DIR": str(validator), "PATH": "/usr/bin:/bin"},
        capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    reports = [json.loads(line) for line in result.stdout.splitlines()]
    assert len(reports) == 2
    for report in reports:
        assert report["errors"] == 0 and report["warnings"] == 0, report
    # The .gltf names one PNG beside it for each texture in use.
    assert len(list(out.glob("demo_texture*.png"))) == len(info["textures"])


def assimp_counts(path):
    result = subprocess.run(["assimp", "info", str(path)], capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr
    counts = dict(re.findall(r"^(Faces|Materials|Meshes|Cameras):\s+(\d+)", result.stdout, re.M))
    return {k: int(v) for k, v in counts.items()}


@pytest.mark.parametrize("name", ["demo.glb", "demo.gltf", "demo.obj"])
def test_assimp_loads_every_face_and_material(exported, name):
    out, info = exported
    counts = assimp_counts(out / name)
    assert info["facesDrawn"] > 1000
    assert counts["Faces"] == 2 * info["facesDrawn"], counts      # two triangles a face
    assert counts["Materials"] == len(info["textures"]), counts  # one a texture
    assert counts["Meshes"] == len(info["textures"]), counts     # one primitive a texture
    if name.endswith((".glb", ".gltf")):
        assert counts["Cameras"] == 1, counts                     # the start position


def map_bytes(bounds, solid_of, texture_of=lambda n: n % 25):
    """A map file of the given bounds: header with start (150, 150, 150),
    then one record per cell with the solid byte solid_of(n) and all six
    faces naming texture_of(n), repeated once each way."""
    mx, my, mz = bounds
    out = bytearray(b"CBM1")
    out += struct.pack("<9h", mx, my, mz, 50, 50, -1150, 180, 0, 0)
    count = (mx + 1) * (my + 1) * (mz + 1)
    for n in range(count):
        out.append(solid_of(n))
        out += struct.pack("<HBB", texture_of(n), 1, 1) * 6
    return bytes(out)


def random_map(path, bounds, seed=1):
    rng = random.Random(seed)
    path.write_bytes(map_bytes(bounds, lambda n: rng.getrandbits(1)))


def folder_bytes(folder):
    return {p.name: p.read_bytes() for p in sorted(folder.iterdir())}


def cbm_export(args, cwd, limit=None):
    """`cbm export ARGS` in cwd; `limit` is (resource, bytes) set in the
    child before it starts."""
    def set_limit():
        resource.setrlimit(limit[0], (limit[1], limit[1]))
    return subprocess.run([str(CBM), "export", *args], cwd=cwd, capture_output=True, text=True,
                          preexec_fn=set_limit if limit else None, timeout=300)


@pytest.fixture(scope="module")
def run_folder(tmp_path_factory):
    """A working folder with the textures and the demo map, and a larger
    map (64 x 16 x 64 cells, about half solid) whose export is megabytes."""
    folder = tmp_path_factory.mktemp("run")
    shutil.copytree(BUILD_DIR / "run-files", folder, dirs_exist_ok=True)
    random_map(folder / "large.cbm", (63, 15, 63))
    return folder


@pytest.mark.parametrize("name", ["x.gltf", "x.obj", "x.glb"])
def test_a_failed_export_leaves_the_earlier_one_as_it_was(run_folder, tmp_path, name):
    out = tmp_path / "out"
    out.mkdir()
    first = cbm_export(["Mudhaven.cbm", str(out / name)], run_folder)
    assert first.returncode == 0, first.stderr
    earlier = folder_bytes(out)
    # A file size limit that every picture fits under but the geometry of
    # the larger map does not: the pictures of the new export are written
    # before its geometry fails.
    largest_picture = max(len(b) for n, b in earlier.items() if n.endswith(".png")) \
        if any(n.endswith(".png") for n in earlier) else 0
    limit = max(largest_picture, 64 * 1024) + 4096
    second = cbm_export(["large.cbm", str(out / name)], run_folder,
                        (resource.RLIMIT_FSIZE, limit))
    assert second.returncode == 1, second.stderr
    assert second.stderr.startswith(f"cbm: {out}/"), second.stderr
    assert "File too large" in second.stderr, second.stderr
    now = folder_bytes(out)
    assert sorted(now) == sorted(earlier), "no file added, none removed, no temporary left"
    for file_name, data in earlier.items():
        assert now[file_name] == data, f"{file_name} changed"
    # Without the limit the same export is written whole.
    third = cbm_export(["large.cbm", str(out / name)], run_folder)
    assert third.returncode == 0, third.stderr
    assert folder_bytes(out)[name] != earlier[name]


def test_running_out_of_memory_is_reported_with_the_file(tmp_path):
    """A 256 x 64 x 256 checkerboard (every face of every solid cell
    drawn, 12.5 million faces) exported with 200 MB of address space: the
    map (105 MB) is read, the list of its faces (8 bytes each) does not
    fit beside it."""
    (tmp_path / "checker.cbm").write_bytes(
        map_bytes((255, 63, 255), lambda n: (n + n // 256 + n // (256 * 64)) % 2))
    for name in ("c.glb", "c.gltf", "c.obj"):
        result = cbm_export(["checker.cbm", name], tmp_path,
                            (resource.RLIMIT_AS, 200 * 1024 * 1024))
        assert result.returncode == 1, (result.returncode, result.stderr)
        # (after a note for each texture file, none being in this folder)
        last = result.stderr.splitlines()[-1]
        assert last.startswith(f"cbm: {name}: ") and "memory" in last, result.stderr
        assert sorted(p.name for p in tmp_path.iterdir()) == ["checker.cbm"]


def test_names_that_are_not_plain_uris_are_encoded(validator, run_folder, tmp_path):
    name = "level #2 100% done.gltf"
    result = cbm_export(["Mudhaven.cbm", str(tmp_path / name)], run_folder)
    assert result.returncode == 0, result.stderr
    report = subprocess.run(
        ["node", str(SOURCE_DIR / "tools" / "gltf_validator" / "validate.mjs"),
         str(tmp_path / name)],
        env={"CME_VALIDATOR_DIR": str(validator), "PATH": "/usr/bin:/bin"},
        capture_output=True, text=True)
    assert report.returncode == 0, report.stderr
    found = json.loads(report.stdout)
    assert found["errors"] == 0 and found["warnings"] == 0, found["messages"]
    text = (tmp_path / name).read_text()
    assert '"level%20%232%20100%25%20done_texture' in text
    assert (tmp_path / "level #2 100% done_texture00.png").exists()


@pytest.mark.parametrize("scale", ["1e300", "1e37"])
def test_a_scale_beyond_float_coordinates_is_refused(run_folder, tmp_path, scale):
    """The demo map is 40 cells across: at 1e37 m a cell its far corner
    lies beyond the largest 32-bit float (3.4e38)."""
    result = cbm_export(["--scale", scale, "Mudhaven.cbm", str(tmp_path / "big.glb")],
                        run_folder)
    assert result.returncode == 1, result.stderr
    assert result.stderr.startswith(f"cbm: {tmp_path}/big.glb: "), result.stderr
    assert "too large" in result.stderr, result.stderr
    assert list(tmp_path.iterdir()) == []
