"""What the benchmark scripts share: process CPU and memory from /proc, a private Xvfb, the test clip."""
import os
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


def make_clip(folder, fps=30, size="1920x1080"):
    """A 10 s H.264 clip; other sizes than 1080p share app_playback.py's file names (made faster)."""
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


class ShownFrames:
    """Counts the frames a process hands to the X server with perf uprobes: `xcb_shm_put_image` for
    Tavro (Qt's backing store, or its own presenter) and `XShmPutImage` for mpv --vo=x11. One put is
    one frame shown on one window. The probes live in a group of this script's own (other runs on the
    machine keep theirs) and are removed at close()."""

    FUNCTIONS = {"xcb": ("libxcb-shm.so.0", "xcb_shm_put_image"), "xlib": ("libXext.so.6", "XShmPutImage")}

    def __init__(self):
        self.group = f"shownframes{os.getpid()}"
        self.events = {}
        for name, (library, function) in self.FUNCTIONS.items():
            path = library_path(library)
            subprocess.run(["perf", "probe", "-q", "-x", path, "-a", f"{self.group}:{name}={function}"], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.events[name] = f"{self.group}:{name}"

    def start(self, pids, seconds):
        """Counts puts by `pids` (all their threads) over the next `seconds`; finish() returns them."""
        return subprocess.Popen(["perf", "stat", "-x,", "-e", ",".join(self.events.values()), "-p",
                                 ",".join(str(pid) for pid in pids), "--", "sleep", str(seconds)],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)

    @staticmethod
    def finish(counting):
        """Puts counted by a start(), both probes together."""
        _, errors = counting.communicate()
        puts = 0
        for line in errors.splitlines():
            fields = line.split(",")
            if len(fields) > 2 and fields[0].isdigit():
                puts += int(fields[0])
        return puts

    def close(self):
        subprocess.run(["perf", "probe", "-q", "-d", f"{self.group}:*"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)


def library_path(name):
    """The file of a shared library the dynamic loader finds by `name` (ldconfig's cache)."""
    listing = subprocess.run(["ldconfig", "-p"], capture_output=True, text=True, check=True).stdout
    for line in listing.splitlines():
        if line.strip().startswith(name + " ") and "x86-64" in line:
            return line.split("=>")[1].strip()
    raise SystemExit(f"{name} not found (ldconfig -p)")
