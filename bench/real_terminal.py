#!/usr/bin/env python3
"""The real terminal on a real market: starts the local trading server quoting 500 local shares
that step every 20 ms, the terminal's own program on an Xvfb screen, logs in as the walkthrough's
user by typing into the login window (xdotool), lets the main window settle and then watches the
process from outside, in two phases:
  main       the main window alone, for --seconds;
  ten_panes  then the ten-book window: it clicks "Agregar Libro", and in each of its ten panes
             clicks the instrument field, types a share (--pane-symbols, ten different ones) and
             clicks "Suscribir", waits until every pane shows its book and watches for
             --pane-seconds (--panes 0 leaves this phase out).
For each phase: the UI thread's CPU time (the main thread's utime + stime) over the wall time,
the whole process's CPU time over the wall time (cores used), the UI thread's share minute by
minute (a last part of 10 s or more counts as a minute; printed for the last phase: whether it
rises as the session's lists fill), the messages the server sent the session a second, the
resident size at its start and end, and the load average of the machine beside them (the machine
is shared: a loaded one delivers fewer messages). It also reports the two
waits of the start the terminal logs of itself: from the process's start to the login window on
screen, and from "Ingresar" (the Enter it types) to the first rows of the 500-share watch list.

The buttons and fields are found where a screen reader finds them: the terminal runs with Qt's
accessibility bridge on (a session bus of the run's own), and screen_reader.py reads their names
and places; the clicks and keys are xdotool's, at the widget's centre. With no listener on the
bus the bridge costs the UI thread nothing measurable (13 / 12 % and 13 / 14 %, side by side).

The last phase lasts its seconds at least and goes on until the server has sent the session each
count of --messages (1 M, 2 M and 10 M by default; the server tells its count on SIGUSR1, asked
twice a second): the resident size at those moments and the growth between the first and the last
show whether it stays flat over a long session. --minutes M makes the whole watch (from the start
of the first phase) last M minutes (40: past the filling of the market-wide tape, about 22) and
reports the resident size over its last 10 minutes: its growth and its range, in %.

It says how often the server cut the session and how many market steps it let wait because its own
writing was behind (the server waits rather than cut a session that reads; a run with cuts logged
in again and refilled every book, and its figures are not those of one long session).

Writes its figures as one google-benchmark record (name RealTerminal) to --out, so scripts/bench
shows them in its table; on failure the record carries the reason and the table shows n/a.

Run as root with unshare available, it runs everything in a private network namespace: the
terminal's "localhost" address is a fixed port, and another terminal or server of the machine
must not answer it (nor be disturbed); and in a private mount namespace, where the X server's
socket folder is its own. Every process it starts is stopped on every way out:
normal end, error, Ctrl-C, SIGTERM, and (through the parent-death signal) its own death.
"""

import argparse
import ctypes
import json
import select
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

PRIVATE_MARK = "BLOTTER_REAL_TERMINAL_NETNS"
PORT = 8094  # the "localhost" deployment's address
USER, PASSWORD = "trader", "trader1"  # the README walkthrough's demo user
CLK_TCK = os.sysconf("SC_CLK_TCK")

# What the terminal logs of its start: from the process's start to the login window's first paint
# on screen, and from "Ingresar" to the first watch-list rows on screen.
LOGIN_SHOWN = re.compile(r"Arranque: ventana de ingreso en pantalla a (\d+) ms del inicio del proceso")
FRAMES_SENT = re.compile(r"trading-server: (\d+) frames sent")
LIST_SHOWN = re.compile(r"Arranque: lista de mercado en pantalla \((\d+) filas\) a (\d+) ms de Ingresar")
PR_SET_PDEATHSIG = 1


def busy_pct(ticks, seconds):
    """CPU ticks over a wall time, in % of one core."""
    return 100.0 * ticks / CLK_TCK / seconds


def die_with_parent():
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class Failure(Exception):
    pass


class Stop(BaseException):
    """A signal: unwinds to the clean-up like an exception would."""

    def __init__(self, signum):
        super().__init__(signal.Signals(signum).name)
        self.signum = signum


def on_signal(signum, _frame):
    raise Stop(signum)


def cpu_ticks(path):
    """utime + stime of a /proc stat file, in clock ticks."""
    with open(path) as f:
        text = f.read()
    # Fields after the command's closing parenthesis (the command may hold blanks); utime and
    # stime are fields 14 and 15, the 12th and 13th after it.
    rest = text[text.rindex(")") + 2:].split()
    return int(rest[11]) + int(rest[12])


