#!/usr/bin/env python3
"""CPU and peak memory of the wallpaper player per display, against mpv in the same run.

Baselines: `mpv --vo=null` decoding the same clip (the decode floor) and `mpv --vo=x11` playing it in a
window (what a user without a GPU would run instead). Everything runs on an Xvfb started here at :1 in a
namespace of its own (PrivateXvfb): mpv's X11 output draws with MIT-SHM only on a display below :10, and
a run that puts its frames without shared memory is refused.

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

from benchlib import (PrivateXvfb, ShownFrames, SlowPathError, clean_up_on_signals, cpu_model, cpu_seconds, make_clip,
                      peak_memory_mib, require_shared_memory, require_tools, stop)

MPV = ["mpv", "--no-config", "--no-audio", "--loop-file=inf", "--really-quiet"]
# Decoding only: without --video-rotate=no mpv turns a rotated clip with a filter of its own (a full
# pass over every frame), which is no part of decoding.
DECODE_FLOOR = MPV + ["--vo=null", "--video-rotate=no"]
TARGET_ROTATED_RATIO = 1.2  # a rotated clip against the same clip unrotated


def measure(name, command, env, warmup, seconds, server, frames, shows=True):
    """(CPU % of one core, peak MiB, the X server's CPU % over the same span, frames put on screen per
    second) of the command, run on `server` (a PrivateXvfb): drawing a large picture costs the server as
    much as us. A command that `shows` frames must put them from shared memory (else SlowPathError)."""
    process = server.popen(command, env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def ended_early():
        lines = process.stderr.read().decode(errors="replace").strip().splitlines()
        return RuntimeError(f"ended early with status {process.returncode}" + (f": {lines[-1]}" if lines else ""))
    try:
        time.sleep(warmup)
        if process.poll() is not None:
            raise ended_early()
        counting = frames.start([process.pid], seconds)
        start_cpu, start = cpu_seconds(process.pid), time.monotonic()
        start_server = cpu_seconds(server.pid)
        time.sleep(seconds)
        cpu = cpu_seconds(process.pid) - start_cpu
        server_cpu = cpu_seconds(server.pid) - start_server
        elapsed = time.monotonic() - start
        memory = peak_memory_mib(process.pid)
        puts = frames.finish(counting)
        if process.poll() is not None:
            raise ended_early()
        if shows:
            require_shared_memory(name, puts)
    finally:
        stop(process)
    return 100 * cpu / elapsed, memory, 100 * server_cpu / elapsed, puts.shared / elapsed


def measure_upscaled(bench, clip, base_env, warmup, seconds, frames, folder):
    """The 1080p clip on one 3840x2160 display, the X server's CPU counted on both sides."""
    xvfb = PrivateXvfb("3840x2160", folder)
    try:
        software_quick = dict(base_env, QT_QUICK_BACKEND="software")
        runs = [
            ("mpv --vo=null (decode floor)", DECODE_FLOOR + [clip], base_env, False),
            ("mpv --vo=x11 in a 3840x2160 window", MPV + ["--vo=x11", "--geometry=3840x2160+0+0", clip], base_env, True),
            ("wallpaper, 3840x2160, software Quick backend",
             [bench, "--seconds", str(warmup + seconds + 5), "--size", "3840x2160", clip], software_quick, True),
        ]
        return [(name,) + measure(name, command, run_env, warmup, seconds, xvfb, frames, shows)
                for name, command, run_env, shows in runs]
    finally:
        xvfb.stop()


# key: (name, screen, clip (size, fps, display matrix rotation), mpv's window geometry, the player's
# arguments, displays); each screen is an Xvfb started at that size (its framebuffer cannot grow later).
TABLE_CASES = {
    "one": ("1080p30 on 1920x1080", "1920x1080", ("1920x1080", 30, 0), "1920x1080+0+0", [], 1),
    "rotated": ("1080p30 rotated -90° on 1920x1080", "1920x1080", ("1920x1080", 30, -90), "1920x1080+0+0", [], 1),
    "60fps": ("1080p60 on 1920x1080", "1920x1080", ("1920x1080", 60, 0), "1920x1080+0+0", [], 1),
    "upscaled": ("1080p30 on 3840x2160", "3840x2160", ("1920x1080", 30, 0), "3840x2160+0+0", ["--size", "3840x2160"], 1),
    "2160p": ("2160p30 on 3840x2160", "3840x2160", ("3840x2160", 30, 0), "3840x2160+0+0", ["--size", "3840x2160"], 1),
    "two": ("two 1920x1080 displays, one clip", "3840x1080", ("1920x1080", 30, 0), None, ["--players", "2", "--shared"], 2),
}


def compare(args, bench, against):
    """The cost table: each case on its own Xvfb (the server's CPU counted), this build and the other
    alternated within every round, medians over the rounds (the upper middle of an even count). mpv
    draws with --vo=x11, as a user without a GPU would see it; two displays of one clip count the
    floor twice (two decodes). A run that fails (the program ends early) gets a failure row instead of
    figures; one that puts its frames without shared memory stops the bench."""
    media = os.path.join(args.build, "bench-media")
    cases = [case for key, case in TABLE_CASES.items() if not args.cases or key in args.cases.split(",")]
    clips = {key: make_clip(media, key[1], key[0], rotation=key[2]) for key in {case[2] for case in cases}}
    builds = [("this", bench)] + ([("against", against)] if against else [])
    span = str(args.warmup + args.seconds + 5)
    samples = collections.defaultdict(list)
    failures = {}
    frames = ShownFrames()
    loads = []
    try:
        run_rounds(args, cases, clips, builds, span, frames, samples, failures, loads)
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
            if (name, label) in failures:
                row += f" FAILED ({label}): {failures[(name, label)]}"
                continue
            value, shown = median(name, label), median(name, label, 2)
            shown_by_mpv = median(name, "mpv", 2)
            row += (f" {value:8.1f} {shown:5.1f} {value / floor:6.2f} {value / in_window:5.2f}"
                    f" {shown / shown_by_mpv if shown_by_mpv else float('nan'):7.2f} {median(name, label, 1):5.0f}")
        print(row)
    report_rotated(cases, builds, failures, median)


