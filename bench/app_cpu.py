#!/usr/bin/env python3
"""CPU and memory of the whole application: playing against the bare wallpaper player, and while every
display is paused, frozen or occluded, or nothing is stored and nobody is signed in.

Runs `tavro` on a private Xvfb split into two RandR monitors, with openbox, a private session bus and a
private system bus with python3-dbusmock's UPower, after `tavro_seed_assignments <clip>` has stored the
clip for both displays (as scripts/run does), and measures it in phases after a warm-up: playing on
both displays; every display paused by the screen saver; playing again; every display frozen to a still
by the battery policy (UPower reports battery); every display occluded by a maximised window of
another application. Baseline: `bench_wallpaper_player --players 2` on the same kind of screen. Last,
`tavro` with nothing stored and nobody signed in (the sign-in card up).

Start-up: from launch to the first presented wallpaper frame on both displays (each wallpaper window
logs "first frame presented on display N" once), with python3-dbusmock's Secret Service answering at
once (an empty keyring) against one that never answers (a stale keyring daemon), alternated in one run.

    bench/app_cpu.py --build build [--seconds 15] [--warmup 5] [--settle 4] [--idle-warmup 20]
                     [--startup-runs 4] [--startup-only]
"""
import statistics
import argparse
import ctypes
import os
import shlex
import subprocess
import sys
import tempfile
import time

from benchlib import (clean_up_on_signals, cpu_model, cpu_seconds, make_clip, memory_mib, require_tools,
                      start_xvfb, stop, thread_samples)

MONITORS = [("A", 0), ("B", 1920)]  # 1920x1080 each, side by side
TARGET_PAUSED_PERCENT = 0.5
TARGET_PLAYING_RATIO = 1.1  # the application playing on two displays against the bare player
TARGET_FREEZE_PEAK_RATIO = 1.15  # the peak while the stills are grabbed against the set before
TARGET_STARTUP_RATIO = 1.1  # first wallpaper frame with a keyring that never answers against one that answers
FIRST_FRAME_LINE = "[WallpaperWindow] first frame presented on display"


class ScreenSaverProbe:
    """The MIT-SCREEN-SAVER state of a display (`xset q` shows the settings, not whether it is on)."""

    class _Info(ctypes.Structure):
        _fields_ = [("response_type", ctypes.c_uint8), ("state", ctypes.c_uint8), ("sequence", ctypes.c_uint16),
                    ("length", ctypes.c_uint32), ("saver_window", ctypes.c_uint32),
                    ("ms_until_server", ctypes.c_uint32), ("ms_since_user_input", ctypes.c_uint32),
                    ("event_mask", ctypes.c_uint32), ("kind", ctypes.c_uint8)]

    class _ScreenIterator(ctypes.Structure):
        _fields_ = [("data", ctypes.POINTER(ctypes.c_uint32)), ("rem", ctypes.c_int), ("index", ctypes.c_int)]

    STATE_ON = 1  # XCB_SCREENSAVER_STATE_ON

    def __init__(self, display):
        self._xcb = ctypes.CDLL("libxcb.so.1")
        self._saver = ctypes.CDLL("libxcb-screensaver.so.0")
        self._libc = ctypes.CDLL(None)
        self._xcb.xcb_connect.restype = ctypes.c_void_p
        self._xcb.xcb_connect.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
        self._xcb.xcb_connection_has_error.argtypes = [ctypes.c_void_p]
        self._xcb.xcb_disconnect.argtypes = [ctypes.c_void_p]
        self._xcb.xcb_get_setup.restype = ctypes.c_void_p
        self._xcb.xcb_get_setup.argtypes = [ctypes.c_void_p]
        self._xcb.xcb_setup_roots_iterator.restype = self._ScreenIterator
        self._xcb.xcb_setup_roots_iterator.argtypes = [ctypes.c_void_p]
        self._saver.xcb_screensaver_query_info.restype = ctypes.c_uint
        self._saver.xcb_screensaver_query_info.argtypes = [ctypes.c_void_p, ctypes.c_uint32]
        self._saver.xcb_screensaver_query_info_reply.restype = ctypes.POINTER(self._Info)
        self._saver.xcb_screensaver_query_info_reply.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_void_p]
        self._libc.free.argtypes = [ctypes.c_void_p]
        self._connection = self._xcb.xcb_connect(display.encode(), None)
        if self._xcb.xcb_connection_has_error(self._connection):
            self._xcb.xcb_disconnect(self._connection)
            raise RuntimeError(f"cannot connect to {display}")
        self._root = self._xcb.xcb_setup_roots_iterator(self._xcb.xcb_get_setup(self._connection)).data[0]

    def is_on(self):
        cookie = self._saver.xcb_screensaver_query_info(self._connection, self._root)
        info = self._saver.xcb_screensaver_query_info_reply(self._connection, cookie, None)
        if not info:
            raise RuntimeError("the X server did not answer the screen saver query")
        on = info.contents.state == self.STATE_ON
        self._libc.free(info)
        return on

    def close(self):
        self._xcb.xcb_disconnect(self._connection)


