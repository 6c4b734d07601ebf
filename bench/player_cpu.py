#!/usr/bin/env python3
"""CPU and peak memory of the wallpaper player per display, against mpv in the same run.

Baselines: `mpv --vo=null` decoding the same clip (the decode floor) and plain `mpv` playing it in a
window (what a user would run instead). Everything runs on a private Xvfb started here.

    bench/player_cpu.py --build build [--seconds 15] [--warmup 3]
    bench/player_cpu.py --build build --table [--against other-build] [--rounds 3]
"""
import argparse
import collections
import os
import subprocess
import sys
import tempfile
import time

from benchlib import (ShownFrames, clean_up_on_signals, cpu_model, cpu_seconds, make_clip, peak_memory_mib,
                      require_tools, start_xvfb, stop)


def measure(name, command, env, warmup, seconds, server=None, frames=None):
    """CPU % of one core and peak MiB of the command; with `server` (the X server's process) also the
    server's CPU % over the same span, since drawing a large picture costs the server as much as us;
    with `frames` (a ShownFrames) also the frames the command put on screen per second."""
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        time.sleep(warmup)
        if process.poll() is not None:
            raise RuntimeError(f"{name} ended early: {process.stderr.read().decode(errors='replace')}")
        counting = frames.start([process.pid], seconds) if frames else None
        start_cpu, start = cpu_seconds(process.pid), time.monotonic()
        start_server = cpu_seconds(server.pid) if server else 0
        time.sleep(seconds)
        cpu = cpu_seconds(process.pid) - start_cpu
        server_cpu = cpu_seconds(server.pid) - start_server if server else 0
        elapsed = time.monotonic() - start
        memory = peak_memory_mib(process.pid)
        shown = frames.finish(counting) / elapsed if frames else float("nan")
    finally:
        stop(process)
    if frames:
        return 100 * cpu / elapsed, memory, 100 * server_cpu / elapsed, shown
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


# key: (name, screen, clip (size, fps), mpv's window geometry, the player's arguments, displays); each
# screen is an Xvfb started at that size (its framebuffer cannot grow later).
TABLE_CASES = {
    "one": ("1080p30 on 1920x1080", "1920x1080", ("1920x1080", 30), "1920x1080+0+0", [], 1),
    "60fps": ("1080p60 on 1920x1080", "1920x1080", ("1920x1080", 60), "1920x1080+0+0", [], 1),
    "upscaled": ("1080p30 on 3840x2160", "3840x2160", ("1920x1080", 30), "3840x2160+0+0", ["--size", "3840x2160"], 1),
    "2160p": ("2160p30 on 3840x2160", "3840x2160", ("3840x2160", 30), "3840x2160+0+0", ["--size", "3840x2160"], 1),
    "two": ("two 1920x1080 displays, one clip", "3840x1080", ("1920x1080", 30), None, ["--players", "2", "--shared"], 2),
}


