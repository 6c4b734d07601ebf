#!/usr/bin/env python3
"""The editor window on a private Xvfb with openbox and xcompmgr started here: bench_editor's phases
(idle before the editor first opens; "solaris" and Original alternating; closed) with the CPU of the
application, the X server and xcompmgr per phase, and showEditor to the first graded frame. The
preview clip is served from 127.0.0.1 by this script. Targets: app + X + xcompmgr on "solaris" at most
1.2 times Original; after close at most 0.5 % of a core above idle.

    bench/editor.py --build build [--phases 3] [--seconds 8]
"""
import argparse
import functools
import http.server
import os
import subprocess
import sys
import tempfile
import threading
import time

from benchlib import (clean_up_on_signals, cpu_model, cpu_seconds, require_tools, start_xvfb, stop,
                      use_private_home)

TARGET_RATIO = 1.2
TARGET_AFTER_CLOSE = 0.5


class RangeHandler(http.server.SimpleHTTPRequestHandler):
    """Files with byte ranges, as mpv asks for them when it seeks or loops."""

    def send_head(self):
        path = self.translate_path(self.path)
        if not os.path.isfile(path):
            self.send_error(404)
            return None
        size = os.path.getsize(path)
        start, end = 0, size - 1
        ranged = self.headers.get("Range", "").startswith("bytes=")
        if ranged:
            first, _, last = self.headers["Range"][6:].split(",")[0].partition("-")
            start = int(first) if first else max(0, size - int(last))
            end = min(int(last), size - 1) if first and last else end
        f = open(path, "rb")
        f.seek(start)
        self.send_response(206 if ranged else 200)
        self.send_header("Content-Type", "video/mp4")
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Length", str(end - start + 1))
        if ranged:
            self.send_header("Content-Range", f"bytes {start}-{end}/{size}")
        self.end_headers()
        return RangeFile(f, end - start + 1)

    def log_message(self, *args):
        pass


class RangeFile:
    """The part of a file a range asks for, read by copyfile."""

    def __init__(self, f, length):
        self.f, self.left = f, length

    def read(self, size=-1):
        size = self.left if size < 0 else min(size, self.left)
        data = self.f.read(size)
        self.left -= len(data)
        return data

    def close(self):
        self.f.close()


def make_clip(folder):
    clip = os.path.join(folder, "preview.mp4")
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc2=size=1280x720:rate=30", "-t", "3", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                    "-movflags", "+faststart", clip], check=True)
    return clip


def share(marks, name):
    (start_wall, start_cpu), (end_wall, end_cpu) = marks[f"{name}-start"], marks[f"{name}-end"]
    return {key: 100 * (end_cpu[key] - start_cpu[key]) / (end_wall - start_wall) for key in start_cpu}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", help="the build folder")
    parser.add_argument("--phases", type=int, default=3)
    parser.add_argument("--seconds", type=int, default=8)
    args = parser.parse_args()
    clean_up_on_signals()

    bench = os.path.join(args.build, "bench", "bench_editor")
    if not os.access(bench, os.X_OK):
        sys.exit(f"{bench} is missing: build it first")
    require_tools("Xvfb", "openbox", "xcompmgr", "ffmpeg")

    load_before = os.getloadavg()
    xvfb, display = start_xvfb("1920x1080")
    helpers = []
    lines = []
    marks = {}
    server = None
    try:
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", DBUS_SESSION_BUS_ADDRESS="disabled:")
        env.pop("QT_QUICK_BACKEND", None)
        env.pop("QT_SCALE_FACTOR", None)
        helpers.append(subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        helpers.append(subprocess.Popen(["xcompmgr"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        time.sleep(1)
        with tempfile.TemporaryDirectory() as home:
            use_private_home(env, home)
            clip = make_clip(home)
            server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                                     functools.partial(RangeHandler, directory=home))
            threading.Thread(target=server.serve_forever, daemon=True).start()
            url = f"http://127.0.0.1:{server.server_address[1]}/preview.mp4"
            process = subprocess.Popen([bench, "--phases", str(args.phases), "--seconds", str(args.seconds), url],
                                       env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            watched = {"application": process.pid, "X server": xvfb.pid, "xcompmgr": helpers[1].pid}
            for line in process.stdout:
                words = line.split()
                if words[:1] == ["MARK"]:
                    marks[words[1]] = (time.monotonic(), {name: cpu_seconds(pid) for name, pid in watched.items()})
                elif words[:1] != ["RESULT"]:
                    lines.append(line.rstrip())
            if process.wait() != 0:
                print("\n".join(lines))
                sys.exit("bench_editor failed")
    finally:
        if server:
            server.shutdown()
        for helper in helpers:
            stop(helper)
        stop(xvfb)
    load_after = os.getloadavg()

    print(f"Machine: {os.cpu_count()} CPUs, {cpu_model()}; load average {load_before[0]:.1f} before, "
          f"{load_after[0]:.1f} after; {args.seconds} s per phase")
    print("phase | app + X + xcompmgr CPU | app, X server, xcompmgr")
    names = ["idle"] + [f"{look}-{phase}" for phase in range(1, args.phases + 1) for look in ("solaris", "original")]
    totals = {}
    for name in names + ["closed"]:
        shares = share(marks, name)
        totals[name] = (sum(shares.values()), shares["application"])
        print(f"{name} | {totals[name][0]:.2f} % | " + ", ".join(f"{value:.2f} %" for value in shares.values()))
    if args.phases:
        mean = {look: sum(totals[f"{look}-{p}"][0] for p in range(1, args.phases + 1)) / args.phases
                for look in ("solaris", "original")}
        print(f"mean: solaris {mean['solaris']:.1f} %, original {mean['original']:.1f} %, "
              f"ratio {mean['solaris'] / mean['original']:.2f} (target ≤ {TARGET_RATIO})")
    print(f"after close against idle: app {totals['closed'][1] - totals['idle'][1]:+.2f} %, "
          f"app + X + xcompmgr {totals['closed'][0] - totals['idle'][0]:+.2f} % of a core "
          f"(target ≤ {TARGET_AFTER_CLOSE})")
    print("bench_editor said:")
    for line in lines:
        print("  " + line)


if __name__ == "__main__":
    main()