class Session:
    """Processes started for the run; stop_all() stops them by pid, last started first."""

    def __init__(self):
        self.processes = []

    def start(self, command, env, **kwargs):
        process = subprocess.Popen(command, env=env, **kwargs)
        self.processes.append(process)
        return process

    def stop_all(self):
        for process in reversed(self.processes):
            stop(process)
        self.processes.clear()


def reset_peak_memory(pid):
    """Sets VmHWM back to the resident set now (proc(5), clear_refs)."""
    with open(f"/proc/{pid}/clear_refs", "w") as f:
        f.write("5")


def wait_until(condition, what, timeout=10):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise RuntimeError(f"timed out waiting for {what}")
        time.sleep(0.05)


def run(command, env):
    return subprocess.run(command, env=env, check=True, stdout=subprocess.PIPE, text=True).stdout


def isolated_environment(scratch, display):
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb")
    env.pop("WAYLAND_DISPLAY", None)
    for name, folder in (("HOME", "home"), ("XDG_DATA_HOME", "data"), ("XDG_CONFIG_HOME", "config"),
                         ("XDG_CACHE_HOME", "cache"), ("XDG_RUNTIME_DIR", "runtime")):
        env[name] = os.path.join(scratch, folder)
        os.makedirs(env[name], mode=0o700)
    return env


def add_monitors(env, monitors=None, wrap=list):
    """RandR monitors side by side: (name, x) of 1920x1080 each, or (name, x, width, height). `wrap` turns
    a command into the one that runs it (PrivateXvfb.command for a server in a namespace)."""
    for index, monitor in enumerate(monitors or MONITORS):
        name, x, width, height = monitor if len(monitor) == 4 else monitor + (1920, 1080)
        millimetres = f"{width}/{width * 508 // 1920}x{height}/{height * 286 // 1080}"
        run(wrap(["xrandr", "--setmonitor", name, f"{millimetres}+{x}+0", "screen" if index == 0 else "none"]), env)


