#!/usr/bin/env python3
"""Start-up to the first presented wallpaper frame with a 2,000-entry cache manifest, against the same
application built from an earlier tree, in the same run.

  bench/manifest_startup.py --build build --baseline-build ../before/build [--entries 2000] [--runs 7]

Each start: a private Xvfb split into two RandR monitors, openbox and a session bus (as app_cpu.py), a
fresh HOME and XDG folders, the test clip stored for both displays by the build's own
`tavro_seed_assignments`, and a cache of --entries loops: a manifest naming them and a small file for
each. The clock starts when `tavro` is started and stops when the wallpaper on monitor B first shows
the clip: patches of the screen are read over X every few milliseconds, and the first of two reads in
a row where the patches are no longer one flat colour and a pixel moved away from that colour marks
the first frame of the clip. Beside it: the application's CPU time by then (all threads; less moved
by the machine's load than the wall-clock time) and the time of the "launched" log line. The two
builds alternate (which goes first alternates too); figures are the medians and their ratio. After
each start the script checks that the manifest was read, not set aside, and counts the entries left
(the local backend's catalog, when it runs, evicts the loops it does not list).
"""
import argparse
import ctypes
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

from app_cpu import Session, start_application
from benchlib import clean_up_on_signals, cpu_model, cpu_seconds, make_clip, require_tools

TARGET_RATIO = 1.05
MONITOR_B_X = 1920
# 16×16 patches on monitor B, away from its middle, where no card or panel of the application sits.
PATCHES = [(MONITOR_B_X + x, y) for x, y in ((200, 150), (1700, 150), (200, 900), (1700, 900), (960, 100))]
PATCH = 16
CHANGED = 3  # levels a colour channel must move to count as the clip showing


class ScreenReader:
    """Pixels of the root window read with xcb_get_image (ZPixmap, 32 bits a pixel on Xvfb's 24-bit screen)."""

    def __init__(self, display):
        self._xcb = ctypes.CDLL("libxcb.so.1")
        self._libc = ctypes.CDLL(None)
        x = self._xcb
        x.xcb_connect.restype = ctypes.c_void_p
        x.xcb_connect.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
        x.xcb_connection_has_error.argtypes = [ctypes.c_void_p]
        x.xcb_disconnect.argtypes = [ctypes.c_void_p]
        x.xcb_get_setup.restype = ctypes.c_void_p
        x.xcb_get_setup.argtypes = [ctypes.c_void_p]

        class ScreenIterator(ctypes.Structure):
            _fields_ = [("data", ctypes.POINTER(ctypes.c_uint32)), ("rem", ctypes.c_int), ("index", ctypes.c_int)]
        x.xcb_setup_roots_iterator.restype = ScreenIterator
        x.xcb_setup_roots_iterator.argtypes = [ctypes.c_void_p]
        x.xcb_get_image.restype = ctypes.c_uint
        x.xcb_get_image.argtypes = [ctypes.c_void_p, ctypes.c_uint8, ctypes.c_uint32, ctypes.c_int16, ctypes.c_int16,
                                    ctypes.c_uint16, ctypes.c_uint16, ctypes.c_uint32]
        x.xcb_get_image_reply.restype = ctypes.c_void_p
        x.xcb_get_image_reply.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_void_p]
        x.xcb_get_image_data.restype = ctypes.POINTER(ctypes.c_uint8)
        x.xcb_get_image_data.argtypes = [ctypes.c_void_p]
        x.xcb_get_image_data_length.restype = ctypes.c_int
        x.xcb_get_image_data_length.argtypes = [ctypes.c_void_p]
        self._libc.free.argtypes = [ctypes.c_void_p]
        self._connection = x.xcb_connect(display.encode(), None)
        if x.xcb_connection_has_error(self._connection):
            x.xcb_disconnect(self._connection)
            raise RuntimeError(f"cannot connect to {display}")
        self._root = x.xcb_setup_roots_iterator(x.xcb_get_setup(self._connection)).data[0]

    def patch(self, x, y):
        """The patch's pixels as (r, g, b) tuples."""
        cookie = self._xcb.xcb_get_image(self._connection, 2, self._root, x, y, PATCH, PATCH, 0xFFFFFFFF)
        reply = self._xcb.xcb_get_image_reply(self._connection, cookie, None)
        if not reply:
            raise RuntimeError("the X server did not answer GetImage")
        data = ctypes.string_at(self._xcb.xcb_get_image_data(reply), self._xcb.xcb_get_image_data_length(reply))
        self._libc.free(reply)
        return [(data[i + 2], data[i + 1], data[i]) for i in range(0, len(data), 4)]

    def close(self):
        self._xcb.xcb_disconnect(self._connection)


