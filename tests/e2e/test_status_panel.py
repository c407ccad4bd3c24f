"""The status panel in the terminal the editor was started from, read from
tmux's screen with its colours."""
import re

import cbm
from conftest import EDITOR, find_window, focus, hold_key, lay_out_run_files, wait_until_running

HELP = {
    10: "F1: NUEVO MAPA",
    11: "F2: CARGAR MAPA",
    12: "F3: GUARDAR MAPA",
    14: "WASD: MOVER",
    15: "EC: ARRIBA/ABAJO",
    16: "CURSORES: GIRAR 360 GRADOS",
    18: "INSERT: INSERTA UN CUBO EN LA POSICION DE LA CAMARA",
    19: "DELETE: BORRAR EL CUBO DELANTE DE LA CAMARA",
    20: "MAS   : CAMBIA LA TEXTURA A LA CARA (SUBE)",
    21: "MENOS : CAMBIA LA TEXTURA A LA CARA (BAJA)",
    22: "1-2   : RANGO DE REPETICION DE LA TEXTURA EN 'Y'",
    23: "3-4   : RANGO DE REPETICION DE LA TEXTURA EN 'X'",
    25: "TAB  : COGE LOS PARAMETROS DE LA CARA SELECCIONADA",
    26: "ENTER: PEGA LOS PARAMETROS A  LA CARA SELECCIONADA",
    27: "P: ACTIVA LA POSICION DE INICIO",
    28: "Q: DETECCION DE COLISIONES",
    29: "L: ALINEAR CAMARA AL GRID DEL CUBO",
}
BRIGHT_CYAN, BRIGHT_GREEN, LIGHT_GREY = 96, 92, 37


def first_cell_colours(coloured_screen):
    """The foreground colour number of the first character of each row of a
    `capture-pane -e` screen (None for an empty row or default colour).
    tmux writes a colour change only where it happens, so the colour is
    carried from row to row."""
    colours = []
    current = None
    for line in coloured_screen.split("\n"):
        first = None
        for token in re.split(r"(\x1b\[[0-9;]*m)", line):
            if token.startswith("\x1b["):
                codes = [int(c) if c else 0 for c in token[2:-1].split(";")]
                for code in codes:
                    if code in (0, 39):
                        current = None
                    elif 30 <= code <= 37 or 90 <= code <= 97:
                        current = code
            elif token and first is None:
                first = current
        colours.append(first)
    return colours


def test_panel_rows_texts_and_colours(xenv, tmp_path, terminal_factory):
    lay_out_run_files(tmp_path)
    start = cbm.fresh_default_map((20, 9, 4))
    start.start = (1050, 450, -250, 90, -5, 0)
    cbm.write(tmp_path / "Mudhaven.cbm", start)
    term = terminal_factory(str(EDITOR))
    focus(xenv, find_window(xenv))
    wait_until_running(term)

    plain = term.capture().splitlines()
    colours = first_cell_colours(term.capture(colours=True))
    for row in range(10, 30):
        line = plain[row - 1]
        if row in HELP:
            assert line == HELP[row], (row, line)
            assert colours[row - 1] == BRIGHT_CYAN, (row, colours[row - 1])
        else:
            assert line == "", (row, line)

    # Rows 1 to 5: the live values in bright green, at their columns.
    first = plain[0]
    for label, column in (("X:", 1), ("Y:", 15), ("Z:", 30), ("FPS:", 45)):
        assert first[column - 1:].startswith(label), (label, first)
    assert [plain[r][:4] for r in (1, 2, 3)] == ["PAN:", "TIL:", "ROL:"]
    assert plain[4].startswith("MOUSE:")
    for r in range(5):
        assert colours[r] == BRIGHT_GREEN, (r, colours[r])

    # Rows 6 to 8: the map read at start-up, in light grey.
    assert plain[5] == "Dimensiones: 20,9,4"
    assert plain[6] == "Origen XYZ : 1050,450,-250"
    assert plain[7] == "Pan,Til,Rol: 90,-5,0"
    for r in (5, 6, 7):
        assert colours[r] == LIGHT_GREY, (r, colours[r])

    hold_key(xenv, "Escape", 0.3)
    assert term.exit_status() == 0
