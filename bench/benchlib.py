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


def make_clip(folder, fps=30):
    clip = os.path.join(folder, f"bench-1080p{fps}-h264-10s.mp4")
    if not os.path.exists(clip):
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        f"testsrc2=size=1920x1080:rate={fps}", "-t", "10", "-c:v", "libx264", "-preset", "medium",
                        "-pix_fmt", "yuv420p", clip], check=True)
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