def report_rotated(cases, builds, failures, median):
    """The rotated clip's cost against the same clip unrotated, per build, when both ran."""
    names = [case[0] for case in cases]
    rotated, unrotated = TABLE_CASES["rotated"][0], TABLE_CASES["one"][0]
    if rotated not in names:
        return
    for label, _ in builds:
        if (rotated, label) in failures:
            print(f"target ({label}): rotated ≤ {TARGET_ROTATED_RATIO}× unrotated — FAILED: the player "
                  f"{failures[(rotated, label)]}")
        elif unrotated in names and (unrotated, label) not in failures:
            ratio = median(rotated, label) / median(unrotated, label)
            print(f"target ({label}): rotated ≤ {TARGET_ROTATED_RATIO}× unrotated — "
                  f"{'met' if ratio <= TARGET_ROTATED_RATIO else 'MISSED'} ({ratio:.2f}×)")


def run_rounds(args, cases, clips, builds, span, frames, samples, failures, loads):
    """Every case per round, its sides alternated; samples[(case, side)] gets (CPU, MiB, fps) per round,
    failures[(case, side)] the reason a run ended early (not run again in later rounds)."""
    for _ in range(args.rounds):
        for name, screen, clip_key, geometry, options, displays in cases:
            clip = clips[clip_key]
            loads.append(os.getloadavg()[0])
            runs = [("floor", DECODE_FLOOR + [clip], {})]
            if geometry:
                runs.append(("mpv", MPV + ["--vo=x11", f"--geometry={geometry}", clip], {}))
            runs += [(label, [path, "--seconds", span] + options + [clip], {"QT_QUICK_BACKEND": "software"})
                     for label, path in builds]
            for label, command, extra in runs:
                if (name, label) in failures:
                    continue
                with tempfile.TemporaryDirectory() as home:
                    xvfb = PrivateXvfb(screen, home)
                    try:
                        env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=home,
                                   DBUS_SESSION_BUS_ADDRESS="disabled:", QT_QPA_PLATFORM="xcb", **extra)
                        env.pop("WAYLAND_DISPLAY", None)
                        cpu, memory, server, shown = measure(f"{name}: {label}", command, env, args.warmup,
                                                             args.seconds, xvfb, frames, shows=label != "floor")
                    except SlowPathError:
                        raise
                    except RuntimeError as error:
                        failures[(name, label)] = str(error)
                        print(f"  {name}: {label} FAILED: {error}", flush=True)
                        continue
                    finally:
                        xvfb.stop()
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
    require_tools("mpv", "Xvfb", "ffmpeg", "perf", "unshare", "nsenter")
    if args.table:
        against = os.path.join(args.against, "bench", "bench_wallpaper_player") if args.against else None
        if against and not os.access(against, os.X_OK):
            sys.exit(f"{against} is missing")
        compare(args, bench, against)
        return

    media = os.path.join(args.build, "bench-media")
    os.makedirs(media, exist_ok=True)
    clip = make_clip(media)
    frames = ShownFrames()
    try:
        with tempfile.TemporaryDirectory() as home:
            xvfb = PrivateXvfb("3840x1080", home)
            try:
                env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=home, DBUS_SESSION_BUS_ADDRESS="disabled:",
                           QT_QPA_PLATFORM="xcb")
                env.pop("WAYLAND_DISPLAY", None)
                software_quick = dict(env, QT_QUICK_BACKEND="software")
                player = [bench, "--seconds", str(args.warmup + args.seconds + 5)]
                runs = [
                    ("mpv --vo=null (decode floor)", DECODE_FLOOR + [clip], env, 1, False),
                    ("mpv --vo=x11 in a window", MPV + ["--vo=x11", "--geometry=1920x1080+0+0", clip], env, 1, True),
                    ("wallpaper, 1 display, GL Quick backend", player + [clip], env, 1, True),
                    ("wallpaper, 2 displays, GL Quick backend", player + ["--players", "2", clip], env, 2, True),
                    ("wallpaper, 1 display, software Quick backend", player + [clip], software_quick, 1, True),
                    ("wallpaper, 2 displays, software Quick backend", player + ["--players", "2", clip],
                     software_quick, 2, True),
                    ("wallpaper, 2 displays, one decode, software Quick", player + ["--players", "2", "--shared", clip],
                     software_quick, 2, True),
                    ("wallpaper, 1 display, paused", player + ["--paused", clip], env, 1, False),
                ]
                results = []
                for name, command, run_env, displays, shows in ([] if args.upscaled_only else runs):
                    cpu, memory, _, _ = measure(name, command, run_env, args.warmup, args.seconds, xvfb, frames, shows)
                    results.append((name, cpu, memory, displays))
            finally:
                xvfb.stop()
            upscaled = measure_upscaled(bench, clip, env, args.warmup, args.seconds, frames, home)
    finally:
        frames.close()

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
    for name, cpu, memory, server, _ in upscaled:
        total = cpu + server
        print(f"{name:48} {cpu:7.1f} {server:11.1f} {total:8.1f} {total / upscaled_floor:8.2f} "
              f"{total / in_window:6.2f} {memory:9.0f}")


if __name__ == "__main__":
    main()