def start_window_manager(session, env, scratch, wrap=list):
    # openbox runs its --startup command once it manages windows; windows mapped before stay unmanaged.
    ready = os.path.join(scratch, "wm-ready")
    if os.path.exists(ready):
        os.remove(ready)
    session.start(wrap(["openbox", "--sm-disable", "--startup", f"touch {shlex.quote(ready)}"]), env,
                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_until(lambda: os.path.exists(ready), "openbox")


def start_bus(session, env):
    bus = session.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env,
                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    address = bus.stdout.readline().strip()
    bus.stdout.close()
    if not address:
        raise RuntimeError("dbus-daemon did not start")
    return address


class UPowerMock:
    """python3-dbusmock's UPower on a private bus that stands in for the system bus. It is driven with
    Debian's own Python, which has the dbus module that python3-dbusmock brings."""

    SERVICE, PATH, PYTHON = "org.freedesktop.UPower", "/org/freedesktop/UPower", "/usr/bin/python3"

    def __init__(self, session, env):
        self._env = env
        env["DBUS_SYSTEM_BUS_ADDRESS"] = start_bus(session, env)
        session.start([self.PYTHON, "-m", "dbusmock", "--system", "-t", "upower", "-p", '{"OnBattery": false}'],
                      env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: self._call("print(bus.name_has_owner(SERVICE))").strip() == "True", "the UPower mock")

    def set_on_battery(self, on_battery):
        self._call(f"bus.get_object(SERVICE, PATH).UpdateProperties(SERVICE, {{'OnBattery': {on_battery}}}, "
                   "dbus_interface='org.freedesktop.DBus.Mock')")

    def _call(self, statement):
        script = (f"import dbus\nSERVICE, PATH = {self.SERVICE!r}, {self.PATH!r}\n"
                  f"bus = dbus.bus.BusConnection({self._env['DBUS_SYSTEM_BUS_ADDRESS']!r})\n{statement}\n")
        return run([self.PYTHON, "-c", script], self._env)


class SecretServiceMock:
    """python3-dbusmock's Secret Service on the session bus, with the calls libsecret makes to look an
    item up. `never_answers`: each call waits an hour first, as a stale keyring daemon does; else the
    keyring answers at once that it holds nothing."""

    SERVICE, PATH, INTERFACE, PYTHON = ("org.freedesktop.secrets", "/org/freedesktop/secrets",
                                        "org.freedesktop.Secret.Service", "/usr/bin/python3")
    METHODS = [
        ("OpenSession", "sv", "vo", "ret = (dbus.String('', variant_level=1), dbus.ObjectPath('/'))"),
        ("SearchItems", "a{ss}", "aoao", "ret = (dbus.Array([], signature='o'), dbus.Array([], signature='o'))"),
        ("Unlock", "ao", "aoo", "ret = (dbus.Array([], signature='o'), dbus.ObjectPath('/'))"),
        ("GetSecrets", "aoo", "a{o(oayays)}", "ret = dbus.Dictionary({}, signature='o(oayays)')"),
    ]

    def __init__(self, session, env, never_answers):
        self._env = env
        session.start([self.PYTHON, "-m", "dbusmock", "--session", self.SERVICE, self.PATH, self.INTERFACE],
                      env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: self._call("print(bus.name_has_owner(SERVICE))").strip() == "True",
                   "the Secret Service mock", timeout=60)
        wait = "import time; time.sleep(3600); " if never_answers else ""
        for name, in_signature, out_signature, code in self.METHODS:
            self._call(f"bus.get_object(SERVICE, PATH).AddMethod({self.INTERFACE!r}, {name!r}, {in_signature!r}, "
                       f"{out_signature!r}, {wait + code!r}, dbus_interface='org.freedesktop.DBus.Mock')")

    def _call(self, statement):
        script = (f"import dbus\nSERVICE, PATH = {self.SERVICE!r}, {self.PATH!r}\n"
                  f"bus = dbus.bus.BusConnection({self._env['DBUS_SESSION_BUS_ADDRESS']!r})\n{statement}\n")
        return run([self.PYTHON, "-c", script], self._env)


def switch_on_pause_on_battery(env, debounce_seconds):
    # The settings file the application reads at start (UserDefaults: INI under $XDG_CONFIG_HOME/tavro).
    folder = os.path.join(env["XDG_CONFIG_HOME"], "tavro")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "defaults.ini"), "w") as settings:
        settings.write(f"[General]\npauseOnBattery=true\nbatteryFreezeDebounceSeconds={debounce_seconds}\n")


def start_application(session, scratch, command, log_path, before_start=None, launch=None, screen="3840x1080",
                      monitors=None):
    """The application on a private Xvfb of `screen` split into the monitors (add_monitors), with openbox and
    a session bus; `before_start(env)` prepares anything else it needs, `launch` stands in for
    subprocess.Popen. Returns its process, its environment and the display."""
    xvfb, display = start_xvfb(screen)
    session.processes.append(xvfb)
    env = isolated_environment(scratch, display)
    add_monitors(env, monitors)
    start_window_manager(session, env, scratch)
    env["DBUS_SESSION_BUS_ADDRESS"] = start_bus(session, env)
    if before_start:
        before_start(env)
    with open(log_path, "w") as log:
        if launch:
            app = launch(command, env, stdout=log, stderr=subprocess.STDOUT)
            session.processes.append(app)
        else:
            app = session.start(command, env, stdout=log, stderr=subprocess.STDOUT)
    return app, env, display


def first_frames_at(log_path, count):
    """Whether `count` wallpaper windows have logged their first presented frame."""
    with open(log_path) as log:
        return log.read().count(FIRST_FRAME_LINE) >= count