def surface_colour(pixels):
    """The one colour of the patches when they are all flat and alike, else None."""
    first = pixels[0]
    return first if all(p == first for p in pixels) else None


def wait_for_clip(reader, app, started, timeout, on_read):
    """Seconds from `started` to the first read where the flat surface colour gives way to the clip, and the
    application's CPU seconds (all threads) by then."""
    surface = None
    first_changed = None  # a read that caught the window mid-paint is followed by a flat one
    deadline = started + timeout
    while time.monotonic() < deadline:
        if app.poll() is not None:
            raise RuntimeError(f"tavro ended early with status {app.returncode}")
        now = time.monotonic()
        on_read()
        pixels = [p for x, y in PATCHES for p in reader.patch(x, y)]
        flat = surface_colour(pixels)
        if flat is not None:
            surface = flat  # the bare root or the wallpaper window before its picture
            first_changed = None
        elif surface is not None and any(max(abs(a - b) for a, b in zip(p, surface)) >= CHANGED for p in pixels):
            if first_changed is not None:
                return first_changed - started, cpu_at_first
            first_changed, cpu_at_first = now, cpu_seconds(app.pid)
        time.sleep(0.003)
    raise RuntimeError(f"no frame of the clip on monitor B within {timeout} s")


def write_cache(cache_folder, count):
    """A manifest of `count` loops and a small file for each, in the form both trees read."""
    os.makedirs(cache_folder, exist_ok=True)
    entries = {}
    for n in range(count):
        loop_id = f"loop-{n:04d}"
        data = bytes(1024 + n % 512)
        with open(os.path.join(cache_folder, f"{loop_id}.mp4"), "wb") as f:
            f.write(data)
        stamp = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(time.time() - 86400 * 30 + n))
        entry = {"loopId": loop_id, "originalFilename": f"{loop_id}.mp4", "fileSizeBytes": len(data),
                 "lastPlayedDate": stamp, "downloadDate": stamp, "version": 2}
        if n % 3 == 0:
            entry["variant"] = "1080"
        entries[loop_id] = entry
    with open(os.path.join(cache_folder, "cache-manifest.json"), "w") as f:
        json.dump({"entries": entries}, f, separators=(",", ":"))


class LaunchedLine:
    """Follows the application's log file for the time of its "launched" line."""

    def __init__(self, path):
        self.path = path
        self.time = None
        self._log = None
        self._text = ""

    def poll(self):
        if self.time is not None:
            return
        if self._log is None:
            if not os.path.exists(self.path):
                return
            self._log = open(self.path)
        self._text += self._log.read()
        if "] launched" in self._text:
            self.time = time.monotonic()

    def close(self):
        if self._log:
            self._log.close()