def ui_schedstat(pid):
    """The UI (main) thread's time on a CPU and time waiting for one, in ns (schedstat)."""
    with open(f"/proc/{pid}/task/{pid}/schedstat") as f:
        run_ns, wait_ns = f.read().split()[:2]
    return int(run_ns), int(wait_ns)


class SchedSampler:
    """The UI thread's schedstat every few ms from a moment on (the Enter of the login), so that
    the wait to the rows can be split into time on a CPU and time waiting for one."""

    def __init__(self, pid, every_s=0.005):
        self.pid, self.every_s, self.samples = pid, every_s, []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def start(self):
        # The first sample here: a thread started late on a loaded machine would miss the Enter.
        self.samples.append((time.monotonic(), *ui_schedstat(self.pid)))
        self._thread.start()
        return self

    def _run(self):
        while not self._stop.is_set():
            try:
                self.samples.append((time.monotonic(), *ui_schedstat(self.pid)))
            except (OSError, ValueError):
                return
            self._stop.wait(self.every_s)

    def stop(self):
        self._stop.set()
        self._thread.join(timeout=5)
        # One more now: a sampler starved on a loaded machine still brackets the wait.
        try:
            self.samples.append((time.monotonic(), *ui_schedstat(self.pid)))
        except (OSError, ValueError):
            pass

    def between(self, t0, t1):
        """(on a CPU, waiting for one) in ms from the last sample at or before t0 to the first at
        or after t1 (else the last); None without a sample before t0."""
        before = [x for x in self.samples if x[0] <= t0]
        after = [x for x in self.samples if x[0] >= t1] or self.samples[-1:]
        if not before or not after:
            return None
        a, b = before[-1], after[0]
        return (b[1] - a[1]) / 1e6, (b[2] - a[2]) / 1e6


def raw_decode(build):
    """The machine's single-core raw decode of the realistic stream's frames (bench_stream's
    BM_RawDecode, the measure its per-core ratios are set beside): ns a message, and the load
    then; None when bench_stream is not built."""
    binary = os.path.join(build, "bench/bench_stream")
    if not os.access(binary, os.X_OK):
        return None
    best = None
    # Three processes, the fastest kept: the machine's cores are shared and some read half as
    # fast at times; each process lands where the scheduler puts it.
    for _ in range(3):
        r = subprocess.run([binary, "--benchmark_filter=^BM_RawDecode", "--benchmark_format=json"], capture_output=True,
                           text=True, timeout=120, env={**os.environ, "QT_QPA_PLATFORM": "offscreen"})
        if r.returncode != 0:
            continue
        try:
            b = json.loads(r.stdout)["benchmarks"][0]
        except (ValueError, KeyError, IndexError):
            continue
        if best is None or b["raw_decode_ns_per_msg"] < best["raw_decode_ns_per_msg"]:
            best = b
    if best is None:
        return None
    return {"ns_per_msg": best["raw_decode_ns_per_msg"], "per_s": best["raw_decode_per_s"],
            "load_1m": os.getloadavg()[0]}


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    raise Failure("no VmRSS for the terminal")


def loopback_bytes():
    """Bytes the loopback carried (received side), or None outside a private namespace."""
    if os.environ.get(PRIVATE_MARK) != "1":
        return None
    with open("/proc/net/dev") as f:
        for line in f:
            name, _, data = line.partition(":")
            if name.strip() == "lo":
                return int(data.split()[0])
    return None