def time_to_first_frames(session, scratch, tavro, seed, clip, never_answers, timeout=120):
    """Seconds from launching `tavro` (everything around it already running) until every display's
    wallpaper window has presented its first frame."""
    log_path = os.path.join(scratch, "tavro.log")

    def prepare(env):
        SecretServiceMock(session, env, never_answers)
        run([seed, clip], env)

    started = {}

    def launch(command, env, **kwargs):
        started["at"] = time.monotonic()
        return subprocess.Popen(command, env=env, **kwargs)

    app, _, _ = start_application(session, scratch, [tavro], log_path, before_start=prepare, launch=launch)
    deadline = started["at"] + timeout
    while not first_frames_at(log_path, len(MONITORS)):
        if app.poll() is not None or time.monotonic() > deadline:
            with open(log_path) as log:
                sys.stderr.write("tavro's output, last lines:\n" + "".join(log.readlines()[-30:]))
            raise RuntimeError("no first wallpaper frame on every display")
        time.sleep(0.01)
    elapsed = time.monotonic() - started["at"]
    with open(log_path) as log:
        restored = "[AuthManager] stored sign-in not restored" in log.read()
    if never_answers and restored:
        raise RuntimeError("the restore gave up before the wallpaper was up: not what this run measures")
    session.stop_all()
    return elapsed


def measure_startup(session, scratch, tavro, seed, clip, runs):
    """{'answers at once': [s, ...], 'never answers': [s, ...]}, alternated so load falls on both."""
    times = {"answers at once": [], "never answers": []}
    for index in range(runs):
        for never_answers in (False, True):
            folder = os.path.join(scratch, f"startup-{index}-{int(never_answers)}")
            name = "never answers" if never_answers else "answers at once"
            times[name].append(time_to_first_frames(session, folder, tavro, seed, clip, never_answers))
    return times


def activate_screen_saver(env, probe):
    # No timeout and no blanking: once forced on, nothing but a reset turns the saver off again.
    run(["xset", "s", "noblank"], env)
    run(["xset", "s", "0", "0"], env)
    run(["xset", "s", "activate"], env)
    wait_until(probe.is_on, "the screen saver to turn on")


def reset_screen_saver(env, probe):
    run(["xset", "s", "reset"], env)
    wait_until(lambda: not probe.is_on(), "the screen saver to turn off")


def window_geometry(env, title):
    """(x, y, width, height) of the managed window with this title, or None."""
    for line in run(["wmctrl", "-l", "-G"], env).splitlines():
        fields = line.split(None, 7)
        if len(fields) == 8 and fields[7] == title:
            return tuple(int(v) for v in fields[2:6])
    return None


def occlude_every_monitor(session, env):
    for name, x in MONITORS:
        title = f"tavro-bench-occluder-{name}"
        session.start(["xmessage", "-title", title, title], env,
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: window_geometry(env, title) is not None, f"window {title}")
        run(["wmctrl", "-r", title, "-e", f"0,{x + 100},100,-1,-1"], env)
        run(["wmctrl", "-r", title, "-b", "add,maximized_vert,maximized_horz"], env)

        def covers_monitor():
            geometry = window_geometry(env, title)
            return geometry and geometry[0] >= x and geometry[0] + geometry[2] <= x + 1920 and geometry[2] > 1800
        wait_until(covers_monitor, f"{title} maximised on monitor {name}")


