#!/usr/bin/env python3
"""The loop card's actions: a playlist picker row click (add, then remove; 200 playlists) until the
frame with the new mark and count is presented, against a heart click; and CPU while the card idles
with the picker or the displays popover open against the card alone, with the X server's and the
compositing manager's CPU counted beside the application's. Runs on a private Xvfb (3840x1080,
monitors A and B, B primary) with openbox and xcompmgr started here.

    bench/loop_actions.py --build build [--seconds 20] [--clicks 20] [--playlists 200]

Targets: row click / heart click <= 1.5; either overlay open <= 0.5 % of a core above the card alone.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

from benchlib import clean_up_on_signals, cpu_model, cpu_seconds, require_tools, start_xvfb, stop


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", help="the build folder")
    parser.add_argument("--seconds", type=int, default=20)
    parser.add_argument("--clicks", type=int, default=20)
    parser.add_argument("--playlists", type=int, default=200)
    args = parser.parse_args()
    clean_up_on_signals()

    bench = os.path.join(args.build, "bench", "bench_loop_actions")
    if not os.access(bench, os.X_OK):
        sys.exit(f"{bench} is missing: build the project first")
    require_tools("Xvfb", "xrandr", "openbox", "xcompmgr")

    xvfb, display = start_xvfb("3840x1080")
    helpers = []
    try:
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", DBUS_SESSION_BUS_ADDRESS="disabled:")
        subprocess.run(["xrandr", "--setmonitor", "A", "1920/508x1080/286+0+0", "screen"], env=env, check=True)
        subprocess.run(["xrandr", "--setmonitor", "*B", "1920/508x1080/286+1920+0", "none"], env=env, check=True)
        helpers.append(subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        helpers.append(subprocess.Popen(["xcompmgr"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        time.sleep(1)
        with tempfile.TemporaryDirectory() as home:
            for name in ("data", "config", "cache"):
                os.makedirs(os.path.join(home, name))
            env.update(HOME=home, XDG_DATA_HOME=f"{home}/data", XDG_CONFIG_HOME=f"{home}/config",
                       XDG_CACHE_HOME=f"{home}/cache")
            process = subprocess.Popen([bench, "--seconds", str(args.seconds), "--clicks", str(args.clicks),
                                        "--playlists", str(args.playlists)],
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
                sys.exit("bench_loop_actions failed")
    finally:
        for helper in helpers:
            stop(helper)
        stop(xvfb)

    def percent(span):
        (start, cpu_start), (end, cpu_end) = marks[f"{span}-start"], marks[f"{span}-end"]
        return {name: 100 * (cpu_end[name] - cpu_start[name]) / (end - start) for name in cpu_start}

    row, heart = results["row_click_median_ms"], results["heart_click_median_ms"]
    print(f"Machine: {os.cpu_count()} CPUs, {cpu_model()}; displays chip shown: {bool(results['chip'])}")
    print(f"click to presented frame, median of {args.clicks}: picker row {row:.1f} ms, heart {heart:.1f} ms, "
          f"row / heart {row / heart:.2f} (target <= 1.5); the library's change alone "
          f"{results['library_change_median_ms']:.1f} ms")
    alone = percent("card")
    print(f"CPU over {args.seconds} s, % of one core | card alone | picker open | popover open")
    spans = {span: percent(span) for span in ("picker", "popover")}
    for name in alone:
        print(f"{name} | {alone[name]:.2f} | {spans['picker'][name]:.2f} | {spans['popover'][name]:.2f}")
    total = {span: sum(values.values()) for span, values in [("card", alone)] + list(spans.items())}
    print(f"all | {total['card']:.2f} | {total['picker']:.2f} ({total['picker'] - total['card']:+.2f}) | "
          f"{total['popover']:.2f} ({total['popover'] - total['card']:+.2f}) (target <= +0.5)")


if __name__ == "__main__":
    main()
