#!/usr/bin/env python3
"""CPU and peak memory of the wallpaper player per display, against mpv in the same run.

Baselines: `mpv --vo=null` decoding the same clip (the decode floor) and plain `mpv` playing it in a
window (what a user would run instead). Everything runs on a private Xvfb started here.

    bench/player_cpu.py --build build [--seconds 15] [--warmup 3]
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

from benchlib import (clean_up_on_signals, cpu_model, cpu_seconds, make_clip, peak_memory_mib, require_tools,
                      start_xvfb, stop)


def measure(name, command, env, warmup, seconds, server=None):
    """CPU % of one core and peak MiB of the command; with `server` (the X server's process) also the
    server's CPU % over the same span, since drawing a large picture costs the server as much as us."""
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        time.sleep(warmup)
        if process.poll() is not None:
            raise RuntimeError(f"{name} ended early: {process.stderr.read().decode(errors='replace')}")
        start_cpu, start = cpu_seconds(process.pid), time.monotonic()
        start_server = cpu_seconds(server.pid) if server else 0
        time.sleep(seconds)
        cpu = cpu_seconds(process.pid) - start_cpu
        server_cpu = cpu_seconds(server.pid) - start_server if server else 0
        elapsed = time.monotonic() - start
        memory = peak_memory_mib(process.pid)
    finally:
        stop(process)
    if server:
        return 100 * cpu / elapsed, memory, 100 * server_cpu / elapsed
    return 100 * cpu / elapsed, memory


def measure_upscaled(bench, clip, base_env, warmup, seconds):
    """The 1080p clip on one 3840x2160 display, the X server's CPU counted on both sides."""
    xvfb, display = start_xvfb("3840x2160")
    try:
        env = dict(base_env, DISPLAY=display)
        software_quick = dict(env, QT_QUICK_BACKEND="software")
        mpv = ["mpv", "--no-config", "--no-audio", "--loop-file=inf", "--really-quiet"]
        runs = [
            ("mpv --vo=null (decode floor)", mpv + ["--vo=null", clip], env),
            ("mpv in a 3840x2160 window", mpv + ["--geometry=3840x2160+0+0", clip], env),
            ("wallpaper, 3840x2160, software Quick backend",
             [bench, "--seconds", str(warmup + seconds + 5), "--size", "3840x2160", clip], software_quick),
        ]
        return [(name,) + measure(name, command, run_env, warmup, seconds, server=xvfb)
                for name, command, run_env in runs]
    finally:
        stop(xvfb)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", help="the build folder")
    parser.add_argument("--seconds", type=float, default=15)
    parser.add_argument("--warmup", type=float, default=3)
    parser.add_argument("--upscaled-only", action="store_true", help="only the 3840x2160 display")
    args = parser.parse_args()
    clean_up_on_signals()

    bench = os.path.join(args.build, "bench", "bench_wallpaper_player")
    if not os.access(bench, os.X_OK):
        sys.exit(f"{bench} is missing: build the project first")
    require_tools("mpv", "Xvfb", "ffmpeg")

    media = os.path.join(args.build, "bench-media")
    os.makedirs(media, exist_ok=True)
    clip = make_clip(media)
    xvfb, display = start_xvfb("3840x1080")
    try:
        with tempfile.TemporaryDirectory() as home:
            env = dict(os.environ, DISPLAY=display, HOME=home, XDG_RUNTIME_DIR=home,
                       DBUS_SESSION_BUS_ADDRESS="disabled:", QT_QPA_PLATFORM="xcb")
            env.pop("WAYLAND_DISPLAY", None)
            software_quick = dict(env, QT_QUICK_BACKEND="software")
            mpv = ["mpv", "--no-config", "--no-audio", "--loop-file=inf", "--really-quiet"]
            player = [bench, "--seconds", str(args.warmup + args.seconds + 5)]
            runs = [
                ("mpv --vo=null (decode floor)", mpv + ["--vo=null", clip], env, 1),
                ("mpv in a window", mpv + ["--geometry=1920x1080+0+0", clip], env, 1),
                ("wallpaper, 1 display, GL Quick backend", player + [clip], env, 1),
                ("wallpaper, 2 displays, GL Quick backend", player + ["--players", "2", clip], env, 2),
                ("wallpaper, 1 display, software Quick backend", player + [clip], software_quick, 1),
                ("wallpaper, 2 displays, software Quick backend", player + ["--players", "2", clip], software_quick, 2),
                ("wallpaper, 2 displays, one decode, software Quick", player + ["--players", "2", "--shared", clip],
                 software_quick, 2),
                ("wallpaper, 1 display, paused", player + ["--paused", clip], env, 1),
            ]
            results = []
            for name, command, run_env, displays in ([] if args.upscaled_only else runs):
                cpu, memory = measure(name, command, run_env, args.warmup, args.seconds)
                results.append((name, cpu, memory, displays))
            upscaled = measure_upscaled(bench, clip, env, args.warmup, args.seconds)
    finally:
        stop(xvfb)

    print(f"machine: {os.cpu_count()} CPUs, {cpu_model()}")
    print(f"clip: 1920x1080, 30 fps, H.264, 10 s loop; {args.seconds:.0f} s measured after {args.warmup:.0f} s")
    if results:
        print(f"{'run':48} {'CPU %':>7} {'per display':>12} {'× floor':>8} {'peak MiB':>9}")
    floor = results[0][1] if results else 1
    for name, cpu, memory, displays in results:
        per_display = cpu / displays
        print(f"{name:48} {cpu:7.1f} {per_display:12.1f} {per_display / floor:8.2f} {memory:9.0f}")

    print()
    print("upscaled: the 1080p clip on one 3840x2160 display; CPU with the X server's share")
    upscaled_floor = upscaled[0][1] + upscaled[0][3]
    in_window = upscaled[1][1] + upscaled[1][3]
    print(f"{'run':48} {'CPU %':>7} {'X server %':>11} {'total %':>8} {'× floor':>8} {'× mpv':>6} {'peak MiB':>9}")
    for name, cpu, memory, server in upscaled:
        total = cpu + server
        print(f"{name:48} {cpu:7.1f} {server:11.1f} {total:8.1f} {total / upscaled_floor:8.2f} "
              f"{total / in_window:6.2f} {memory:9.0f}")


if __name__ == "__main__":
    main()
