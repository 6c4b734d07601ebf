#!/usr/bin/env python3
"""The dock's own cost, on Qt Quick's software backend and on OpenGL (Mesa llvmpipe), in the same run:
show() to the first presented frame (first and later shows; later shows of the dock's root view against
the earlier stand-in, bench/StandInDockRoot.qml, in turn), and CPU while the dock is open and idle
against hidden, over a frozen wallpaper, with the X server's and the compositing manager's CPU counted
beside the application's. Runs on a private Xvfb (3840x1080, monitors A and B, B primary) with openbox
and xcompmgr started here.

    bench/dock.py --build build [--seconds 20] [--shows 10]
"""
import argparse
import os
import subprocess
import sys
import tempfile

from benchlib import (clean_up_on_signals, cpu_model, make_clip, read_marks, require_tools, start_two_monitor_desktop,
                      start_xvfb, stop, use_private_home)

BACKENDS = (("software", "software", {}), ("llvmpipe", "opengl", {"LIBGL_ALWAYS_SOFTWARE": "1"}))
SHOW_TARGET = 1.3
IDLE_TARGET = 0.5


def run(bench, clip, env, args, backend, watched_helpers):
    stand_in = os.path.join(os.path.dirname(os.path.abspath(__file__)), "StandInDockRoot.qml")
    process = subprocess.Popen([bench, clip, "--seconds", str(args.seconds), "--shows", str(args.shows),
                                "--stand-in", stand_in, "--backend", backend],
                               env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    marks, results, status = read_marks(process, dict(watched_helpers, application=process.pid))
    if status != 0:
        sys.exit("bench_dock failed")

    def percent(span):
        (start, cpu_start), (end, cpu_end) = marks[f"{span}-start"], marks[f"{span}-end"]
        return {name: 100 * (cpu_end[name] - cpu_start[name]) / (end - start) for name in cpu_start}

    return results, percent("hidden"), percent("open")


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
    runs = {}
    try:
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", DBUS_SESSION_BUS_ADDRESS="disabled:")
        env.pop("QT_QUICK_BACKEND", None)
        helpers = start_two_monitor_desktop(env)
        watched = {"X server": xvfb.pid, "xcompmgr": helpers[1].pid}
        with tempfile.TemporaryDirectory() as home:
            use_private_home(env, home)
            for name, backend, extra in BACKENDS:
                runs[name] = run(bench, clip, dict(env, **extra), args, backend, watched)
    finally:
        for helper in helpers:
            stop(helper)
        stop(xvfb)

    print(f"Machine: {os.cpu_count()} CPUs, {cpu_model()}, load average {os.getloadavg()[0]:.1f}")
    for name, (results, hidden, shown) in runs.items():
        ratio = results["later_show_median_ms"] / results["stand_in_later_show_median_ms"]
        print(f"{name}: compositing manager running: {bool(results['compositing'])}")
        print(f"  show() to first presented frame: first {results['first_show_ms']:.1f} ms; later, root view median "
              f"{results['later_show_median_ms']:.1f} ms (max {results['later_show_max_ms']:.1f}), stand-in median "
              f"{results['stand_in_later_show_median_ms']:.1f} ms (max {results['stand_in_later_show_max_ms']:.1f}); "
              f"× {ratio:.2f} (≤ {SHOW_TARGET}: {'met' if ratio <= SHOW_TARGET else 'missed'})")
        print(f"  CPU over {args.seconds} s, % of one core | hidden | open and idle | difference")
        for process in hidden:
            print(f"  {process} | {hidden[process]:.2f} | {shown[process]:.2f} | {shown[process] - hidden[process]:+.2f}")
        total_hidden, total_shown = sum(hidden.values()), sum(shown.values())
        above = total_shown - total_hidden
        print(f"  all | {total_hidden:.2f} | {total_shown:.2f} | {above:+.2f} "
              f"(≤ {IDLE_TARGET}: {'met' if above <= IDLE_TARGET else 'missed'})")


if __name__ == "__main__":
    main()
