"""CPU per frame of the Windows editor under Wine beside a bare Win32 OpenGL
program that draws the same frame (bench/win32_frame_reference.cpp), in the
same run, on one private X server (Xvfb with Mesa's software OpenGL) and
one Wine server. Each program runs in a tmux terminal (its console) on the
demo map's start view; the editor's information overlay is hidden (F4), so
both draw the same scene. The editor does not rest at the start point (its
first frame turns it by a mouse-look step right and down, and it drifts a
few degrees), so the reference is given the camera pose that the editor's
panel shows at the end of its first turn, and both draw the same picture.
The two take turns, ROUNDS times each, the editor first.

For each turn, the CPU time (user + system, every thread) that each process
used over about SECONDS seconds is read from /proc, and the frames drawn
meanwhile are counted from what each program writes to its terminal
(tmux pipe-pane): the editor writes its panel's live rows once a frame
(one "MOUSE:" line; the FPS figure on the panel cannot serve, since a
shorter figure leaves the end of a longer one standing, as described), the
reference its frames so far once a second ("frames:N"), and the interval
then runs from one such line to another. CPU per frame is given for the
program's own
process, for Wine's processes working for it (wineserver, conhost.exe and
the other Wine services of the Wine folder) and for Xvfb, which receives
every presented image; the ratio editor / reference is taken per pair of
turns and the median printed.

Usage: python3 bench/frame_cpu_wine.py WINDOWS_BUILD [SECONDS] [ROUNDS] [OTHER_EDITOR.exe]
(WINDOWS_BUILD holds src/app/cubemap-editor.exe, bench/win32_frame_reference.exe,
run-files/ and the Wine folder wine/, as scripts/test's build/windows-x64 does
when configured with -DCME_BENCH=ON). OTHER_EDITOR.exe, when given, is an
editor of another build (an earlier commit's, say) that takes its turns beside
the two, so that a change is measured against the same reference in the same
run ("other" in the output)."""
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
from conftest import Terminal, find_window, focus, hold_key, start_xvfb  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")


def processes():
    """pid -> (name, CPU seconds, WINEPREFIX or None) of every process."""
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
            environ = Path(f"/proc/{entry}/environ").read_bytes().split(b"\0")
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        cpu = (int(fields[11]) + int(fields[12])) / TICK
        prefix = next((item[len(b"WINEPREFIX="):].decode() for item in environ
                       if item.startswith(b"WINEPREFIX=")), None)
        found[int(entry)] = (name, cpu, prefix)
    return found


def cpu_by_kind(before, after, program, prefix, server_pid):
    """CPU seconds between two snapshots: the program, Wine's processes of the
    Wine folder, Xvfb."""
    kinds = {"program": 0.0, "wine": 0.0, "xvfb": 0.0}
    for pid, (name, cpu, env_prefix) in after.items():
        used = cpu - (before[pid][1] if pid in before else 0.0)
        if pid == server_pid:
            kinds["xvfb"] += used
        elif name.startswith(program[:15]):
            kinds["program"] += used
        elif name == "wineserver" or (env_prefix == prefix and name.endswith(".exe")):
            kinds["wine"] += used
    return kinds


def output_of(path):
    """What reached the terminal, without control sequences (Wine's console
    draws text that a program writes plainly one character at a time between
    cursor sequences)."""
    try:
        return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", path.read_bytes())
    except OSError:
        return b""


def reference_frames(text):
    counts = re.findall(rb"frames:(\d+)\r*\n", text)
    return int(counts[-1]) if counts else None


def editor_pose(text):
    """The camera pose (x y z pan tilt roll) of the panel's last live rows."""
    rows = [re.findall(rb"%s(-?[0-9.]+(?:e[-+][0-9]+)?)" % label, text)
            for label in (rb"X:", rb"Y:", rb"Z:", rb"PAN:", rb"TIL:", rb"ROL:")]
    return [found[-1].decode() for found in rows] if all(rows) else []