def start_once(build, clip, entries, scratch, timeout):
    """One start of the build's application; (seconds to the clip, seconds to "launched", entries left, CPU
    seconds to the clip)."""
    session = Session()
    log_path = os.path.join(scratch, "tavro.log")
    cache_folder = os.path.join(scratch, "app", "cache", "tavro", "cache")
    prepared = {}

    def prepare(env):
        subprocess.run([os.path.join(build, "tavro_seed_assignments"), clip], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        write_cache(cache_folder, entries)
        prepared["reader"] = ScreenReader(env["DISPLAY"])
        prepared["started"] = time.monotonic()  # start_application starts tavro next

    launched = LaunchedLine(log_path)
    try:
        app, _, _ = start_application(session, os.path.join(scratch, "app"), [os.path.join(build, "tavro")],
                                      log_path, before_start=prepare)
        started = prepared["started"]
        to_clip, cpu = wait_for_clip(prepared["reader"], app, started, timeout, launched.poll)
        session.stop_all()
        with open(log_path) as log:
            output = log.read()
        aside = [name for name in os.listdir(cache_folder) if name.startswith("cache-manifest.unreadable")]
        if aside or "cache manifest unreadable" in output:
            raise RuntimeError(f"the manifest was not read: {aside}")
        with open(os.path.join(cache_folder, "cache-manifest.json")) as f:
            left = len(json.load(f)["entries"])
        return to_clip, (launched.time - started) if launched.time else float("nan"), left, cpu
    except Exception:
        if os.path.exists(log_path):
            with open(log_path) as log:
                sys.stderr.write(f"{build}/tavro output, last lines:\n" + "".join(log.readlines()[-30:]))
        raise
    finally:
        launched.close()
        if "reader" in prepared:
            prepared["reader"].close()
        session.stop_all()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--baseline-build", required=True, help="the earlier tree's build folder")
    parser.add_argument("--entries", type=int, default=2000)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--timeout", type=float, default=60)
    args = parser.parse_args()
    clean_up_on_signals()
    builds = {"baseline": args.baseline_build, "this tree": args.build}
    for build in builds.values():
        for program in ("tavro", "tavro_seed_assignments"):
            if not os.access(os.path.join(build, program), os.X_OK):
                sys.exit(f"{build}/{program} is missing: build it first (bench/README.md)")
    require_tools("Xvfb", "ffmpeg", "xrandr", "openbox", "dbus-daemon")
    media = os.path.join(args.build, "bench-media")
    os.makedirs(media, exist_ok=True)
    clip = make_clip(media)

    results = {name: [] for name in builds}
    for run in range(args.runs):
        order = list(builds.items()) if run % 2 == 0 else list(reversed(builds.items()))
        for name, build in order:
            with tempfile.TemporaryDirectory() as scratch:
                results[name].append(start_once(build, clip, args.entries, scratch, args.timeout))
        print(f"run {run + 1}: " + ", ".join(
            f"{name} {results[name][-1][0]:.3f} s (launched {results[name][-1][1]:.3f} s, "
            f"CPU {results[name][-1][3]:.2f} s, "
            f"{results[name][-1][2]} entries left)" for name in builds), flush=True)

    print(f"machine: {os.cpu_count()} CPUs, {cpu_model()}; load average {os.getloadavg()[0]:.1f}")
    print(f"{args.entries} manifest entries, {args.runs} starts each")
    medians, cpu = {}, {}
    for name in builds:
        clip_times = [r[0] for r in results[name]]
        medians[name] = statistics.median(clip_times)
        cpu[name] = statistics.median(r[3] for r in results[name])
        print(f"{name}: first frame of the clip {medians[name]:.3f} s (median; {min(clip_times):.3f}–"
              f"{max(clip_times):.3f}), \"launched\" {statistics.median(r[1] for r in results[name]):.3f} s, "
              f"CPU by the first frame {cpu[name]:.2f} s")
    ratio = medians["this tree"] / medians["baseline"]
    print(f"target: start-up ≤ {TARGET_RATIO}× the baseline — {'met' if ratio <= TARGET_RATIO else 'MISSED'} "
          f"({ratio:.3f}×; CPU {cpu['this tree'] / cpu['baseline']:.3f}×)")


if __name__ == "__main__":
    main()
