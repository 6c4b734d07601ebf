#!/usr/bin/env python3
"""The playlist card's 20-member strip on Qt Quick's software backend and on OpenGL (Mesa llvmpipe): glided
by wheel notches and by a held chevron, against the same chips in a plain Flickable flicked back and forth
at a like speed, in the same run; CPU per presented frame of the application, the X server and xcompmgr.
Target: the glides at most 1.2 times the plain Flickable. Runs on a private Xvfb (3840x1080, monitors A and
B, B primary) with openbox and xcompmgr started here.

    bench/playlist_card.py --build build [--seconds 10]
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

from benchlib import clean_up_on_signals, cpu_model, cpu_seconds, require_tools, start_xvfb, stop

BACKENDS = (("software", {"QT_QUICK_BACKEND": "software"}), ("llvmpipe", {"LIBGL_ALWAYS_SOFTWARE": "1"}))
SPANS = ("glide-wheel", "glide-chevron", "plain-flick")
TARGET_RATIO = 1.2


def run(bench, env, args, watched_helpers):
    process = subprocess.Popen([bench, "--seconds", str(args.seconds)],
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
        sys.exit("bench_playlist_card failed")

    def per_frame(span):
        start, end = marks[f"{span}-start"], marks[f"{span}-end"]
        frames = max(results[f"{span}_frames"], 1)
        return {name: 1000 * (end[name] - start[name]) / frames for name in start}, frames

    return {span: per_frame(span) for span in SPANS}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", help="the build folder")
    parser.add_argument("--seconds", type=int, default=10)
    args = parser.parse_args()
    clean_up_on_signals()

    bench = os.path.join(args.build, "bench", "bench_playlist_card")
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

    print(f"Machine: {os.cpu_count()} CPUs, {cpu_model()}; {args.seconds} s per span")
    print("backend | span | ms CPU per frame (frames) | × plain (target ≤ 1.2)")
    for backend, spans in runs.items():
        plain_total = sum(spans["plain-flick"][0].values())
        for span, (cpu, frames) in spans.items():
            total = sum(cpu.values())
            parts = ", ".join(f"{name} {value:.2f}" for name, value in cpu.items())
            print(f"{backend} | {span} | {total:.2f} ({frames:.0f}) | {total / plain_total:.2f}    [{parts}]")


if __name__ == "__main__":
    main()
