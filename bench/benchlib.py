"""What the benchmark scripts share: process CPU and memory from /proc, a private Xvfb, the test clip."""
import collections
import os
import re
import select
import signal
import subprocess
import time

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime, stime, cutime, cstime: fields 14-17 of the whole line
    return sum(int(v) for v in fields[11:15]) / TICKS


def memory_mib(pid, field):
    """A size from /proc/<pid>/status in MiB: VmHWM (peak resident set) or VmRSS (now)."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024
    return float("nan")


def peak_memory_mib(pid):
    return memory_mib(pid, "VmHWM")


def thread_samples(pid):
    """{tid: (name, nanoseconds on a CPU, context switches)} for every thread of the process now.

    Finer than cpu_seconds (clock ticks); a thread that ends between two samples takes its time along.
    """
    samples = {}
    task_folder = f"/proc/{pid}/task"
    for tid in os.listdir(task_folder):
        try:
            with open(f"{task_folder}/{tid}/comm") as f:
                name = f.read().strip()
            with open(f"{task_folder}/{tid}/schedstat") as f:
                run_ns = int(f.read().split()[0])
            switches = 0
            with open(f"{task_folder}/{tid}/status") as f:
                for line in f:
                    if "ctxt_switches:" in line:  # voluntary and nonvoluntary
                        switches += int(line.split()[1])
        except FileNotFoundError:
            continue  # ended meanwhile
        samples[int(tid)] = (name, run_ns, switches)
    return samples


def read_marks(process, watched):
    """Reads a benchmark program's "MARK <name>" and "RESULT <name> <value>" lines until it ends. At each
    mark: the wall clock and the CPU seconds of every process in `watched` ({name: pid}). Returns
    (marks, results, exit status)."""
    marks, results = {}, {}
    for line in process.stdout:
        words = line.split()
        if words[:1] == ["MARK"]:
            marks[words[1]] = (time.monotonic(), {name: cpu_seconds(pid) for name, pid in watched.items()})
        elif words[:1] == ["RESULT"]:
            results[words[1]] = float(words[2])
    return marks, results, process.wait()


def clean_up_on_signals():
    """SIGTERM and SIGINT (even when ignored, as in a background job) unwind through try/finally,
    so the processes a benchmark started are stopped."""
    def interrupt(number, frame):
        raise KeyboardInterrupt(f"signal {number}")
    for number in (signal.SIGTERM, signal.SIGINT):
        signal.signal(number, interrupt)


def stop(process, timeout=10):
    """SIGTERM, then SIGKILL after `timeout` seconds; waits for the process either way."""
    if process.poll() is not None:
        return
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def start_xvfb(size):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{size}x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=[write_end],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        display = pipe.readline().strip()
    if not display:
        xvfb.kill()
        xvfb.wait()
        raise RuntimeError("Xvfb did not start")
    return xvfb, f":{display}"


def make_clip(folder, fps=30, size="1920x1080", rotation=0):
    """A 10 s H.264 clip; other sizes than 1080p share app_playback.py's file names (made faster). With
    `rotation` the same clip with a display matrix that turns it by that many degrees as ffmpeg reports
    it (-90: a portrait video as phones write it, stored landscape)."""
    if rotation:
        unrotated = make_clip(folder, fps, size)
        clip = unrotated.replace(".mp4", f"-rotated{rotation}.mp4")
        if not os.path.exists(clip):
            # FFmpeg 5.1's muxer writes the rotate tag's matrix; its demuxer reports that tag modulo 360.
            subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", unrotated, "-c", "copy",
                            "-metadata:s:v:0", f"rotate={rotation % 360}", clip], check=True)
        return clip
    full_hd = size == "1920x1080"
    name = f"bench-1080p{fps}-h264-10s.mp4" if full_hd else f"bench-{size}-{fps}fps-h264-10s.mp4"
    clip = os.path.join(folder, name)
    if not os.path.exists(clip):
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        f"testsrc2=size={size}:rate={fps}", "-t", "10", "-c:v", "libx264", "-preset",
                        "medium" if full_hd else "fast", "-pix_fmt", "yuv420p", clip], check=True)
    return clip


def cpu_model():
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return "unknown"


def require_tools(*tools):
    missing = [tool for tool in tools
               if subprocess.run(["which", tool], stdout=subprocess.DEVNULL).returncode != 0]
    if missing:
        raise SystemExit(f"missing: {', '.join(missing)} (scripts/setup installs them)")


def start_two_monitor_desktop(env):
    """Splits the Xvfb of env's DISPLAY into monitors A and B (1920x1080 each, B primary) and starts
    openbox and xcompmgr on it; returns [openbox, xcompmgr] for stop()."""
    subprocess.run(["xrandr", "--setmonitor", "A", "1920/508x1080/286+0+0", "screen"], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["xrandr", "--setmonitor", "*B", "1920/508x1080/286+1920+0", "none"], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    helpers = [subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL),
               subprocess.Popen(["xcompmgr"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]
    time.sleep(1)
    return helpers


def use_private_home(env, home):
    """Points env's HOME and XDG data, config and cache folders into `home`."""
    for name in ("data", "config", "cache"):
        os.makedirs(os.path.join(home, name))
    env.update(HOME=home, XDG_DATA_HOME=f"{home}/data", XDG_CONFIG_HOME=f"{home}/config",
               XDG_CACHE_HOME=f"{home}/cache")