def compare(args, bench, against):
    """The cost table: each case on its own Xvfb (the server's CPU counted), this build and the other
    alternated within every round, medians over the rounds (the upper middle of an even count). mpv
    draws with --vo=x11, as a user without a GPU would see it; two displays of one clip count the
    floor twice (two decodes)."""
    media = os.path.join(args.build, "bench-media")
    cases = [case for key, case in TABLE_CASES.items() if not args.cases or key in args.cases.split(",")]
    clips = {key: make_clip(media, key[1], key[0]) for key in {case[2] for case in cases}}
    builds = [("this", bench)] + ([("against", against)] if against else [])
    mpv = ["mpv", "--no-config", "--no-audio", "--loop-file=inf", "--really-quiet"]
    span = str(args.warmup + args.seconds + 5)
    samples = collections.defaultdict(list)
    frames = ShownFrames()
    loads = []
    try:
        run_rounds(args, cases, clips, builds, mpv, span, frames, samples, loads)
    finally:
        frames.close()

    def median(name, label, index=0):
        values = sorted(sample[index] for sample in samples.get((name, label), []))
        return values[len(values) // 2] if values else float("nan")

    print(f"machine: {os.cpu_count()} CPUs, {cpu_model()}; load average (1 min) {min(loads):.0f}–{max(loads):.0f}")
    print(f"{args.rounds} rounds, {args.seconds:.0f} s measured after {args.warmup:.0f} s; CPU % of one core with "
          f"the X server's; fps = frames put on screen per second (all displays); medians; this = {args.build}"
          + (f", against = {args.against}" if against else ""))
    header = f"{'case':34} {'floor':>6} {'mpv':>6} {'fps':>5}" + "".join(
        f" {label:>8} {'fps':>5} {'/floor':>6} {'/mpv':>5} {'fps/mpv':>7} {'MiB':>5}" for label, _ in builds)
    print(header)
    for name, *_ in cases:
        floor, in_window = median(name, "floor"), median(name, "mpv")
        row = f"{name:34} {floor:6.1f} {in_window:6.1f} {median(name, 'mpv', 2):5.1f}"
        for label, _ in builds:
            value, shown = median(name, label), median(name, label, 2)
            shown_by_mpv = median(name, "mpv", 2)
            row += (f" {value:8.1f} {shown:5.1f} {value / floor:6.2f} {value / in_window:5.2f}"
                    f" {shown / shown_by_mpv if shown_by_mpv else float('nan'):7.2f} {median(name, label, 1):5.0f}")
        print(row)


def run_rounds(args, cases, clips, builds, mpv, span, frames, samples, loads):
    """Every case per round, its sides alternated; samples[(case, side)] gets (CPU, MiB, fps) per round."""
    for _ in range(args.rounds):
        for name, screen, clip_key, geometry, options, displays in cases:
            clip = clips[clip_key]
            loads.append(os.getloadavg()[0])
            runs = [("floor", mpv + ["--vo=null", clip], {})]
            if geometry:
                runs.append(("mpv", mpv + ["--vo=x11", f"--geometry={geometry}", clip], {}))
            runs += [(label, [path, "--seconds", span] + options + [clip], {"QT_QUICK_BACKEND": "software"})
                     for label, path in builds]
            for label, command, extra in runs:
                xvfb, display = start_xvfb(screen)
                try:
                    with tempfile.TemporaryDirectory() as home:
                        env = dict(os.environ, DISPLAY=display, HOME=home, XDG_RUNTIME_DIR=home,
                                   DBUS_SESSION_BUS_ADDRESS="disabled:", QT_QPA_PLATFORM="xcb", **extra)
                        env.pop("WAYLAND_DISPLAY", None)
                        cpu, memory, server, shown = measure(f"{name}: {label}", command, env, args.warmup,
                                                             args.seconds, server=xvfb, frames=frames)
                finally:
                    stop(xvfb)
                # Two displays of one clip against two decodes: the floor counts once per display.
                floor_scale = displays if label == "floor" else 1
                samples[(name, label)].append(((cpu + server) * floor_scale, memory, shown))
                print(f"  {name}: {label} {cpu + server:.1f} % (X {server:.1f}), {shown:.1f} fps, {memory:.0f} MiB",
                      flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", help="the build folder")
    parser.add_argument("--seconds", type=float, default=15)
    parser.add_argument("--warmup", type=float, default=3)
    parser.add_argument("--upscaled-only", action="store_true", help="only the 3840x2160 display")
    parser.add_argument("--table", action="store_true",
                        help="the cost table instead: native, 60 fps, upscaled and shared cases, X server counted")
    parser.add_argument("--against", help="with --table: another build folder, alternated with this one")
    parser.add_argument("--rounds", type=int, default=3, help="with --table: rounds, medians reported")
    parser.add_argument("--cases", help="with --table: comma-separated, of " + ", ".join(TABLE_CASES) + " (all unless given)")
    args = parser.parse_args()
    clean_up_on_signals()

    bench = os.path.join(args.build, "bench", "bench_wallpaper_player")
    if not os.access(bench, os.X_OK):
        sys.exit(f"{bench} is missing: build the project first")
    require_tools("mpv", "Xvfb", "ffmpeg")
    if args.table:
        require_tools("perf")
        against = os.path.join(args.against, "bench", "bench_wallpaper_player") if args.against else None
        if against and not os.access(against, os.X_OK):
            sys.exit(f"{against} is missing")
        compare(args, bench, against)
        return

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
