#!/usr/bin/env python3
"""The dock's own cost: show() to the first presented frame (first and later shows), and CPU while the
dock is open and idle against hidden, over a frozen wallpaper, with the X server's and the compositing
manager's CPU counted beside the application's. Runs on a private Xvfb (3840x1080, monitors A and B,
B primary) with openbox and xcompmgr started here.

    bench/dock.py --build build [--seconds 20] [--shows 10]
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

from benchlib import (clean_up_on_signals, cpu_model, cpu_seconds, make_clip, require_tools, start_two_monitor_desktop,
                      start_xvfb, stop, use_private_home)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", help="the build folder")
    parser.add_argument("--seconds", type=int, default=20)
    parser.add_argument("--shows", type=int, default=10)
    args = parser.parse_args()
    clean_up_on_signals()

    bench = os.path.join(args.build, "bench", "bench_dock")
    if not os.access(bench, os.X_OK):
        sys.exit(f"{bench} is missing: build the project first")
    require_tools("Xvfb", "ffmpeg", "xrandr", "openbox", "xcompmgr")
    media = os.path.join(args.build, "bench-media")
    os.makedirs(media, exist_ok=True)
    clip = make_clip(media)

    xvfb, display = start_xvfb("3840x1080")
    helpers = []
    try:
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", DBUS_SESSION_BUS_ADDRESS="disabled:")
        helpers = start_two_monitor_desktop(env)
        with tempfile.TemporaryDirectory() as home:
            use_private_home(env, home)
            process = subprocess.Popen([bench, clip, "--seconds", str(args.seconds), "--shows", str(args.shows)],
                                       env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            watched = {"application": process.pid, "X server": xvfb.pid, "xcompmgr": helpers[1].pid}
            marks, results = {}, {}
            for line in process.stdout:
                words = line.split()
                if words[:1] == ["MARK"]:
                    marks[words[1]] = (time.monotonic(), {name: cpu_seconds(pid) for name, pid in watched.items()})
                elif words[:1] == ["RESULT"]:
                    results[words[1]] = float(words[2])
            if process.wait() != 0:
                sys.exit("bench_dock failed")
    finally:
        for helper in helpers:
            stop(helper)
        stop(xvfb)

    def percent(span):
        (start, cpu_start), (end, cpu_end) = marks[f"{span}-start"], marks[f"{span}-end"]
        return {name: 100 * (cpu_end[name] - cpu_start[name]) / (end - start) for name in cpu_start}

    hidden, shown = percent("hidden"), percent("open")
    print(f"Machine: {os.cpu_count()} CPUs, {cpu_model()}; compositing manager running: {bool(results['compositing'])}")
    print(f"show() to first presented frame: first {results['first_show_ms']:.1f} ms, later median "
          f"{results['later_show_median_ms']:.1f} ms, later max {results['later_show_max_ms']:.1f} ms "
          f"(two 60 Hz frames: 33.3 ms)")
    print(f"CPU over {args.seconds} s, % of one core | hidden | open and idle | difference")
    for name in hidden:
        print(f"{name} | {hidden[name]:.2f} | {shown[name]:.2f} | {shown[name] - hidden[name]:+.2f}")
    total_hidden, total_shown = sum(hidden.values()), sum(shown.values())
    print(f"all | {total_hidden:.2f} | {total_shown:.2f} | {total_shown - total_hidden:+.2f}")


if __name__ == "__main__":
    main()