class Phase:
    """One measured span: CPU from clock ticks (user + system) and from the scheduler's nanoseconds,
    context switches (wake-ups), memory at its end, and per thread where the time and wake-ups went."""

    def __init__(self, name, process, seconds):
        if process.poll() is not None:
            raise RuntimeError(f"tavro ended early with status {process.returncode}")
        self.name = name
        start_cpu, start_threads, start = cpu_seconds(process.pid), thread_samples(process.pid), time.monotonic()
        time.sleep(seconds)
        cpu = cpu_seconds(process.pid) - start_cpu
        end_threads = thread_samples(process.pid)
        self.elapsed = time.monotonic() - start
        self.rss = memory_mib(process.pid, "VmRSS")
        self.peak = memory_mib(process.pid, "VmHWM")
        self.cpu_percent = 100 * cpu / self.elapsed
        self.threads = []  # (name, CPU ms, wake-ups), busiest first
        for tid, (thread, run_ns, switches) in end_threads.items():
            _, run_before, switches_before = start_threads.get(tid, (thread, 0, 0))
            self.threads.append((thread, (run_ns - run_before) / 1e6, switches - switches_before))
        self.threads.sort(key=lambda t: (t[2], t[1]), reverse=True)
        self.precise_percent = sum(t[1] for t in self.threads) / 10 / self.elapsed
        self.wakeups_per_second = sum(t[2] for t in self.threads) / self.elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", help="the build folder")
    parser.add_argument("--seconds", type=float, default=15, help="measured span of each phase")
    parser.add_argument("--warmup", type=float, default=5, help="after start, before the first phase")
    parser.add_argument("--idle-warmup", type=float, default=20,
                        help="after the start with nothing stored, before measuring (start-up work is not idling)")
    parser.add_argument("--settle", type=float, default=4,
                        help="after each change, before measuring")
    parser.add_argument("--startup-runs", type=int, default=4,
                        help="launches timed with each keyring, alternated")
    parser.add_argument("--startup-only", action="store_true", help="time the start-up only")
    args = parser.parse_args()
    clean_up_on_signals()

    tavro = os.path.join(args.build, "tavro")
    seed = os.path.join(args.build, "tavro_seed_assignments")
    player = os.path.join(args.build, "bench", "bench_wallpaper_player")
    for program in (tavro, seed, player):
        if not os.access(program, os.X_OK):
            sys.exit(f"{program} is missing: build the project first")
    require_tools("Xvfb", "ffmpeg", "xrandr", "openbox", "dbus-daemon", "xset", "wmctrl", "xmessage")
    if not os.path.exists("/usr/lib/python3/dist-packages/dbusmock/__init__.py"):
        sys.exit("python3-dbusmock is missing (scripts/setup installs it)")

    media = os.path.join(args.build, "bench-media")
    os.makedirs(media, exist_ok=True)
    clip = make_clip(media)

    results = []
    session = Session()
    with tempfile.TemporaryDirectory() as scratch:
        try:
            startup = measure_startup(session, scratch, tavro, seed, clip, args.startup_runs)
        finally:
            session.stop_all()
        if args.startup_only:
            report_startup(startup)
            return

        log_path = os.path.join(scratch, "tavro.log")
        probe = None
        freeze = {}
        try:
            extras = {}

            baseline = measure_baseline(session, scratch, [player, "--players", "2", "--seconds",
                                                          str(args.warmup + args.seconds + 5), clip], args)

            def with_upower(env):
                extras["upower"] = UPowerMock(session, env)
                switch_on_pause_on_battery(env, debounce_seconds=1)
                run([seed, clip], env)

            app, env, display = start_application(session, os.path.join(scratch, "app"), [tavro], log_path,
                                                  before_start=with_upower)
            upower = extras["upower"]
            probe = ScreenSaverProbe(display)
            time.sleep(args.warmup)
            results.append(Phase("playing, 2 displays", app, args.seconds))

            activate_screen_saver(env, probe)
            time.sleep(args.settle)
            results.append(Phase("paused: screen saver on", app, args.seconds))
            if not probe.is_on():
                raise RuntimeError("the screen saver turned off while measured")

            reset_screen_saver(env, probe)
            time.sleep(args.settle)
            results.append(Phase("playing again: screen saver reset", app, args.seconds))

            # The debounce (1 s) passes, then every display shows a still and has no player. The peak
            # resident set is reset first, so the frozen phase's peak is the one of the freeze.
            freeze = {"before": memory_mib(app.pid, "VmRSS")}
            reset_peak_memory(app.pid)
            upower.set_on_battery(True)
            time.sleep(1 + args.settle)
            results.append(Phase("frozen: on battery, stills", app, args.seconds))
            freeze["peak"] = results[-1].peak

            occlude_every_monitor(session, env)
            time.sleep(args.settle)
            results.append(Phase("occluded: a maximised window on each", app, args.seconds))
            probe.close()
            probe = None
            session.stop_all()

            # Nothing stored, nobody signed in: the sign-in card and no player.
            bare, _, _ = start_application(session, os.path.join(scratch, "bare"), [tavro], log_path)
            time.sleep(args.idle_warmup)
            results.append(Phase("signed out, nothing stored", bare, args.seconds))
        except Exception:
            if os.path.exists(log_path):
                with open(log_path) as log:
                    sys.stderr.write("tavro's output, last lines:\n" + "".join(log.readlines()[-30:]))
            raise
        finally:
            if probe:
                probe.close()
            session.stop_all()

    report(results, baseline, args)
    verdict = "met" if freeze["peak"] <= TARGET_FREEZE_PEAK_RATIO * freeze["before"] else "MISSED"
    print(f"target: peak resident set while freezing ≤ {TARGET_FREEZE_PEAK_RATIO}× the set before — {verdict} "
          f"({freeze['peak']:.0f} / {freeze['before']:.0f} MiB = {freeze['peak'] / freeze['before']:.3f}×)")
    report_startup(startup)


