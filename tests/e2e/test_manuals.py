"""The manual pages and cbm's bash completion, as the build makes them for
installing: every option and command that a program's --help names is in
its page (read from --help when the test runs, so an option added without a
line in the page fails here), each page renders with man without a warning,
and the completion offers cbm's commands, each command's options and the
right files."""
import os
import re
import subprocess

import pytest

from conftest import BUILD_DIR, EDITOR, SOURCE_DIR

CBM = BUILD_DIR / "src" / "cli" / "cbm"
PROGRAMS = {"cubemap-editor": EDITOR, "cbm": CBM}
COMPLETION = SOURCE_DIR / "data" / "bash-completion" / "cbm"
# An option: a word of - or -- and letters, not inside another word.
OPTION = re.compile(r"(?<![\w-])(--?[A-Za-z][A-Za-z0-9-]*)")
# A command of the map tool: "cbm NAME ..." on a line of the usage.
COMMAND = re.compile(r"^\s*(?:Usage:)?\s*cbm ([a-z][a-z-]*)", re.MULTILINE)


def page_of(program):
    return BUILD_DIR / "man" / f"{program}.1.gz"


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=60, **kwargs)


def help_of(program):
    result = run([PROGRAMS[program], "--help"])
    assert result.returncode == 0, result.stderr
    return result.stdout


def rendered(program):
    """The page as man shows it, in plain ASCII, lines not filled."""
    env = dict(os.environ, MANWIDTH="200")
    env.pop("MAN_KEEP_FORMATTING", None)
    result = run(["man", "-E", "ascii", "--nh", "--nj", "-l", str(page_of(program))], env=env)
    assert result.returncode == 0, result.stderr
    return result.stdout


def has_word(text, word):
    return re.search(r"(?<![\w-])" + re.escape(word) + r"(?![\w-])", text) is not None


@pytest.mark.parametrize("program", PROGRAMS)
def test_every_option_of_help_is_in_the_page(program):
    options = set(OPTION.findall(help_of(program)))
    assert {"--help", "--version"} <= options, options  # the help was read
    page = rendered(program)
    missing = sorted(option for option in options if not has_word(page, option))
    assert not missing, f"{program}(1) lacks {missing}"


def test_every_command_of_cbm_help_is_in_the_synopsis():
    commands = COMMAND.findall(help_of("cbm"))
    assert {"info", "check", "export"} <= set(commands), commands
    page = rendered("cbm")
    synopsis = page.split("SYNOPSIS", 1)[1].split("DESCRIPTION", 1)[0]
    for command in commands:
        assert re.search(rf"^\s*cbm {command}\b", synopsis, re.MULTILINE), \
            f"cbm(1)'s synopsis lacks cbm {command}:\n{synopsis}"
        # Its usage line's options too, on its line of the synopsis.
        usage = re.search(rf"^\s*(?:Usage:)?\s*cbm {command}\b(.*)$", help_of("cbm"),
                          re.MULTILINE).group(1)
        line = re.search(rf"^\s*cbm {command}\b(.*)$", synopsis, re.MULTILINE).group(1)
        for option in OPTION.findall(usage):
            assert has_word(line, option), f"cbm(1): {option} not on the line of {command}"


@pytest.mark.parametrize("program", PROGRAMS)
def test_page_renders_without_warnings_and_names_the_version(program):
    # What lintian runs on every page of a package.
    result = run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z",
                  str(page_of(program))])
    assert result.returncode == 0 and result.stderr == "", result.stderr
    page = rendered(program)
    assert page.lstrip().startswith(f"{program.upper()}(1)"), page[:200]
    version = run([PROGRAMS[program], "--version"]).stdout.split()[-1]
    assert f"cubemap-editor {version}" in page.splitlines()[-1], page.splitlines()[-1]


def complete(words, cwd, program=CBM):
    """COMPREPLY of the completion for the command line `words`, the last
    word being the one under the cursor."""
    script = (f"source {COMPLETION}\n"
              "COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _cbm\n"
              "printf '%s\\n' \"${COMPREPLY[@]}\"\n")
    result = run(["bash", "-c", script, "bash", str(program), *words], cwd=cwd)
    assert result.returncode == 0, result.stderr
    return sorted(line for line in result.stdout.splitlines() if line)


