"""An independent reader and writer of cube map files for the end-to-end
tests: a 22-byte header ("CBM1", three bounds, start position stored
shifted) and 25-byte cell records, first index fastest and every index
running downward, the two faces of each axis swapped."""
import struct
from dataclasses import dataclass, field

FILE_SLOT_ORDER = (2, 1, 4, 3, 6, 5)


@dataclass
class CubeMapFile:
    bounds: tuple
    start: tuple  # originX, originY, originZ, pan, tilt, roll as in memory
    cells: dict = field(default_factory=dict)  # (i, j, k) -> (solid, {slot: (tex, rx, ry)})

    def cell(self, i, j, k):
        return self.cells.get((i, j, k), (0, {s: (0, 0, 0) for s in range(1, 7)}))


def fresh_default_map(bounds=(15, 15, 15)):
    """A solid block of texture-0 cubes with the centre cell empty and the
    start point in it, as a new map is made."""
    mx, my, mz = bounds
    faces = {s: (0, 1, 1) for s in range(1, 7)}
    centre = (mx // 2, my // 2, mz // 2)
    cells = {(i, j, k): (0 if (i, j, k) == centre else 1, dict(faces))
             for i in range(mx + 1) for j in range(my + 1) for k in range(mz + 1)}
    start = tuple(c * 100 + 50 for c in centre) + (0, 0, 0)
    return CubeMapFile(bounds, start, cells)


def _order(bounds):
    mx, my, mz = bounds
    for k in range(mz, -1, -1):
        for j in range(my, -1, -1):
            for i in range(mx, -1, -1):
                yield i, j, k


def write(path, cmap):
    x, y, z, pan, tilt, roll = cmap.start
    out = bytearray(b"CBM1")
    out += struct.pack("<9h", *cmap.bounds, x - 100, y - 100, z - 1300, pan + 180, tilt, roll)
    for index in _order(cmap.bounds):
        solid, faces = cmap.cell(*index)
        out.append(solid)
        for slot in FILE_SLOT_ORDER:
            tex, rx, ry = faces[slot]
            out += struct.pack("<HBB", tex, rx, ry)
    with open(path, "wb") as f:
        f.write(out)


def read(path):
    data = open(path, "rb").read()
    assert data[:4] == b"CBM1", "not a cube map file"
    values = struct.unpack_from("<9h", data, 4)
    bounds = values[:3]
    x, y, z, pan, tilt, roll = values[3:]
    cmap = CubeMapFile(bounds, (x + 100, y + 100, z + 1300, pan - 180, tilt, roll))
    offset = 22
    for index in _order(bounds):
        record = data[offset:offset + 25]
        assert len(record) == 25, "truncated cell data"
        faces = {}
        for n, slot in enumerate(FILE_SLOT_ORDER):
            faces[slot] = struct.unpack_from("<HBB", record, 1 + 4 * n)
        cmap.cells[index] = (record[0], faces)
        offset += 25
    assert offset == len(data), "extra bytes after the cells"
    return cmap