def measure(label, exe, window_name, is_editor, folder, env, seconds, server_pid, arguments=()):
    name = f"cmecpu{os.getpid()}-{label}-{time.time_ns() % 10**6}"
    log = Path(folder) / f"{name}.out"
    term = Terminal(name, " ".join(["wine", str(exe), *arguments]), folder, env)
    try:
        subprocess.run(["tmux", "-L", name, "pipe-pane", "-t", name, "-o", f"cat >> {log}"],
                       env=env, check=True)
        window = find_window(env, window_name, timeout=120)
        focus(env, window)
        marker = b"MOUSE:" if is_editor else b"frames:"
        deadline = time.time() + 120
        while output_of(log).count(marker) < 3 and time.time() < deadline:
            time.sleep(0.2)
        if is_editor:
            hold_key(env, "F4", 0.15)  # the overlay hidden: the same scene
        time.sleep(2)  # past start-up

        def snapshot():
            if is_editor:
                return processes(), output_of(log).count(marker)
            # At the moment a new count is written, so that CPU and frames
            # cover the same interval.
            seen = reference_frames(output_of(log))
            give_up = time.time() + 30
            while time.time() < give_up:
                now = reference_frames(output_of(log))
                if now is not None and now != seen:
                    return processes(), now
                time.sleep(0.005)
            raise RuntimeError(f"the reference wrote no frame count for 30 s: {log}")

        before, first = snapshot()
        began = time.time()
        time.sleep(seconds - 0.5)
        after, last = snapshot()
        elapsed = time.time() - began
        pose = editor_pose(output_of(log)) if is_editor else []
        hold_key(env, "Escape", 0.3)
        term.exit_status(timeout=30)
        return last - first, cpu_by_kind(before, after, Path(exe).name, env["WINEPREFIX"],
                                         server_pid), elapsed, pose
    finally:
        term.close()


def main():
    # Ended from outside (timeout, kill): the X server, Wine and the
    # terminals are still taken down.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    args = sys.argv[1:]
    build = Path(args[0]).resolve()
    seconds = int(args[1]) if len(args) > 1 else 10
    rounds = int(args[2]) if len(args) > 2 else 3
    other = Path(args[3]).resolve() if len(args) > 3 else None
    editor = build / "src" / "app" / "cubemap-editor.exe"
    reference = build / "bench" / "win32_frame_reference.exe"
    server, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, LIBGL_ALWAYS_SOFTWARE="1", WINEDEBUG="-all",
               WINEPREFIX=str(build / "wine"))
    env.pop("SDL_VIDEODRIVER", None)
    subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=env, stderr=subprocess.DEVNULL)
    results = {"editor": [], "reference": []}
    if other is not None:
        results["other"] = []
    try:
        with tempfile.TemporaryDirectory() as work:
            folder = Path(work) / "run"
            shutil.copytree(build / "run-files", folder)
            programs = {
                "editor": (editor, "cubemap-editor", True),
                "reference": (reference, "frame reference", False),
            }
            if other is not None:
                programs["other"] = (other, "cubemap-editor", True)
            pose = []
            for round_number in range(rounds):
                order = tuple(results) if round_number % 2 == 0 else tuple(reversed(results))
                for key in order:
                    exe, window_name, hide = programs[key]
                    arguments = pose if key == "reference" else []
                    results[key].append(measure(f"{round_number}{key[0]}", exe, window_name, hide,
                                                folder, env, seconds, server.pid, arguments))
                    if key == "editor" and not pose:
                        pose = results[key][-1][3]
                        print("camera pose of the editor, given to the reference:", *pose)
    finally:
        subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
        server.terminate()
        server.wait(timeout=10)

    def per_frame(sample, kinds):
        frames, cpu, _, _ = sample
        return 1000.0 * sum(cpu[k] for k in kinds) / frames if frames else float("nan")

    views = {"program": ("program",), "program+wine": ("program", "wine"),
             "all (+Xvfb)": ("program", "wine", "xvfb")}
    print(f"{rounds} turns each of {seconds} s; CPU ms per frame (medians), frames per second")
    for key, samples in results.items():
        rate = statistics.median(f / elapsed for f, _, elapsed, _ in samples)
        parts = "  ".join(f"{name} {statistics.median(per_frame(s, kinds) for s in samples):7.2f}"
                          for name, kinds in views.items())
        print(f"{key:10} {rate:6.1f} fps  {parts}")
    for key in (k for k in results if k != "reference"):
        for name, kinds in views.items():
            ratios = [per_frame(e, kinds) / per_frame(r, kinds)
                      for e, r in zip(results[key], results["reference"])]
            print(f"ratio {key}/reference, {name:12}: {statistics.median(ratios):.3f} "
                  f"(turns {', '.join(f'{x:.3f}' for x in ratios)})")


if __name__ == "__main__":
    main()
