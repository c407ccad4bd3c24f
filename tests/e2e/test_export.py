"""The map tool's export of the demo map, judged by other programs: the
Khronos glTF validator (npm package gltf-validator) must find no error and no
warning in the .glb and the .gltf, and assimp must load the .glb and the .obj
with two triangles for every face the editor draws and one material for each
texture in use."""
import json
import re
import shutil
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


@pytest.mark.parametrize("name", ["demo.glb", "demo.obj"])
def test_assimp_loads_every_face_and_material(exported, name):
    out, info = exported
    counts = assimp_counts(out / name)
    assert info["facesDrawn"] > 1000
    assert counts["Faces"] == 2 * info["facesDrawn"], counts      # two triangles a face
    assert counts["Materials"] == len(info["textures"]), counts  # one a texture
    assert counts["Meshes"] == len(info["textures"]), counts     # one primitive a texture
    if name.endswith(".glb"):
        assert counts["Cameras"] == 1, counts                     # the start position