def report_startup(times):
    if not times["answers at once"]:
        return  # --startup-runs 0: the phases only
    print(f"start-up to the first presented wallpaper frame on {len(MONITORS)} displays, "
          f"{len(times['answers at once'])} launches each, alternated:")
    for name, seconds in times.items():
        print(f"  keyring {name:16} median {statistics.median(seconds) * 1000:7.0f} ms  "
              f"(" + ", ".join(f"{s * 1000:.0f}" for s in seconds) + " ms)")
    ratio = statistics.median(times["never answers"]) / statistics.median(times["answers at once"])
    verdict = "met" if ratio <= TARGET_STARTUP_RATIO else "MISSED"
    print(f"target: first frame with a keyring that never answers ≤ {TARGET_STARTUP_RATIO}× one that answers "
          f"— {verdict} ({ratio:.3f}×)")


def measure_baseline(session, scratch, command, args):
    """The bare wallpaper player on two displays of the same kind of screen, stopped afterwards."""
    xvfb, display = start_xvfb("3840x1080")
    session.processes.append(xvfb)
    env = isolated_environment(os.path.join(scratch, "baseline"), display)
    env["QT_QUICK_BACKEND"] = "software"  # the scene graph the application picks without a GPU
    add_monitors(env)
    player = session.start(command, env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(args.warmup)
    phase = Phase("bench_wallpaper_player, 2 displays", player, args.seconds)
    session.stop_all()
    return phase


def report(results, baseline, args):
    playing = results[0].cpu_percent
    print(f"machine: {os.cpu_count()} CPUs, {cpu_model()}")
    print(f"clip: 1920x1080, 30 fps, H.264, 10 s loop; each phase {args.seconds:.0f} s measured "
          f"after {args.settle:.0f} s; warm-up {args.warmup:.0f} s")
    print(f"{'phase':38} {'CPU %':>7} {'× playing':>10} {'sched CPU %':>12} {'wake-ups/s':>11} "
          f"{'RSS MiB':>8} {'peak MiB':>9}")
    for phase in results:
        print(f"{phase.name:38} {phase.cpu_percent:7.2f} {phase.cpu_percent / playing:10.4f} "
              f"{phase.precise_percent:12.3f} {phase.wakeups_per_second:11.1f} {phase.rss:8.0f} {phase.peak:9.0f}")
    paused = results[1:2] + results[3:]
    # The dearer of the two playing phases against the bare player.
    ratio = max(results[0].cpu_percent, results[2].cpu_percent) / baseline.cpu_percent
    print(f"{baseline.name:38} {baseline.cpu_percent:7.2f} {baseline.cpu_percent / playing:10.4f} "
          f"{baseline.precise_percent:12.3f} {baseline.wakeups_per_second:11.1f} {baseline.rss:8.0f} {baseline.peak:9.0f}")
    for phase in paused:
        awake = [t for t in phase.threads if t[2]][:8]
        print(f"threads awake while {phase.name.split(':')[0]}: " + (", ".join(
            f"{name} {wakeups / phase.elapsed:.1f}/s {ms:.1f} ms" for name, ms, wakeups in awake) or "none"))
    worst = max(max(p.cpu_percent, p.precise_percent) for p in paused)
    verdict = "met" if worst <= TARGET_PAUSED_PERCENT else "MISSED"
    print(f"target: paused, frozen, occluded or signed out with nothing stored ≤ {TARGET_PAUSED_PERCENT} % "
          f"of one core — {verdict} ({worst:.3f} %)")
    verdict = "met" if ratio <= TARGET_PLAYING_RATIO else "MISSED"
    print(f"target: playing on 2 displays ≤ {TARGET_PLAYING_RATIO}× bench_wallpaper_player — {verdict} ({ratio:.3f}×)")

if __name__ == "__main__":
    main()