def test_completion_offers_the_commands_and_options_of_help(tmp_path):
    help_text = help_of("cbm")
    commands = sorted(set(COMMAND.findall(help_text)))  # a command may have several lines
    assert complete([""], tmp_path) == sorted(commands + ["--help", "--version"])
    assert complete(["e"], tmp_path) == ["edit", "export"]
    assert complete(["ex"], tmp_path) == ["export"]
    for command in commands:
        usage = " ".join(re.findall(rf"^\s*(?:Usage:)?\s*cbm {command}\b(.*)$", help_text,
                                    re.MULTILINE))
        assert complete([command, "-"], tmp_path) == sorted(set(OPTION.findall(usage))), command
    assert complete(["info", "--"], tmp_path) == ["--json"]
    assert complete(["export", "--sc"], tmp_path) == ["--scale"]


def test_completion_offers_maps_first_then_any_file(tmp_path):
    (tmp_path / "castle.cbm").write_bytes(b"CBM1")
    (tmp_path / "notes.txt").write_text("x")
    (tmp_path / "maps").mkdir()
    assert complete(["info", ""], tmp_path) == ["castle.cbm", "maps"]
    assert complete(["info", "--json", ""], tmp_path) == ["castle.cbm", "maps"]
    assert complete(["export", "castle.cbm", ""], tmp_path) == ["castle.cbm", "maps", "notes.txt"]
    # The value of --scale is a number: no files; after it, the map.
    assert complete(["export", "--scale", ""], tmp_path) == []
    assert complete(["export", "--scale", "2", ""], tmp_path) == ["castle.cbm", "maps"]
    # An unknown command gets nothing.
    assert complete(["frobnicate", ""], tmp_path) == []


def test_completion_offers_the_values_an_option_lists(tmp_path):
    # A command whose usage lists an option's values, as a later command of
    # the map tool may: the completion reads them from the usage line.
    (tmp_path / "bin").mkdir()
    program = tmp_path / "bin" / "cbm"
    program.write_text("#!/bin/sh\n"
                       "echo 'Usage: cbm paint MAP OUT.png [--brush round|square] [--width PIXELS]'\n"
                       "echo '       cbm --help | --version'\n")
    program.chmod(0o755)
    work = tmp_path / "work"
    work.mkdir()
    (work / "castle.cbm").write_bytes(b"CBM1")
    (work / "notes.txt").write_text("x")
    assert complete([""], work, program) == ["--help", "--version", "paint"]
    assert complete(["paint", "-"], work, program) == ["--brush", "--width"]
    assert complete(["paint", "--brush", ""], work, program) == ["round", "square"]
    assert complete(["paint", "--brush", "s"], work, program) == ["square"]
    assert complete(["paint", "--width", ""], work, program) == []
    assert complete(["paint", "--brush", "round", ""], work, program) == ["castle.cbm"]
    assert complete(["paint", "castle.cbm", "--width", "9", ""], work, program) == \
        ["castle.cbm", "notes.txt"]


def test_every_control_of_help_is_in_the_page():
    """The editor's controls as --help prints them from the action table:
    each line's keys and what it does, in the page's CONTROLS section."""
    help_text = help_of("cubemap-editor")
    lines = help_text.split("\nControls", 1)[1].split("\n\n", 1)[0].splitlines()[2:]
    rows = [re.split(r"\s{2,}", line.strip(), maxsplit=1) for line in lines]
    assert len(rows) >= 30 and all(len(row) == 2 for row in rows), rows
    page = rendered("cubemap-editor")
    controls = " ".join(page.split("CONTROLS", 1)[1].split("RECOVERY FILES", 1)[0].split())
    missing = [f"{keys} {what}" for keys, what in rows if f"{keys} {what}" not in controls]
    assert not missing, f"cubemap-editor(1) lacks the controls {missing}"
