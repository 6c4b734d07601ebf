#!/usr/bin/env python3
"""Where the wallpaper player's CPU goes: perf samples of bench_wallpaper_player and of the X server
over the same span, grouped into decoding, mpv's software rendering (scaling and colour
conversion), the scene graph's paint, the X server's upload, and the rest.

    bench/player_profile.py --build build [--seconds 10] [--warmup 4] [--cpus 4-7]

Cases: a 1080p clip on 1920x1080, the same on 3840x2160, and two 1920x1080 windows of one clip with
one decode each and with one shared decode. Needs perf (scripts/setup).
"""
import argparse
import collections
import os
import subprocess
import sys
import tempfile
import time

from benchlib import clean_up_on_signals, make_clip, require_tools, start_xvfb, stop

# perf's shared object names, first match wins; what no group names counts as "other".
GROUPS = [
    ("decode", ("libavcodec", "libx264", "libdav1d", "libvpx")),
    ("mpv render: scale, convert", ("libswscale", "libzimg")),
    ("mpv: demux, core", ("libmpv", "libavformat", "libavutil", "libavfilter")),
    ("scene graph paint (Qt)", ("libQt6Gui", "libQt6Quick", "libQt6Qml", "libQt6Core", "libQt6OpenGL")),
    ("X upload (Xvfb, xcb)", ("Xvfb", "libQt6XcbQpa", "libxcb")),
    ("frame fill, corners (ours)", ("libtavro", "bench_wallpaper_player")),
    ("kernel", ("[kernel",)),
    ("libc (copies, allocation)", ("libc.so", "libc-")),
]


def group_of(dso, command):
    if command == "Xvfb" and not dso.startswith("[kernel"):
        return "X upload (Xvfb, xcb)"
    for name, needles in GROUPS:
        if any(needle in dso for needle in needles):
            return name
    return "other"


def profile(name, command, env, xvfb, args, scratch):
    cpus = ["taskset", "-c", args.cpus] if args.cpus else []
    process = subprocess.Popen(cpus + command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    data = os.path.join(scratch, "perf.data")
    try:
        time.sleep(args.warmup)
        if process.poll() is not None:
            raise RuntimeError(f"{name} ended early")
        subprocess.run(["perf", "record", "-q", "-F", "499", "-o", data, "-p", f"{process.pid},{xvfb.pid}",
                        "--", "sleep", str(args.seconds)], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    finally:
        stop(process)
    report = subprocess.run(["perf", "report", "-i", data, "--stdio", "--no-children", "--sort", "comm,dso",
                             "--percentage", "relative", "-F", "sample,comm,dso"],
                            check=True, capture_output=True, text=True).stdout
    samples = collections.Counter()
    for line in report.splitlines():
        parts = line.split()
        if len(parts) < 3 or line.startswith("#") or not parts[0].isdigit():
            continue
        count, command_name, dso = int(parts[0]), parts[1], " ".join(parts[2:])
        samples[group_of(dso, command_name)] += count
    total = sum(samples.values())
    # 499 samples a second per busy thread: samples / 499 / seconds is the share of one core.
    cores = {group: 100 * count / 499 / args.seconds for group, count in samples.items()}
    return total, cores


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--warmup", type=float, default=4)
    parser.add_argument("--cpus", help="taskset's CPU list for the player (the X server is not pinned)")
    args = parser.parse_args()
    clean_up_on_signals()
    require_tools("perf", "Xvfb", "ffmpeg")
    bench = os.path.join(args.build, "bench", "bench_wallpaper_player")
    if not os.access(bench, os.X_OK):
        sys.exit(f"{bench} is missing: build the project first")
    media = os.path.join(args.build, "bench-media")
    os.makedirs(media, exist_ok=True)
    clip = make_clip(media)
    player = [bench, "--seconds", str(args.warmup + args.seconds + 10)]
    cases = [
        ("1080p on 1920x1080", "1920x1080", player + [clip]),
        ("1080p on 3840x2160", "3840x2160", player + ["--size", "3840x2160", clip]),
        ("two 1920x1080, a decode each", "3840x1080", player + ["--players", "2", clip]),
        ("two 1920x1080, one decode", "3840x1080", player + ["--players", "2", "--shared", clip]),
    ]
    results = []
    with tempfile.TemporaryDirectory() as scratch:
        for name, size, command in cases:
            xvfb, display = start_xvfb(size)
            try:
                env = dict(os.environ, DISPLAY=display, HOME=scratch, QT_QPA_PLATFORM="xcb",
                           QT_QUICK_BACKEND="software", DBUS_SESSION_BUS_ADDRESS="disabled:")
                results.append((name,) + profile(name, command, env, xvfb, args, scratch))
            finally:
                stop(xvfb)
    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    print(f"perf at 499 Hz, {args.seconds:.0f} s after {args.warmup:.0f} s; load average at the end {load}")
    groups = [name for name, _ in GROUPS] + ["other"]
    print(f"{'% of one core':36}" + "".join(f"{name[:20]:>22}" for name, _, _ in results))
    for group in groups:
        print(f"{group:36}" + "".join(f"{cores.get(group, 0):22.1f}" for _, _, cores in results))
    print(f"{'total':36}" + "".join(f"{sum(cores.values()):22.1f}" for _, _, cores in results))


if __name__ == "__main__":
    main()
