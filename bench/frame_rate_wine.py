"""Frames per second at the demo map's start view: the Linux editor and the
64-bit Windows editor under Wine, in the same run, on one private X server
(Xvfb with Mesa's software OpenGL). Each editor runs in a tmux terminal and
the rate is read from its status panel (FPS, frames of the last whole
second); the two take turns, and each figure is the median of its samples.

Usage: python3 bench/frame_rate_wine.py LINUX_BUILD WINDOWS_BUILD [SECONDS]
(the build folders hold src/app/cubemap-editor[.exe] and run-files/)."""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
from conftest import Terminal, find_window, focus, start_xvfb  # noqa: E402


def panel_fps(term):
    match = re.search(r"FPS:(\d+)", term.capture())
    return int(match.group(1)) if match else 0


def measure(name, command, folder, env, seconds):
    term = Terminal(name, command, folder, env)
    try:
        focus(env, find_window(env, timeout=90))
        deadline = time.time() + 90
        while panel_fps(term) == 0 and time.time() < deadline:
            time.sleep(0.2)
        time.sleep(2)  # past start-up
        samples = []
        for _ in range(seconds):
            time.sleep(1)
            samples.append(panel_fps(term))
        subprocess.run(["xdotool", "keydown", "Escape"], env=env)
        time.sleep(0.3)
        subprocess.run(["xdotool", "keyup", "Escape"], env=env)
        term.exit_status(timeout=30)
        return samples
    finally:
        term.close()


def main():
    linux_build, windows_build = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve()
    seconds = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    server, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, LIBGL_ALWAYS_SOFTWARE="1", WINEDEBUG="-all",
               WINEPREFIX=str(windows_build / "wine"))
    env.pop("SDL_VIDEODRIVER", None)
    results = {"linux": [], "windows (wine)": []}
    try:
        with tempfile.TemporaryDirectory() as work:
            for build, key in ((linux_build, "linux"), (windows_build, "windows (wine)")):
                folder = Path(work) / key.split()[0]
                shutil.copytree(build / "run-files", folder)
            commands = {
                "linux": str(linux_build / "src" / "app" / "cubemap-editor"),
                "windows (wine)": f"wine {windows_build / 'src' / 'app' / 'cubemap-editor.exe'}",
            }
            for round_number in range(2):
                for key in results:
                    folder = Path(work) / key.split()[0]
                    results[key] += measure(f"cmebench{os.getpid()}-{round_number}-{key[0]}",
                                            commands[key], folder, env, seconds)
    finally:
        server.terminate()
        server.wait(timeout=10)
    linux = statistics.median(results["linux"])
    for key, samples in results.items():
        median = statistics.median(samples)
        print(f"{key:16} median {median:6.1f} fps  (samples {samples})  "
              f"ratio to linux {median / linux if linux else float('nan'):.2f}")


if __name__ == "__main__":
    main()