Puts = collections.namedtuple("Puts", "shared plain")


class SlowPathError(RuntimeError):
    """A side put its pictures without MIT-SHM: its CPU would not be the figure a local display gives."""


def require_shared_memory(name, puts):
    """Refuses a figure from X11's slow path: pictures sent through the socket (XPutImage, xcb_put_image)
    instead of put from shared memory cost the client and the server far more."""
    if puts.shared == 0 and puts.plain == 0:
        raise RuntimeError(f"{name} put no frame on screen")
    if puts.shared == 0 or puts.plain > puts.shared / 10:
        raise SlowPathError(
            f"{name} put {puts.plain} pictures without MIT-SHM and {puts.shared} with it: the slow path, whose "
            "CPU is no fair figure. mpv's X11 output takes shared memory only on a display below :10 "
            "(PrivateXvfb gives it :1); check that the X server offers MIT-SHM (xdpyinfo -ext MIT-SHM).")


class ShownFrames:
    """Counts the frames a process hands to the X server with perf uprobes: `xcb_shm_put_image` for
    Tavro (Qt's backing store, or its own presenter) and `XShmPutImage` for mpv --vo=x11. One put is
    one frame shown on one window. Puts without shared memory (`xcb_put_image`, `XPutImage`) are counted
    apart, to refuse the slow path; window maps and the return of `mpv_render_context_render` (a video
    frame drawn by libmpv) serve StartupTrace. The probes live in a group of this script's own (other
    runs on the machine keep theirs) and are removed at close()."""

    # name: (library, function, arguments fetched); "shared" and "plain" name the puts' two paths.
    PROBES = {
        "xcb": ("libxcb-shm.so.0", "xcb_shm_put_image", "drawable=%si:u32"),
        "xlib": ("libXext.so.6", "XShmPutImage", "drawable=%si:u64"),
        "xcbplain": ("libxcb.so.1", "xcb_put_image", ""),
        "xlibplain": ("libX11.so.6", "XPutImage", ""),
        "xcbmap": ("libxcb.so.1", "xcb_map_window", "window=%si:u32"),
        "xlibmap": ("libX11.so.6", "XMapWindow", "window=%si:u64"),
        "xlibmapraised": ("libX11.so.6", "XMapRaised", "window=%si:u64"),
        "rendered": ("libmpv.so.2", "mpv_render_context_render%return", ""),
    }
    SHARED, PLAIN, MAPS = ("xcb", "xlib"), ("xcbplain", "xlibplain"), ("xcbmap", "xlibmap", "xlibmapraised")

    def __init__(self):
        self.group = f"shownframes{os.getpid()}"
        self.events = {}
        for name, (library, function, arguments) in self.PROBES.items():
            path = library_path(library)
            # By address: by name perf also probes the library's PLT entry of a function it calls itself
            # (XPutImage), which counts every call twice.
            point = function if function.endswith("%return") else hex(symbol_address(path, function))
            subprocess.run(["perf", "probe", "-q", "-x", path, "-a", f"{self.group}:{name}={point} {arguments}".strip()],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            # perf names a return probe's event after the name with "__return"
            self.events[name] = f"{self.group}:{name}" + ("__return" if function.endswith("%return") else "")

    def start(self, pids, seconds):
        """Counts puts by `pids` (all their threads) over the next `seconds`; finish() returns them."""
        events = [self.events[name] for name in self.SHARED + self.PLAIN]
        return subprocess.Popen(["perf", "stat", "-x,", "-e", ",".join(events), "-p",
                                 ",".join(str(pid) for pid in pids), "--", "sleep", str(seconds)],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)

    def finish(self, counting):
        """Puts counted by a start(): (with shared memory, without)."""
        _, errors = counting.communicate()
        counts = collections.Counter()
        for line in errors.splitlines():
            fields = line.split(",")
            if len(fields) > 2 and fields[0].isdigit():
                counts[fields[2]] += int(fields[0])
        return Puts(sum(counts[self.events[name]] for name in self.SHARED),
                    sum(counts[self.events[name]] for name in self.PLAIN))

    def close(self):
        subprocess.run(["perf", "probe", "-q", "-d", f"{self.group}:*"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)


class StartupTrace:
    """The probes of a ShownFrames recorded machine-wide (perf record -a, CLOCK_MONOTONIC) from just
    before a launch: when each process was exec'd, mapped its windows and put its first video frame on
    each. Started before the launch because a process cannot be attached to before it exists."""

    LINE = re.compile(r"^\s*(.*?)\s+(\d+)/(\d+)\s+([\d.]+):\s+(.*)$")

    def __init__(self, frames, folder):
        self.frames = frames
        self.data = os.path.join(folder, "startup.data")
        self.control, self.ack = os.path.join(folder, "perf-control"), os.path.join(folder, "perf-ack")
        self.process = None

    def start(self):
        """Records from now; returns once perf has enabled its events."""
        for fifo in (self.control, self.ack):
            if not os.path.exists(fifo):
                os.mkfifo(fifo)
        self.process = subprocess.Popen(
            ["perf", "record", "-a", "-q", "--clockid=monotonic", "--synth=no", "-D", "-1",
             f"--control=fifo:{self.control},{self.ack}", "-o", self.data, "-e", ",".join(self.frames.events.values())],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Read and write ends opened together, so neither open waits for perf.
        control, ack = os.open(self.control, os.O_RDWR), os.open(self.ack, os.O_RDWR)
        try:
            os.write(control, b"enable\n")
            ready, _, _ = select.select([ack], [], [], 60)
            if not ready:
                raise RuntimeError("perf record did not enable its events within 60 s")
            os.read(ack, 16)
        finally:
            os.close(control)
            os.close(ack)

    def stop(self):
        if self.process:
            self.process.send_signal(signal.SIGINT)
            try:
                self.process.wait(60)
            except subprocess.TimeoutExpired:
                stop(self.process)

    def first_frames(self, pids, windows, drawn_by_libmpv):
        """(seconds from exec to the first video frame put on every one of `windows` windows, seconds from
        exec to their map, or None when a map was not seen). Exec: the earliest of the processes' last
        exec (a launcher such as nsenter execs first). The windows are the `windows` that took the most
        puts. With `drawn_by_libmpv` a put shows video only after the process's first return from
        mpv_render_context_render (before it, a window shows its surface colour); mpv --vo=x11 puts
        nothing but video frames."""
        pids = set(pids)
        execs, rendered, puts, maps = {}, {}, collections.defaultdict(list), {}
        shared = {self.frames.events[name] for name in ShownFrames.SHARED}
        mapped = {self.frames.events[name] for name in ShownFrames.MAPS}
        script = subprocess.run(["perf", "script", "-i", self.data, "-F", "comm,pid,tid,time,event,trace",
                                 "--show-task-events"], capture_output=True, text=True).stdout
        for line in script.splitlines():
            match = self.LINE.match(line)
            if not match or int(match.group(2)) not in pids:
                continue
            pid, at, rest = int(match.group(2)), float(match.group(4)), match.group(5)
            if rest.startswith("PERF_RECORD_COMM exec"):
                execs[pid] = at
                continue
            event, _, arguments = rest.partition(": ")
            value = arguments.rsplit("=", 1)[-1] if "=" in arguments else None
            if event == self.frames.events["rendered"]:
                rendered.setdefault(pid, at)
            elif event in shared:
                puts[(pid, value)].append(at)
            elif event in mapped:
                maps.setdefault((pid, value), at)
        if not execs:
            raise RuntimeError("the startup trace holds no exec of the launched processes")
        origin = min(execs.values())
        firsts = {}
        for window, times in puts.items():
            after = rendered.get(window[0]) if drawn_by_libmpv else 0
            shown = [t for t in times if after is not None and t > after]
            if shown:
                firsts[window] = (len(shown), shown[0])
        if len(firsts) < windows:
            raise RuntimeError(f"the startup trace shows a video frame on {len(firsts)} of {windows} windows")
        chosen = sorted(firsts, key=lambda w: -firsts[w][0])[:windows]
        frame = max(firsts[w][1] for w in chosen) - origin
        map_times = [maps.get(w) for w in chosen]
        return frame, (max(map_times) - origin if None not in map_times else None)

    def close(self):
        self.stop()
        for path in (self.data, self.control, self.ack):
            if os.path.exists(path):
                os.remove(path)


class PrivateXvfb:
    """An Xvfb on display :1 in a mount and network namespace of its own: its socket is in a private
    folder mounted over /tmp/.X11-unix and its abstract socket in the namespace's own network, so no
    other X server of the machine is disturbed, whatever display numbers they hold. Clients reach it
    by entering the namespace (`command()`). The number matters to mpv: its X11 output takes a display
    of 10 or more for a remote one and puts every frame with XPutImage instead of MIT-SHM. Needs root
    (unshare, mount), as perf's probes do."""

    DISPLAY = ":1"

    def __init__(self, size, folder):
        sockets = os.path.join(folder, "x11-sockets")
        os.makedirs(sockets, exist_ok=True)
        os.chmod(sockets, 0o1777)
        if not os.path.isdir("/tmp/.X11-unix"):  # the mount point, as any X server makes it
            os.makedirs("/tmp/.X11-unix", exist_ok=True)
            os.chmod("/tmp/.X11-unix", 0o1777)
        log_path = os.path.join(folder, "xvfb.log")
        read_end, write_end = os.pipe()
        with open(log_path, "w") as log:
            self.process = subprocess.Popen(
                ["unshare", "--mount", "--net", "--propagation", "private", "--", "sh", "-c",
                 'mount --bind "$0" /tmp/.X11-unix && exec "$@"', sockets,
                 "Xvfb", self.DISPLAY, "-displayfd", str(write_end), "-screen", "0", f"{size}x24",
                 "-nolisten", "tcp", "-nolock", "-noreset"],
                pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=log)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            ready = pipe.readline().strip()
        if not ready:
            self.process.kill()
            self.process.wait()
            with open(log_path, errors="replace") as log:
                reason = log.read().strip()[-600:]
            raise SystemExit(f"no private X server on {self.DISPLAY} (unshare --mount --net as root): {reason}")
        self.pid = self.process.pid
        self.display = self.DISPLAY

    def command(self, command):
        """`command` run inside the server's namespaces (nsenter execs it: the pid stays the program's)."""
        return ["nsenter", f"--target={self.pid}", "--mount", "--net", f"--wd={os.getcwd()}", "--"] + list(command)

    def popen(self, command, env, **kwargs):
        return subprocess.Popen(self.command(command), env=dict(env, DISPLAY=self.display), **kwargs)

    def stop(self):
        stop(self.process)


def library_path(name):
    """The file of a shared library the dynamic loader finds by `name` (ldconfig's cache)."""
    listing = subprocess.run(["ldconfig", "-p"], capture_output=True, text=True, check=True).stdout
    for line in listing.splitlines():
        if line.strip().startswith(name + " ") and "x86-64" in line:
            return line.split("=>")[1].strip()
    raise SystemExit(f"{name} not found (ldconfig -p)")


def symbol_address(path, function):
    """The address of a function a shared library exports (nm -D)."""
    listing = subprocess.run(["nm", "-D", "--defined-only", path], capture_output=True, text=True, check=True).stdout
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[2] == function and fields[1] in "Tt":
            return int(fields[0], 16)
    raise SystemExit(f"{function} not found in {path} (nm -D)")
