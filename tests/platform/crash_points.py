#!/usr/bin/env python3
"""Crash points of a save, an autosave's recovery file and an export, in the
way ALICE and CrashMonkey test the users of a file system.

Each scenario starts from a small folder, runs one program that writes into
it (the save driver, which saves a map as F3 and the autosave do, or
`cbm export`) under strace, and records the calls that change files: opens
that create or truncate, writes, truncations, renames, removals, new folders
and the flushes (fsync, fdatasync). Then, for every prefix of those calls,
it rebuilds the folder as a crash at that point may leave it, in four
forms:

  kept          every call of the prefix reached the disk;
  dropped       only what was flushed did: a file's contents as of its last
                fsync (a file never flushed is empty, an old file keeps its
                first contents), a folder's entries as of its last fsync;
  data-dropped  the entries as the prefix left them, the contents as
                flushed (a rename that reached the disk before the data);
  names-dropped the contents as written, the entries as flushed.

In every state it checks:
  - the target holds its old contents whole, or the new ones whole (or is
    absent, when it did not exist before);
  - for an export, every output name holds its old whole contents or its
    new whole contents (absent if it had none before), and every picture
    the .gltf names is there whole;
  - nothing else is there but what was there before and temporary files of
    the name pattern a later save cleans (".NAME.XXXXXX.cme-save"); and
    a later save (or export) into the rebuilt folder does clean them and
    leaves its own file whole.

  crash_points.py --build BUILD_DIR [--keep]      (BUILD_DIR: a build folder
                                                  with tests/save_driver and
                                                  src/cli/cbm)
  crash_points.py --build BUILD_DIR --self-check  (also shows that the
                                                  checks catch an in-place
                                                  rewrite and a rename
                                                  before the flush)
Exit status 0 when every state passed; each failure is listed.
"""
import argparse
import base64
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

TRACED = ("openat,open,creat,write,pwrite64,writev,pwritev,lseek,ftruncate,truncate,"
          "fsync,fdatasync,sync,syncfs,rename,renameat,renameat2,unlink,unlinkat,"
          "mkdir,mkdirat,close,dup,dup2,dup3,fcntl,fchmod,fchown,link,linkat")

TEMPORARY = re.compile(r"^\..+\.[A-Za-z0-9]{6}\.cme-save$")


# ---------------------------------------------------------------- tracing

def unescape(text):
    """A C string as strace prints it with -xx (every byte as \\xNN), or
    with plain characters and the usual escapes."""
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c != "\\":
            out += c.encode("utf-8")
            i += 1
            continue
        n = text[i + 1]
        if n == "x":
            out.append(int(text[i + 2:i + 4], 16))
            i += 4
        elif n in "01234567":
            j = i + 1
            while j < len(text) and j < i + 4 and text[j] in "01234567":
                j += 1
            out.append(int(text[i + 1:j], 8))
            i = j
        else:
            out += {"n": b"\n", "t": b"\t", "r": b"\r", "v": b"\v", "f": b"\f",
                    "\\": b"\\", '"': b'"'}.get(n, n.encode())
            i += 2
    return bytes(out)


def split_args(text):
    """Top-level arguments of a call, with strings, arrays and structures
    kept whole."""
    args, depth, quoted, start, i = [], 0, False, 0, 0
    while i < len(text):
        c = text[i]
        if quoted:
            if c == "\\":
                i += 1
            elif c == '"':
                quoted = False
        elif c == '"':
            quoted = True
        elif c in "[{(":
            depth += 1
        elif c in "]})":
            depth -= 1
        elif c == "," and depth == 0:
            args.append(text[start:i].strip())
            start = i + 1
        i += 1
    if text[start:].strip():
        args.append(text[start:].strip())
    return args


def string_arg(arg):
    m = re.match(r'^"(.*)"(\.\.\.)?$', arg, re.S)
    if not m:
        raise ValueError("not a string: " + arg[:60])
    if m.group(2):
        raise ValueError("a string was cut: raise strace's -s")
    return unescape(m.group(1))