class Processes:
    """The processes of the run, each leading its own group (the terminal may start helpers)."""

    def __init__(self):
        self.started = []

    def start(self, name, argv, **kw):
        p = subprocess.Popen(argv, preexec_fn=die_with_parent, start_new_session=True, **kw)
        self.started.append((name, p))
        return p

    def stop_all(self):
        for _, p in reversed(self.started):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        deadline = time.monotonic() + 5
        for _, p in reversed(self.started):
            try:
                p.wait(timeout=max(0.1, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                pass
            # Anything of its group still there (or a child that ignored SIGTERM) goes now.
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass


def wait_for(what, condition, timeout, alive=()):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for name, p in alive:
            if p.poll() is not None:
                raise Failure(f"{name} ended (status {p.returncode}) while waiting for {what}")
        got = condition()
        if got:
            return got
        time.sleep(0.1)
    raise Failure(f"gave up waiting for {what} after {timeout:.0f} s")


def xdotool(display, *args):
    r = subprocess.run(["xdotool", *args], env={**os.environ, "DISPLAY": display}, capture_output=True,
                       text=True, timeout=30)
    return r.stdout.split() if r.returncode == 0 else []


def visible_windows(display, pid):
    # The search also names the root window, which is no window of the program.
    root = xdotool(display, "search", "--maxdepth", "0", "--name", "")
    return [w for w in xdotool(display, "search", "--onlyvisible", "--pid", str(pid), "--name", "") if w not in root]


def geometry(display, window):
    out = xdotool(display, "getwindowgeometry", "--shell", window)
    values = dict(item.split("=", 1) for item in out if "=" in item)
    return int(values.get("WIDTH", 0)), int(values.get("HEIGHT", 0))


def port_taken(port):
    with socket.socket() as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", port))
        except OSError:
            return True
    return False


TEN_BOOKS = "Diez Libros"  # the ten-book window's title
SCREEN_READER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "screen_reader.py")


class ScreenReader:
    """The terminal's widgets as a screen reader finds them (see screen_reader.py), on a session
    bus of this run's own."""

    def __init__(self, procs, work, display):
        if not shutil.which("dbus-daemon"):
            raise Failure("dbus-daemon is not installed (apt-get install dbus at-spi2-core)")
        self.python = next((py for py in (sys.executable, "/usr/bin/python3") if os.access(py, os.X_OK) and
                            subprocess.run([py, "-c", "import dbus"], capture_output=True).returncode == 0), None)
        if self.python is None:
            raise Failure("no python3 with the dbus module (apt-get install python3-dbus) to find the widgets")
        # The accessibility bus's socket goes under XDG_RUNTIME_DIR: a folder of this run's own, so
        # that another run's terminal never joins it.
        runtime = os.path.join(work, "runtime")
        os.makedirs(runtime, mode=0o700)
        r, w = os.pipe()
        procs.start("the session bus", ["dbus-daemon", "--session", "--nofork", f"--print-address={w}"],
                    pass_fds=(w,), env={**os.environ, "XDG_RUNTIME_DIR": runtime, "DISPLAY": display},
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            ready, _, _ = select.select([f], [], [], 20)
            address = f.readline().strip() if ready else ""
        if not address:
            raise Failure("the session bus did not start")
        self.env = {"DBUS_SESSION_BUS_ADDRESS": address, "XDG_RUNTIME_DIR": runtime}
        # Started before the terminal, the accessibility bus is there when Qt looks for it.
        self._run("--wake")

    def _run(self, *argv):
        r = subprocess.run([self.python, SCREEN_READER, *argv], env={**os.environ, **self.env}, capture_output=True,
                           text=True, timeout=120)
        if r.returncode != 0:
            raise Failure("screen_reader.py: " + (r.stderr.strip().splitlines() or ["failed"])[-1])
        return r.stdout

    def widgets(self, frame=None, roles=()):
        argv = (["--frame", frame] if frame else []) + [a for role in roles for a in ("--role", role)]
        return [w for w in json.loads(self._run(*argv) or "[]") if w["showing"] and w["w"] > 0 and w["h"] > 0]


def centre(widget):
    return widget["x"] + widget["w"] // 2, widget["y"] + widget["h"] // 2


def click(display, widget):
    x, y = centre(widget)
    xdotool(display, "mousemove", "--sync", str(x), str(y))
    xdotool(display, "click", "1")


def common_prefix(a, b):
    n = 0
    while n < len(a) and n < len(b) and a[n] == b[n]:
        n += 1
    return n


def panes_of(found):
    """The ten-book window's panes, in reading order: each its "Suscribir" button, instrument field
    (the pane's topmost field) and tables. A widget belongs to the pane whose button shares the
    most of its place in the widget tree."""
    buttons = sorted((w for w in found if w["role"] == "push button" and w["name"] == "Suscribir"),
                     key=lambda w: (w["y"], w["x"]))
    panes = [{"button": b, "fields": [], "tables": []} for b in buttons]
    for w in found:
        if w["role"] not in ("text", "table") or not panes:
            continue
        shared = [common_prefix(w["path"], p["button"]["path"]) for p in panes]
        best = max(shared)
        if shared.count(best) == 1:
            panes[shared.index(best)]["fields" if w["role"] == "text" else "tables"].append(w)
    for p in panes:
        p["fields"].sort(key=lambda w: (w["y"], w["x"]))
    return panes


def run(args, procs, work):
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            raise Failure(f"{tool} is not installed (apt-get install {tool.lower()})")
    server_bin = os.path.join(args.build, "tools/trading-server/trading-server")
    terminal_bin = os.path.join(args.build, "src/blotter/blotter")
    for b in (server_bin, terminal_bin):
        if not os.access(b, os.X_OK):
            raise Failure(f"not built: {b}")
    if os.environ.get(PRIVATE_MARK) == "1":
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        # The X server's socket in a folder of this run's own: a clean-up of the shared one by
        # another program would leave the terminal no display to connect to.
        # A machine on which no X server has run yet has no such folder to mount on.
        os.makedirs("/tmp/.X11-unix", exist_ok=True)
        os.chmod("/tmp/.X11-unix", 0o1777)
        subprocess.run(["mount", "-t", "tmpfs", "tmpfs", "/tmp/.X11-unix"], check=True)
    if port_taken(PORT):
        raise Failure(f"port {PORT} (the localhost deployment's) is taken by another program")
    # Measured before anything of the run starts, on the machine as it is: the yardstick of the
    # per-message figures.
    raw = raw_decode(args.build)

    # The 500 shares, as the realistic stream benchmark quotes them.
    instruments = os.path.join(work, "instruments.txt")
    with open(instruments, "w") as f:
        for i in range(args.shares):
            f.write(f"S{i:03d};BCS;T2;CS;{50 + (i * 137) % 9000}\n")

    width, height = args.screen.split("x")
    display_pipe_r, display_pipe_w = os.pipe()
    # A display number of this run's own: the lowest free one is what another run on the machine
    # takes at the same moment, and two servers on one number break each other's lock and socket.
    free = next(n for n in range(100 + os.getpid() % 800, 1000) if not os.path.exists(f"/tmp/.X{n}-lock"))
    # -noreset: else the server starts over each time its last client leaves, and refuses the
    # terminal's connection while it does (xdotool comes and goes before the terminal is in).
    xvfb = procs.start("Xvfb", ["Xvfb", f":{free}", "-displayfd", str(display_pipe_w), "-screen", "0",
                                f"{width}x{height}x24", "-nolisten", "tcp", "-noreset"], pass_fds=(display_pipe_w,), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    os.close(display_pipe_w)
    with os.fdopen(display_pipe_r) as r:
        # Xvfb writes its display number once it accepts clients.
        ready, _, _ = select.select([r], [], [], 30)
        number = r.readline().strip() if ready else ""
    if not number:
        raise Failure("Xvfb did not start")
    display = f":{number}"

    server_log = open(os.path.join(work, "server.log"), "w+")
    server = procs.start("the trading server", [server_bin, "--instruments", instruments, "--updates-ms",
                                                str(args.updates_ms)], stdout=server_log, stderr=subprocess.STDOUT)

    def frames_sent():
        """What the server has sent the session so far (it answers SIGUSR1 in its log)."""
        before = os.path.getsize(server_log.name)
        # Asked again every 5 s: a busy server may take a while, and a loaded machine longer.
        asked, deadline = 0.0, time.monotonic() + 30
        while time.monotonic() < deadline:
            if time.monotonic() - asked >= 5:
                server.send_signal(signal.SIGUSR1)
                asked = time.monotonic()
            server_log.flush()
            with open(server_log.name, errors="replace") as f:
                f.seek(before)
                found = FRAMES_SENT.findall(f.read())
            if found:
                return int(found[-1])
            if server.poll() is not None:
                break
            time.sleep(0.02)
        with open(server_log.name, errors="replace") as f:
            tail = f.read().strip().splitlines()[-1:] or ["(nothing)"]
        raise Failure("the trading server did not tell its count of frames sent; its log ends: " + tail[0])

    def server_says(text):
        server_log.flush()
        with open(server_log.name) as f:
            return text in f.read()

    wait_for("the trading server", lambda: server_says("listening on"), 20, [("the trading server", server)])

    home = os.path.join(work, "home")
    os.makedirs(home)
    env = {**os.environ, "HOME": home, "DISPLAY": display, "QT_QPA_PLATFORM": "xcb"}
    if os.geteuid() == 0:
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    reader = None
    if args.panes:
        reader = ScreenReader(procs, work, display)
        env.update(reader.env)
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    env.update(item.split("=", 1) for item in args.env)
    terminal_log = open(os.path.join(work, "terminal.log"), "w")

    def terminal_says(pattern):
        with open(terminal_log.name, errors="replace") as f:
            return pattern.search(f.read())
    started = time.monotonic()
    terminal = procs.start("the terminal", [terminal_bin], env=env, stdout=terminal_log, stderr=subprocess.STDOUT)
    alive = [("the terminal", terminal), ("the trading server", server), ("Xvfb", xvfb)]

    login = wait_for("the login window", lambda: visible_windows(display, terminal.pid), 60, alive)[0]
    login_shown_s = time.monotonic() - started
    # The user name has the focus; Tab goes to the password, Enter logs in.
    xdotool(display, "windowfocus", "--sync", login)
    xdotool(display, "type", "--delay", "20", USER)
    xdotool(display, "key", "Tab")
    xdotool(display, "type", "--delay", "20", PASSWORD)
    sampler = SchedSampler(terminal.pid).start()
    pressing = time.monotonic()
    xdotool(display, "key", "Return")
    clicked = time.monotonic()
    wait_for("the server to accept the login", lambda: server_says("sesión abierta: " + USER), 30, alive)

    # The main window takes the whole screen.
    def main_window():
        return any(geometry(display, w) == (int(width), int(height)) for w in visible_windows(display, terminal.pid))

    wait_for("the main window", main_window, 60, alive)
    main_shown_s = time.monotonic() - clicked
    # The terminal times its own start to the paint on screen and writes it to its log.
    list_line = wait_for("the watch list on screen", lambda: terminal_says(LIST_SHOWN), 30, alive)
    sampler.stop()
    login_line = terminal_says(LOGIN_SHOWN)
    # From the Enter to the rows on screen as the terminal timed it: it starts its clock when it
    # reads the key, between the script's sending it and xdotool's return.
    to_rows = sampler.between(pressing, pressing + float(list_line.group(2)) / 1000)
    login_load = os.getloadavg()
    time.sleep(args.settle)

    pid = terminal.pid
    # The resident size every 10 s of the watch: whether it levels off, not only where it ends.
    samples = []
    # The resident size when the session has had each count of messages: [count, seconds, MB].
    targets = sorted(args.messages)
    marks = []
    watch = {}

    def phase(name, seconds, last):
        """Watches the terminal for seconds (the last phase: also until the counts of messages and
        to the end of --minutes); returns the phase's figures."""
        cpu0, ui0, wall0 = cpu_ticks(f"/proc/{pid}/stat"), cpu_ticks(f"/proc/{pid}/task/{pid}/stat"), time.monotonic()
        sched0 = ui_schedstat(pid)
        rss0, lo0, sent0, load0 = rss_mb(pid), loopback_bytes(), frames_sent(), os.getloadavg()
        watch.setdefault("start", wall0)
        if not samples:
            samples.append([0, round(rss0, 1)])
        peak = rss0
        until = wall0 + seconds
        if last and args.minutes:
            until = max(until, watch["start"] + 60 * args.minutes)
        sent = sent0
        # The UI thread's share minute by minute (a partial last minute of 10 s or more counts too):
        # whether it rises as the session's lists fill.
        per_minute, minute_ui, minute_wall = [], ui0, wall0
        while time.monotonic() < until or (last and len(marks) < len(targets)):
            if time.monotonic() > until + args.max_wait:
                raise Failure(f"{sent:,} messages sent after {time.monotonic() - watch['start']:.0f} s, "
                              f"short of {targets[len(marks)]:,}")
            time.sleep(0.5)
            for who, p in alive:
                if p.poll() is not None:
                    raise Failure(f"{who} ended (status {p.returncode}) during the {name} phase")
            rss = rss_mb(pid)
            sent = frames_sent()
            peak = max(peak, rss)
            elapsed = time.monotonic() - watch["start"]
            while len(marks) < len(targets) and sent >= targets[len(marks)]:
                marks.append([sent, round(elapsed, 1), round(rss, 1)])
            if elapsed >= samples[-1][0] + 10:
                samples.append([round(elapsed), round(rss, 1)])
            now = time.monotonic()
            if now >= minute_wall + 60:
                ui = cpu_ticks(f"/proc/{pid}/task/{pid}/stat")
                per_minute.append(round(busy_pct(ui - minute_ui, now - minute_wall), 1))
                minute_ui, minute_wall = ui, now
        cpu1, ui1, wall1 = cpu_ticks(f"/proc/{pid}/stat"), cpu_ticks(f"/proc/{pid}/task/{pid}/stat"), time.monotonic()
        sched1 = ui_schedstat(pid)
        if wall1 - minute_wall >= 10:
            per_minute.append(round(busy_pct(ui1 - minute_ui, wall1 - minute_wall), 1))
        rss1, lo1, sent1, load1 = rss_mb(pid), loopback_bytes(), frames_sent(), os.getloadavg()
        wall = wall1 - wall0
        figures = {
            "seconds": wall,
            "ui_thread_busy_pct": busy_pct(ui1 - ui0, wall),
            "ui_thread_busy_pct_per_minute": per_minute,
            "cores": (cpu1 - cpu0) / CLK_TCK / wall,
            "messages_per_s": (sent1 - sent0) / wall,
            "rss_start_mb": rss0,
            "rss_end_mb": rss1,
            "rss_peak_mb": peak,
            # The machine's 1, 5 and 15 minute load averages at the phase's start and end.
            "load_start": [round(v, 2) for v in load0],
            "load_end": [round(v, 2) for v in load1],
        }
        if lo0 is not None and lo1 is not None:
            figures["loopback_bytes_per_s"] = (lo1 - lo0) / wall
        # The UI thread's time on a CPU for each message the server sent, beside the machine's
        # raw decode of one: how many raw decodes each message costs the UI thread.
        if sent1 > sent0:
            figures["ui_thread_ns_per_msg"] = (sched1[0] - sched0[0]) / (sent1 - sent0)
            figures["ui_thread_waiting_pct"] = 100.0 * (sched1[1] - sched0[1]) / 1e9 / wall
            if raw:
                figures["ui_thread_per_msg_vs_raw_decode"] = figures["ui_thread_ns_per_msg"] / raw["ns_per_msg"]
        print(f"real_terminal: {name}: UI thread {figures['ui_thread_busy_pct']:.1f} %, {figures['cores']:.2f} cores, "
              f"{figures['messages_per_s']:,.0f} msg/s, resident {rss0:.1f} -> {rss1:.1f} MB over {wall:.0f} s "
              f"(load {load1[0]:.2f} {load1[1]:.2f} {load1[2]:.2f})", file=sys.stderr)
        if last:
            print(f"real_terminal: {name}: UI thread minute by minute: "
                  + " ".join(f"{v:.1f}" for v in per_minute) + " %", file=sys.stderr)
        return figures

    phases = {"main": phase("main", args.seconds, last=not args.panes)}

    if args.panes:
        symbols = args.pane_symbols[:args.panes]
        opened = time.monotonic()
        add = wait_for('"Agregar Libro" on screen', lambda: [w for w in reader.widgets(roles=["push button"])
                                                             if w["name"] == "Agregar Libro"], 30, alive)
        click(display, add[0])
        wanted = ["push button", "text", "table"]
        wait_for("the ten-book window's panes", lambda: len(panes_of(reader.widgets(TEN_BOOKS, wanted))) >= args.panes,
                 30, alive)
        books = [w for w in xdotool(display, "search", "--onlyvisible", "--name", TEN_BOOKS)]
        if books:
            xdotool(display, "windowfocus", "--sync", books[0])
        for i, symbol in enumerate(symbols):
            # Read again for each pane: a pane that shows a book may move the ones after it.
            def found_pane():
                panes = panes_of(reader.widgets(TEN_BOOKS, wanted))
                return panes[i] if len(panes) > i and panes[i]["fields"] else None
            pane = wait_for(f"pane {i + 1}'s instrument field", found_pane, 30, alive)
            rows_before = [t["children"] for t in pane["tables"]]
            click(display, pane["fields"][0])
            xdotool(display, "key", "ctrl+a")
            xdotool(display, "type", "--delay", "20", symbol)
            click(display, pane["button"])

            def shows_book():
                panes = panes_of(reader.widgets(TEN_BOOKS, wanted))
                now = panes[i] if len(panes) > i else {"tables": []}
                return now["tables"] and all(t["children"] > before for t, before in zip(now["tables"], rows_before))
            wait_for(f"pane {i + 1} to show the book of {symbol}", shows_book, 30, alive)
        panes_opened_s = time.monotonic() - opened
        # The pointer off the panes: no hover on a button while watching.
        xdotool(display, "mousemove", "--sync", "0", str(int(height) - 1))
        time.sleep(args.settle)
        phases["ten_panes"] = phase("ten_panes", args.pane_seconds, last=True)

    if args.screenshot:
        subprocess.run(["import", "-window", "root", args.screenshot], env={**os.environ, "DISPLAY": display},
                       timeout=30, check=False)
    # A session the server cut (it counts a queue it cannot write fast enough as one that is not
    # read) logs in again, refills every book and re-subscribes: a run with cuts is no long session.
    server_log.flush()
    with open(server_log.name, errors="replace") as f:
        told = f.read()
    cuts, waits = told.count("no lee"), sum(int(n) for n in re.findall(r"(\d+) pasos en espera", told))
    print(f"real_terminal: the server cut the session {cuts} times and let the market wait {waits} steps "
          "(its writing behind)", file=sys.stderr)
    main = phases["main"]
    record = {
        "server_cut_session": cuts,
        "market_steps_waited": waits,
        "name": "RealTerminal",
        "terminal_env": args.env,
        "shares": args.shares,
        "updates_ms": args.updates_ms,
        # The main window's phase, as the table has always shown it.
        **{k: v for k, v in main.items() if k not in ("load_start", "load_end")},
        "load": main["load_end"],
        # The machine's one-minute load at the end, beside the figures of the whole run.
        "load_1m": phases["ten_panes" if args.panes else "main"]["load_end"][0],
        "phases": phases,
        "rss_mb_every_10_s": samples,
        "login_window_s": login_shown_s,
        "main_window_after_login_s": main_shown_s,
        "watch_list_rows": int(list_line.group(1)),
        "watch_list_shown_after_login_ms": float(list_line.group(2)),
    }
    if args.panes:
        record["pane_symbols"] = symbols
        record["panes_opened_s"] = panes_opened_s
    if marks:
        record["rss_at_messages"] = marks
        record["rss_first_mark_mb"], record["rss_last_mark_mb"] = marks[0][2], marks[-1][2]
        record["first_mark_messages"], record["last_mark_messages"] = targets[0], targets[-1]
        record["rss_growth_between_marks"] = marks[-1][2] / marks[0][2] - 1
    if args.minutes:
        # The last 10 minutes of the watch: flat means neither growth nor swing.
        end = samples[-1][0]
        tail = [mb for t, mb in samples if t >= end - 600]
        record["rss_last_10_min"] = {
            "from_s": end - 600, "to_s": end, "start_mb": tail[0], "end_mb": tail[-1],
            "min_mb": min(tail), "max_mb": max(tail),
            "growth_pct": 100.0 * (tail[-1] / tail[0] - 1),
            "range_pct": 100.0 * (max(tail) - min(tail)) / min(tail),
            "load": phases["ten_panes" if args.panes else "main"]["load_end"],
        }
    if login_line:
        record["login_window_shown_ms"] = float(login_line.group(1))
    if raw:
        record["raw_decode_ns_per_msg"], record["raw_decode_per_s"] = raw["ns_per_msg"], raw["per_s"]
        record["raw_decode_load_1m"] = raw["load_1m"]
    record["login_load_1m"] = login_load[0]
    if to_rows:
        on_cpu, waiting = to_rows
        record["login_to_rows_ui_on_cpu_ms"], record["login_to_rows_ui_waiting_ms"] = on_cpu, waiting
        record["login_to_rows_waiting_share"] = waiting / max(1e-9, float(list_line.group(2)))
    print_ratios(record)
    return record


def print_ratios(record):
    """One table of the run's figures as ratios, each beside the yardstick and the load."""
    raw = record.get("raw_decode_ns_per_msg")
    lines = [("figure", "value", "beside", "load")]
    if raw:
        lines.append(("raw decode, one core (ns/msg)", f"{raw:.0f}", f"{record['raw_decode_per_s']:,.0f} msg/s",
                      f"{record['raw_decode_load_1m']:.1f}"))
    titles = {"main": "main window", "ten_panes": "ten panes"}
    for key, phase in record["phases"].items():
        ratio = phase.get("ui_thread_per_msg_vs_raw_decode")
        per_msg = phase.get("ui_thread_ns_per_msg")
        lines.append((f"{titles.get(key, key)}: UI CPU per message / raw decode",
                      "n/a" if ratio is None else f"{ratio:.2f}",
                      "n/a" if per_msg is None else f"{per_msg:.0f} ns/msg, waiting {phase['ui_thread_waiting_pct']:.1f} %",
                      f"{phase['load_end'][0]:.1f}"))
    share = record.get("login_to_rows_waiting_share")
    lines.append(('"Ingresar" to rows on screen (ms)', f"{record['watch_list_shown_after_login_ms']:.0f}",
                  "n/a" if share is None else f"waiting for a CPU {100 * share:.0f} % "
                  f"({record['login_to_rows_ui_waiting_ms']:.0f} ms; on a CPU {record['login_to_rows_ui_on_cpu_ms']:.0f} ms)",
                  f"{record['login_load_1m']:.1f}"))
    widths = [max(len(line[i]) for line in lines) for i in range(4)]
    for line in lines:
        print("real_terminal: " + "  ".join(v.ljust(w) if i != 1 else v.rjust(w) for i, (v, w) in enumerate(zip(line, widths))),
              file=sys.stderr)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="build folder holding the terminal and the trading server")
    parser.add_argument("--out", required=True, help="JSON file for the figures")
    parser.add_argument("--seconds", type=float, default=40)
    parser.add_argument("--messages", type=lambda v: [int(float(x)) for x in v.split(",") if x], default=[1_000_000, 2_000_000, 10_000_000],
                        help="counts of messages sent to the session (comma separated, e.g. 1e6,1e7; empty: "
                             "none) at which to read the resident size; the run lasts until the last")
    parser.add_argument("--max-wait", type=float, default=1200,
                        help="seconds past --seconds to wait for the last count before giving up")
    parser.add_argument("--settle", type=float, default=5, help="seconds between the main window (or the panes "
                        "showing their books) and the start of the phase")
    parser.add_argument("--panes", type=int, default=10, choices=range(0, 11),
                        help="panes of the ten-book window to subscribe after the main window's phase (0: none)")
    parser.add_argument("--pane-seconds", type=float, default=40, help="seconds of the ten-pane phase at least")
    parser.add_argument("--pane-symbols", type=lambda v: [x for x in v.split(",") if x],
                        default=[f"S{i:03d}" for i in range(0, 500, 50)], help="the panes' shares (comma separated)")
    parser.add_argument("--minutes", type=float, default=0,
                        help="make the whole watch last this many minutes and report the resident size over "
                             "its last 10 (e.g. 40)")
    parser.add_argument("--shares", type=int, default=500)
    parser.add_argument("--updates-ms", type=int, default=20)
    parser.add_argument("--screen", default="1920x1080")
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE",
                        help="a variable for the terminal's environment (repeatable), e.g. GLIBC_TUNABLES=...")
    parser.add_argument("--screenshot", help="PNG of the screen at the end")
    parser.add_argument("--keep", action="store_true", help="keep the run's folder (logs) and print its path")
    args = parser.parse_args()

    # A private network namespace when we may make one (see above); the mark stops a second try.
    if os.environ.get(PRIVATE_MARK) is None:
        os.environ[PRIVATE_MARK] = "0"
        if os.geteuid() == 0 and shutil.which("unshare") and shutil.which("ip") and \
                subprocess.run(["unshare", "-n", "-m", "true"], capture_output=True).returncode == 0:
            os.environ[PRIVATE_MARK] = "1"
            os.execvp("unshare", ["unshare", "-n", "-m", sys.executable, os.path.abspath(__file__), *sys.argv[1:]])

    for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(s, on_signal)
    procs = Processes()
    work = tempfile.mkdtemp(prefix="real-terminal-")
    status = 0
    try:
        record = run(args, procs, work)
    except (Failure, subprocess.SubprocessError, OSError) as e:
        record = {"name": "RealTerminal", "error_occurred": True, "error_message": str(e)}
        print(f"real_terminal: {e}", file=sys.stderr)
        status = 1
    except Stop as e:
        print(f"real_terminal: stopped by {e}", file=sys.stderr)
        record, status = None, -e.signum
    finally:
        # A second Ctrl-C must not cut the clean-up short.
        for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(s, signal.SIG_IGN)
        procs.stop_all()
        if args.keep:
            print(f"real_terminal: logs kept in {work}", file=sys.stderr)
        else:
            shutil.rmtree(work, ignore_errors=True)
    if status < 0:
        # Ended by the signal once clean, so that the caller sees it (a Ctrl-C stops scripts/bench too).
        signal.signal(-status, signal.SIG_DFL)
        os.kill(os.getpid(), -status)
    if record is not None:
        with open(args.out, "w") as f:
            json.dump({"benchmarks": [record]}, f, indent=1)
        print(json.dumps(record, indent=1))
    return status


if __name__ == "__main__":
    sys.exit(main())
