#!/usr/bin/env python3
"""The dock's tiles over 300 loops, 30 videos and 20 playlists, on Qt Quick's software backend and on
OpenGL (Mesa llvmpipe): a keystroke and an on-mark change, change to presented frame, against a model
reset of the same list; and the strip's ListView scrolled at 1,000 px/s, CPU per presented frame of the
application, the X server and xcompmgr, against a ListView of bare CachedImages. Runs on a private Xvfb
(3840x1080, monitors A and B, B primary) with openbox and xcompmgr started here.

    bench/dock_tiles.py --build build [--rounds 20] [--seconds 10]
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

from benchlib import clean_up_on_signals, cpu_model, cpu_seconds, require_tools, start_xvfb, stop

BACKENDS = (("software", {"QT_QUICK_BACKEND": "software"}), ("llvmpipe", {"LIBGL_ALWAYS_SOFTWARE": "1"}))


def run(bench, env, args, watched_helpers):
    process = subprocess.Popen([bench, "--rounds", str(args.rounds), "--seconds", str(args.seconds)],
                               env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    watched = dict(watched_helpers, application=process.pid)
    marks, results = {}, {}
    for line in process.stdout:
        words = line.split()
        if words[:1] == ["MARK"]:
            marks[words[1]] = {name: cpu_seconds(pid) for name, pid in watched.items()}
        elif words[:1] == ["RESULT"]:
            results[words[1]] = float(words[2])
    if process.wait() != 0:
        sys.exit("bench_dock_tiles failed")

    def per_frame(span):
        start, end = marks[f"{span}-start"], marks[f"{span}-end"]
        frames = results[f"{span}_frames"]
        return {name: 1000 * (end[name] - start[name]) / frames for name in start}, frames

    return results, per_frame("scroll-tiles"), per_frame("scroll-bare")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", help="the build folder")
    parser.add_argument("--rounds", type=int, default=20)
    parser.add_argument("--seconds", type=int, default=10)
    args = parser.parse_args()
    clean_up_on_signals()

    bench = os.path.join(args.build, "bench", "bench_dock_tiles")
    if not os.access(bench, os.X_OK):
        sys.exit(f"{bench} is missing: build the project first")
    require_tools("Xvfb", "xrandr", "openbox", "xcompmgr")

    xvfb, display = start_xvfb("3840x1080")
    helpers = []
    runs = {}
    try:
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", DBUS_SESSION_BUS_ADDRESS="disabled:")
        env.pop("QT_QUICK_BACKEND", None)
        subprocess.run(["xrandr", "--setmonitor", "A", "1920/508x1080/286+0+0", "screen"], env=env, check=True)
        subprocess.run(["xrandr", "--setmonitor", "*B", "1920/508x1080/286+1920+0", "none"], env=env, check=True)
        helpers.append(subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        helpers.append(subprocess.Popen(["xcompmgr"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        time.sleep(1)
        watched = {"X server": xvfb.pid, "xcompmgr": helpers[1].pid}
        with tempfile.TemporaryDirectory() as home:
            for name in ("data", "config", "cache"):
                os.makedirs(os.path.join(home, name))
            env.update(HOME=home, XDG_DATA_HOME=f"{home}/data", XDG_CONFIG_HOME=f"{home}/config",
                       XDG_CACHE_HOME=f"{home}/cache")
            for backend, extra in BACKENDS:
                runs[backend] = run(bench, dict(env, **extra), args, watched)
    finally:
        for helper in helpers:
            stop(helper)
        stop(xvfb)

    print(f"Machine: {os.cpu_count()} CPUs, {cpu_model()}; {args.rounds} rounds, {args.seconds} s of scrolling")
    print("backend | tiles | keystroke rows / reset ms | × | on-mark rows / reset ms | × "
          "| scroll ms CPU per frame tiles / bare (frames) | ×")
    for backend, (results, (tiles, tile_frames), (bare, bare_frames)) in runs.items():
        keystroke = results["rows_keystroke_ms"] / results["reset_keystroke_ms"]
        onmark = results["rows_onmark_ms"] / results["reset_onmark_ms"]
        tiles_total, bare_total = sum(tiles.values()), sum(bare.values())
        print(f"{backend} | {results['tiles']:.0f} "
              f"| {results['rows_keystroke_ms']:.2f} ({results['rows2_keystroke_ms']:.2f}) / {results['reset_keystroke_ms']:.2f} "
              f"| {keystroke:.2f} "
              f"| {results['rows_onmark_ms']:.2f} ({results['rows2_onmark_ms']:.2f}) / {results['reset_onmark_ms']:.2f} "
              f"| {onmark:.2f} "
              f"| {tiles_total:.2f} ({tile_frames:.0f}) / {bare_total:.2f} ({bare_frames:.0f}) "
              f"| {tiles_total / bare_total:.2f}")
        for name in tiles:
            print(f"    {name}: {tiles[name]:.2f} / {bare[name]:.2f} ms CPU per frame")


if __name__ == "__main__":
    main()