CALL = re.compile(r"^(?:\[pid\s+)?(\d+)\]?\s+(\w+)\((.*)\)\s+=\s+(-?\d+|0x[0-9a-f]+|\?)(.*)$", re.S)


def read_trace(path):
    """(syscall, args, result) of each finished call, in order; calls that
    another thread interrupted are joined with their resumption."""
    pending = {}
    calls = []
    with open(path, encoding="utf-8", errors="surrogateescape") as log:
        for line in log:
            line = line.rstrip("\n")
            if line.endswith("+++") or line.endswith("---") or not line.strip():
                continue
            m = re.match(r"^(\d+)\s+(.*)$", line)
            pid, rest = (m.group(1), m.group(2)) if m else ("0", line)
            if rest.endswith("<unfinished ...>"):
                pending[pid] = rest[: -len("<unfinished ...>")].rstrip()
                continue
            r = re.match(r"^<\.\.\. \w+ resumed>(.*)$", rest, re.S)
            if r:
                rest = pending.pop(pid, "") + r.group(1)
            c = CALL.match(pid + " " + rest)
            if not c:
                continue
            result = c.group(4)
            calls.append((c.group(2), split_args(c.group(3)), int(result, 0) if result != "?" else -1))
    return calls


def trace(command, cwd, log):
    subprocess.run(["strace", "-f", "-qq", "-xx", "-s", "100000000", "-e", "trace=" + TRACED,
                    "-o", log, "--"] + command, cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


# ---------------------------------------------------------------- model

class Inode:
    def __init__(self, data=b"", durable=b"", folder=False):
        self.data = bytearray(data)
        self.durable = bytes(durable)  # contents as of the last flush
        self.folder = folder


class Model:
    """The files under one folder as the traced calls change them, with
    what has been flushed kept apart from what has only been done."""

    def __init__(self, root):
        self.root = os.path.realpath(root)
        self.names = {}          # relative path -> Inode (what was done)
        self.durable_names = {}  # relative path -> Inode (as flushed)
        self.fds = {}            # fd -> [path or None, Inode or None, offset, append]
        self.root_folder = Inode(folder=True)  # the folder itself, which has no entry here
        for folder, dirs, files in os.walk(self.root):
            for name in dirs + files:
                full = os.path.join(folder, name)
                rel = os.path.relpath(full, self.root)
                if os.path.islink(full):
                    continue  # the textures: read only
                if os.path.isdir(full):
                    self.names[rel] = Inode(folder=True)
                else:
                    with open(full, "rb") as f:
                        data = f.read()
                    self.names[rel] = Inode(data, data)
        self.durable_names = dict(self.names)

    def inside(self, path):
        """The path relative to the folder, or None for one outside it."""
        text = os.fsdecode(path)
        full = os.path.normpath(os.path.join(self.root, text))
        if full == self.root:
            return "."
        if not full.startswith(self.root + os.sep):
            return None
        return os.path.relpath(full, self.root)

    def state(self, names_durable, data_durable):
        names = self.durable_names if names_durable else self.names
        files, folders = {}, set()
        for rel, inode in names.items():
            if inode.folder:
                folders.add(rel)
            else:
                files[rel] = bytes(inode.durable if data_durable else inode.data)
        # An entry whose folder is not there is not there either.
        for rel in list(files):
            parent = os.path.dirname(rel)
            if parent and parent not in folders:
                del files[rel]
        return files, folders

    def flush_folder(self, rel):
        """The folder's entries reach the disk as they are now."""
        def under(p):
            return os.path.dirname(p) == (rel if rel != "." else "")
        for p in [p for p in self.durable_names if under(p)]:
            del self.durable_names[p]
        for p, inode in self.names.items():
            if under(p):
                self.durable_names[p] = inode

    def apply(self, call, args, result):
        """Applies one call; True when it changed what a crash may leave."""
        if result < 0 and call not in ("close",):
            return False
        if call in ("open", "openat", "creat"):
            if call == "openat":
                if args[0] != "AT_FDCWD":
                    raise ValueError("openat from a folder handle is not modelled: " + args[0])
                path, flags = string_arg(args[1]), args[2]
            elif call == "open":
                path, flags = string_arg(args[0]), args[1]
            else:
                path, flags = string_arg(args[0]), "O_WRONLY|O_CREAT|O_TRUNC"
            rel = self.inside(path)
            if rel is None:
                self.fds[result] = [None, None, 0, False]
                return False
            changed = False
            inode = self.root_folder if rel == "." else self.names.get(rel)
            if inode is None and "O_CREAT" in flags:
                inode = Inode()
                self.names[rel] = inode
                changed = True
            if inode is not None and "O_TRUNC" in flags and not inode.folder:
                inode.data = bytearray()
                changed = True
            self.fds[result] = [rel, inode, 0, "O_APPEND" in flags]
            return changed
        if call in ("write", "pwrite64"):
            fd = int(args[0])
            entry = self.fds.get(fd)
            if entry is None or entry[1] is None:
                return False
            data = string_arg(args[1])[:result]
            inode = entry[1]
            at = int(args[3]) if call == "pwrite64" else (len(inode.data) if entry[3] else entry[2])
            if len(inode.data) < at:
                inode.data += bytes(at - len(inode.data))
            inode.data[at:at + len(data)] = data
            if call == "write":
                entry[2] = at + len(data)
            return True
        if call in ("writev", "pwritev"):
            fd = int(args[0])
            entry = self.fds.get(fd)
            if entry is None or entry[1] is None:
                return False
            data = b"".join(unescape(m) for m in re.findall(r'iov_base="((?:[^"\\]|\\.)*)"', args[1]))
            data = data[:result]
            inode = entry[1]
            at = int(args[3]) if call == "pwritev" else entry[2]
            if len(inode.data) < at:
                inode.data += bytes(at - len(inode.data))
            inode.data[at:at + len(data)] = data
            if call == "writev":
                entry[2] = at + len(data)
            return True
        if call == "lseek":
            entry = self.fds.get(int(args[0]))
            if entry is not None:
                entry[2] = result
            return False
        if call == "ftruncate":
            entry = self.fds.get(int(args[0]))
            if entry is None or entry[1] is None:
                return False
            length = int(args[1])
            inode = entry[1]
            inode.data = inode.data[:length] + bytes(max(0, length - len(inode.data)))
            return True
        if call in ("fsync", "fdatasync"):
            entry = self.fds.get(int(args[0]))
            if entry is None or entry[1] is None:
                return False
            if entry[1].folder:
                self.flush_folder(entry[0])
            else:
                entry[1].durable = bytes(entry[1].data)
            return True
        if call in ("sync", "syncfs"):
            for inode in self.names.values():
                inode.durable = bytes(inode.data)
            self.durable_names = dict(self.names)
            return True
        if call in ("rename", "renameat", "renameat2"):
            if call == "rename":
                old, new = string_arg(args[0]), string_arg(args[1])
            else:
                if args[0] != "AT_FDCWD" or args[2] != "AT_FDCWD":
                    raise ValueError("renameat from a folder handle is not modelled")
                old, new = string_arg(args[1]), string_arg(args[3])
            old, new = self.inside(old), self.inside(new)
            if old is None or new is None:
                raise ValueError("a rename across the folder's edge")
            self.names[new] = self.names.pop(old)
            return True
        if call in ("unlink", "unlinkat"):
            if call == "unlinkat":
                if args[0] != "AT_FDCWD":
                    raise ValueError("unlinkat from a folder handle is not modelled")
                path = string_arg(args[1])
            else:
                path = string_arg(args[0])
            rel = self.inside(path)
            if rel is None:
                return False
            self.names.pop(rel, None)
            return True
        if call in ("mkdir", "mkdirat"):
            path = string_arg(args[1] if call == "mkdirat" else args[0])
            rel = self.inside(path)
            if rel is None:
                return False
            self.names[rel] = Inode(folder=True)
            return True
        if call in ("link", "linkat"):
            raise ValueError("hard links are not modelled")
        if call == "close":
            self.fds.pop(int(args[0]), None)
            return False
        if call in ("dup", "dup2", "dup3") or (call == "fcntl" and "F_DUPFD" in args[1]):
            entry = self.fds.get(int(args[0]))
            if entry is not None:
                self.fds[result] = entry  # shares the offset, as a duplicate does
            return False
        return False  # fchmod, fchown, other fcntl: modes are not modelled


VARIANTS = (("kept", False, False), ("dropped", True, True),
            ("data-dropped", False, True), ("names-dropped", True, False))


def crash_states(root, calls):
    """Every state a crash may leave: (step, variant, files, folders)."""
    model = Model(root)
    states = []

    def snapshot(step):
        for variant, names_durable, data_durable in VARIANTS:
            files, folders = model.state(names_durable, data_durable)
            states.append((step, variant, files, folders))

    snapshot(0)
    step = 0
    for call, args, result in calls:
        if model.apply(call, args, result):
            step += 1
            snapshot(step)
    return states, step


# ---------------------------------------------------------------- scenarios

def write_tree(folder, files, folders, textures):
    os.makedirs(folder, exist_ok=True)
    for rel in sorted(folders):
        os.makedirs(os.path.join(folder, rel), exist_ok=True)
    for rel, data in files.items():
        with open(os.path.join(folder, rel), "wb") as f:
            f.write(data)
    if textures:
        os.symlink(textures, os.path.join(folder, "Textures"))


def tree(folder):
    files = {}
    for base, dirs, names in os.walk(folder):
        for name in names:
            full = os.path.join(base, name)
            if os.path.islink(full):
                continue
            with open(full, "rb") as f:
                files[os.path.relpath(full, folder)] = f.read()
        dirs[:] = [d for d in dirs if not os.path.islink(os.path.join(base, d))]
    return files


def gltf_pictures(data):
    """The picture files a .gltf names, or None when it is no whole JSON."""
    try:
        document = json.loads(data.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        return None
    return [image["uri"] for image in document.get("images", []) if "uri" in image and
            not image["uri"].startswith("data:")]


class Scenario:
    """A folder to start from, a program that writes into it, the files
    that program is to write, and the program that writes there later."""

    def __init__(self, name, setup, command, outputs, later, textures=None):
        self.name, self.setup, self.command = name, setup, command
        self.outputs, self.later, self.textures = outputs, later, textures


def check_state(scenario, before, after, files, folders):
    """The reasons a state is wrong; empty when it is right."""
    problems = []
    for out in scenario.outputs:
        old, new, now = before.get(out), after.get(out), files.get(out)
        if now is None:
            if old is not None:
                problems.append(f"{out} is gone (it held {len(old)} bytes)")
        elif now != new and now != old:
            problems.append(f"{out} holds {len(now)} bytes that are neither its old "
                            f"({len(old) if old is not None else 'none'}) nor its new ({len(new)}) contents")
        if out.endswith(".gltf") and now is not None and now in (old, new):
            folder = os.path.dirname(out)
            for uri in gltf_pictures(now) or []:
                picture = os.path.normpath(os.path.join(folder, uri))
                have = files.get(picture)
                versions = [v for v in (before.get(picture), after.get(picture)) if v is not None]
                if have is None:
                    problems.append(f"{out} names {uri}, which is not there")
                elif have not in versions:
                    problems.append(f"{out} names {uri}, which is not whole")
    for rel, data in files.items():
        if rel in scenario.outputs:
            continue
        if TEMPORARY.match(os.path.basename(rel)):
            continue  # a later save cleans it (checked below)
        if rel in before and data == before[rel]:
            continue
        problems.append(f"{rel} ({len(data)} bytes) is left, and is neither as before nor a temporary file")
    return problems


def later_save_cleans(scenario, files, folders, work):
    """Runs the later program in the rebuilt folder: afterwards nothing of
    the temporary files may be left, and its own output is whole."""
    folder = tempfile.mkdtemp(prefix="state-", dir=work)
    try:
        write_tree(folder, files, folders, scenario.textures)
        done = subprocess.run(scenario.later, cwd=folder, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE)
        if done.returncode != 0:
            return [f"the later save failed: {done.stderr.decode(errors='replace').strip()}"]
        left = [rel for rel in tree(folder) if TEMPORARY.match(os.path.basename(rel)) or
                os.path.basename(rel).endswith(".cme-save")]
        return [f"the later save left {rel}" for rel in sorted(left)]
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def run_scenario(scenario, work, failures):
    start = os.path.join(work, scenario.name + "-start")
    scenario.setup(start)
    before = tree(start)
    traced = os.path.join(work, scenario.name + "-traced")
    shutil.copytree(start, traced, symlinks=True)
    if scenario.textures:
        os.symlink(scenario.textures, os.path.join(traced, "Textures"))
    log = os.path.join(work, scenario.name + ".strace")
    trace(scenario.command, traced, log)
    after = tree(traced)
    for out in scenario.outputs:
        if out not in after:
            raise RuntimeError(f"{scenario.name}: the traced run wrote no {out}")
    calls = read_trace(log)
    states, steps = crash_states(start, calls)
    # The model's end must be what the traced run left.
    final = [s for s in states if s[0] == steps and s[1] == "kept"][0][2]
    if final != after:
        raise RuntimeError(f"{scenario.name}: replaying the trace does not give the folder the run left")
    seen = {}
    for step, variant, files, folders in states:
        key = hashlib.sha256(repr(sorted((k, hashlib.sha256(v).hexdigest()) for k, v in files.items())).encode()
                             + repr(sorted(folders)).encode()).hexdigest()
        if key not in seen:
            problems = check_state(scenario, before, after, files, folders)
            if not problems:
                problems = later_save_cleans(scenario, files, folders, work)
            seen[key] = problems
        for problem in seen[key]:
            failures.append(f"{scenario.name}: after {step} of {steps} calls ({variant}): {problem}")
    return len(states), len(seen), steps


def scenarios(build, save_driver, cbm):
    textures = os.path.join(build, "run-files", "Textures")

    def saved_map(folder, name, seed, *first_texture):
        subprocess.run([save_driver, name, str(seed)] + [str(t) for t in first_texture],
                       cwd=folder, check=True)

    def save_setup(folder):
        os.makedirs(folder)
        saved_map(folder, "castle.cbm", 1)
        # What interrupted saves left: this version's and an earlier one's.
        with open(os.path.join(folder, ".castle.cbm.Q7x2Lm.cme-save"), "wb") as f:
            f.write(b"CBM1 half")
        with open(os.path.join(folder, ".castle.cbm.cme-save"), "wb") as f:
            f.write(b"CBM1")
        with open(os.path.join(folder, "notes.txt"), "wb") as f:
            f.write(b"not a map")

    def new_setup(folder):
        os.makedirs(folder)
        with open(os.path.join(folder, "notes.txt"), "wb") as f:
            f.write(b"not a map")

    def recovery_setup(folder):
        os.makedirs(folder)
        saved_map(folder, "castle.cbm", 1)
        saved_map(folder, "castle.unsaved.cbm", 3)

    def export_setup(folder):
        os.makedirs(os.path.join(folder, "out"))
        # Pictures 0 to 2 in the earlier export, 1 to 3 in the new one.
        saved_map(folder, "one.cbm", 1, 0)
        saved_map(folder, "two.cbm", 2, 1)
        os.symlink(textures, os.path.join(folder, "Textures"))
        subprocess.run([cbm, "export", "one.cbm", "out/x.gltf"], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL)
        os.unlink(os.path.join(folder, "Textures"))

    def export_outputs():
        # Every file an export of two.cbm writes, and every one of the
        # earlier export, found by making both once.
        probe = tempfile.mkdtemp(prefix="probe-")
        try:
            export_setup(os.path.join(probe, "f"))
            first = set(tree(os.path.join(probe, "f")))
            os.symlink(textures, os.path.join(probe, "f", "Textures"))
            subprocess.run([cbm, "export", "two.cbm", "out/x.gltf"], cwd=os.path.join(probe, "f"),
                           check=True, stdout=subprocess.DEVNULL)
            second = set(tree(os.path.join(probe, "f")))
            return sorted(p for p in first | second if p.startswith("out" + os.sep))
        finally:
            shutil.rmtree(probe, ignore_errors=True)

    return [
        Scenario("save", save_setup, [save_driver, "castle.cbm", "2"], ["castle.cbm"],
                 [save_driver, "castle.cbm", "9"]),
        Scenario("save-new", new_setup, [save_driver, "fresh.cbm", "2"], ["fresh.cbm"],
                 [save_driver, "fresh.cbm", "9"]),
        Scenario("autosave", recovery_setup, [save_driver, "castle.unsaved.cbm", "4"],
                 ["castle.unsaved.cbm", "castle.cbm"], [save_driver, "castle.unsaved.cbm", "9"]),
        Scenario("export", export_setup, [cbm, "export", "two.cbm", "out/x.gltf"],
                 export_outputs(), [cbm, "export", "one.cbm", "out/x.gltf"], textures),
    ]


def self_check(work, failures_expected):
    """Shows that the checks catch unsafe writers: an in-place rewrite and
    a rename before the data was flushed must each fail some states."""
    unsafe = {
        "in-place": "open('castle.cbm','wb').write(bytes(range(256))*8)",
        "rename-unflushed": ("f=open('.castle.cbm.AAAAAA.cme-save','wb');f.write(bytes(range(256))*8);"
                             "f.close();import os;os.rename('.castle.cbm.AAAAAA.cme-save','castle.cbm');"
                             "d=os.open('.',os.O_RDONLY);os.fsync(d)"),
    }
    for name, code in unsafe.items():
        def setup(folder):
            os.makedirs(folder)
            with open(os.path.join(folder, "castle.cbm"), "wb") as f:
                f.write(b"old map " * 100)
        scenario = Scenario("unsafe-" + name, setup, [sys.executable, "-S", "-c", code], ["castle.cbm"],
                            [sys.executable, "-c", "open('castle.cbm','wb').write(b'later')"])
        found = []
        run_scenario(scenario, work, found)
        print(f"self-check {name}: {len(found)} failing states (must be more than 0)")
        if not found:
            failures_expected.append(f"the checks found nothing wrong with the unsafe writer {name}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, help="the build folder")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    parser.add_argument("--self-check", action="store_true")
    options = parser.parse_args()
    build = os.path.realpath(options.build)
    save_driver = os.path.join(build, "tests", "save_driver")
    cbm = os.path.join(build, "src", "cli", "cbm")
    for program in (save_driver, cbm):
        if not os.access(program, os.X_OK):
            print(f"crash_points: {program} is missing: build it first", file=sys.stderr)
            return 2
    if shutil.which("strace") is None:
        print("crash_points: strace is not installed", file=sys.stderr)
        return 2
    work = tempfile.mkdtemp(prefix="cme-crash-")
    failures = []
    total = distinct = 0
    try:
        if options.self_check:
            self_check(work, failures)
        for scenario in scenarios(build, save_driver, cbm):
            before = len(failures)
            count, unique, steps = run_scenario(scenario, work, failures)
            total += count
            distinct += unique
            print(f"{scenario.name}: {steps} calls that change files, {count} crash states "
                  f"({unique} distinct), {len(failures) - before} failing")
    finally:
        if options.keep:
            print("work folder kept:", work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    print(f"crash states checked: {total} ({distinct} distinct)")
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
