"""The lab: private services for out-of-process tests, each started by the test that asks for
it and stopped (process group killed) when that test ends, pass or fail. Usage: lab-guide.md."""

import array, collections, contextlib, ctypes, http.server, json, math, os, pwd, re, secrets, signal
import socket, subprocess, sys, tempfile, threading, time, urllib.parse
from pathlib import Path

import dbus
import pytest

BIN = Path(os.environ.get("QUILVO_BIN", Path(__file__).parents[2] / "build/default/bin"))
sys.path.insert(0, str(Path(__file__).parents[1] / "tools"))
import fault_stream_server  # noqa: E402

# Waits allow for a sanitized build, several times slower than a release one.
SLOWDOWN = float(os.environ.get("QUILVO_SLOWDOWN", 1))
TIMEOUT = 15 * SLOWDOWN
SOUND = 0.02  # audible: well above a null sink's silence, well below the tone's level
GIVE_UP = "暂时无法播放，请稍后重试"
OUTPUT_CHANGED, OFFLINE = "音频输出已切换，已暂停", "网络已断开，恢复后继续播放"
NO_SOUND_SERVER = "音频服务不可用，恢复后继续播放"
MPRIS = "org.mpris.MediaPlayer2.quilvo"
FFMPEG, MP3 = ("ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin"), ("-id3v2_version", "0", "-write_xing", "0")
# Nothing of the desktop the tests run on may leak into the programs under test.
CLEAN_ENV = {k: v for k, v in os.environ.items()
             if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "PULSE_SERVER",
                          "XDG_RUNTIME_DIR") and not k.lower().endswith("_proxy")}
_prctl = ctypes.CDLL(None).prctl


def wait_until(check, timeout=TIMEOUT, every=0.05):
    deadline = time.monotonic() + timeout
    while not (value := check()) and time.monotonic() < deadline:
        time.sleep(every)
    return value


def free_port():
    with socket.create_server(("127.0.0.1", 0)) as s:
        return s.getsockname()[1]


# A port bound for the whole run and never listened on: connections to it are refused, and no
# server of a test running beside this one can take it, as it could a port found free.
_refusing = socket.socket()
_refusing.bind(("127.0.0.1", 0))
REFUSED_PORT = _refusing.getsockname()[1]
refused_url = lambda: f"http://127.0.0.1:{REFUSED_PORT}/stream"


def run(*argv, env=None, timeout=10):
    return subprocess.run([str(a) for a in argv], env={**CLEAN_ENV, **(env or {})}, timeout=timeout,
                          capture_output=True, text=True)


class Procs(list):
    """Children in process groups of their own that die with us, all killed at the end of the test."""

    def spawn(self, *argv, env=None, stdin=subprocess.DEVNULL, **popen):
        self.append(subprocess.Popen([str(a) for a in argv], env={**CLEAN_ENV, **(env or {})}, stdin=stdin,
                                     preexec_fn=lambda: (os.setsid(), _prctl(1, signal.SIGKILL)), **popen))  # PR_SET_PDEATHSIG
        return self[-1]

    def kill(self, p):
        with contextlib.suppress(ProcessLookupError):
            os.killpg(p.pid, signal.SIGKILL)
        p.wait()

    def close(self):
        for p in reversed(self):
            self.kill(p)


@pytest.fixture
def procs():
    yield (p := Procs())
    p.close()


def make_tone(path):
    """Ten seconds of a steady 440 Hz tone, 128 kbit/s CBR MP3, at `path`."""
    assert run(*FFMPEG, "-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=10", "-af",
               "volume=3", "-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k", *MP3, path, timeout=60).returncode == 0
    return path


tone = pytest.fixture(scope="session", name="tone")(
    lambda tmp_path_factory: make_tone(tmp_path_factory.mktemp("tone") / "tone.mp3"))


@pytest.fixture
def streams(tone):
    """The fault stream server (tests/tools/fault_stream_server.py): .url(path), .requests."""
    yield (server := fault_stream_server.start(tone))
    server.shutdown()
    server.server_close()


class Pulse:
    # PulseAudio with null sinks sinkA (default) and sinkB. Programs reach it through a link, so
    # that stop() and start() can put a new server in the old one's place under them. With
    # `restore`, module-stream-restore keeps stream volumes by role, as desktops load it, in a
    # state folder that outlives restarts.

    def __init__(self, procs, folder, restore=False):
        self.procs, self.folder, self.restore = procs, folder, restore
        self.env = {"PULSE_SERVER": f"unix:{folder / 'native'}"}
        folder.mkdir()
        self.start()

    def start(self):
        home = Path(self.folder / f"run{len(self.procs)}")
        home.mkdir()
        self.daemon = self.procs.spawn(
            "pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "-n",
            "--use-pid-file=no", "--log-level=error",
            f"--load=module-native-protocol-unix auth-anonymous=1 socket={home / 'native'}",
            "--load=module-null-sink sink_name=sinkA", "--load=module-null-sink sink_name=sinkB",
            *["--load=module-stream-restore restore_device=false"] * self.restore,
            env={"PULSE_RUNTIME_PATH": home, "PULSE_STATE_PATH": self.folder if self.restore else home})
        (self.folder / "new").symlink_to(home / "native")
        (self.folder / "new").replace(self.folder / "native")
        assert wait_until(lambda: self.pactl("info") is not None), "PulseAudio did not start"
        self.set_default("sinkA")
        # A null sink suspends when idle and its monitor then records nothing: keep both busy.
        for sink in ("sinkA", "sinkB"):
            self.procs.spawn("pacat", "--playback", "--raw", "--latency-msec=20",
                             f"--device={sink}", "/dev/zero", env=self.env)
        assert wait_until(lambda: (self.pactl("list", "short", "sink-inputs") or "").count("\n") >= 2)

    def stop(self):
        self.procs.kill(self.daemon)

    def pactl(self, *args):
        r = run("pactl", *args, env=self.env)
        return r.stdout if r.returncode == 0 else None

    def set_default(self, sink):
        assert self.pactl("set-default-sink", sink) is not None

    def sink_inputs(self, app="Quilvo"):
        """The streams `app` plays into the server: pactl's JSON of each (index, volume, ...)."""
        return [i for i in json.loads(self.pactl("-f", "json", "list", "sink-inputs") or "[]")
                if i["properties"].get("application.name") == app]

    def levels(self, app="Quilvo"):
        """The stream volume of each stream of `app`, in percent as the mixer shows it."""
        return [round(100 * max(c["value"] for c in i["volume"].values()) / 65536) for i in self.sink_inputs(app)]

    def record(self, sink):
        """A recorder of what `sink` plays: raw 44.1 kHz stereo s16le on its stdout."""
        return self.procs.spawn("parec", "--raw", "--format=s16le", "--rate=44100", "--channels=2",
                                "--latency-msec=10", f"--device={sink}.monitor", env=self.env,
                                stdout=subprocess.PIPE)


class PipeWire(Pulse):
    # PipeWire with WirePlumber and its PulseAudio server, as Debian 12's GNOME runs it, with the
    # same null sinks. The sinks are PipeWire's own objects, so they outlive a restart of the
    # servers as a sound card does; stop() and start() restart all three.

    def __init__(self, procs, folder):
        self.procs, self.folder = procs, folder
        run_dir, config = folder / "run", folder / "config/pipewire/pipewire.conf.d"
        config.mkdir(parents=True)
        run_dir.mkdir(mode=0o700)
        (config / "sinks.conf").write_text("context.objects = [\n" + "".join(
            f"  {{ factory = adapter args = {{ factory.name = support.null-audio-sink node.name = {s} "
            f"node.description = {s} media.class = Audio/Sink object.linger = true "
            f"audio.position = [ FL FR ] }} }}\n" for s in ("sinkA", "sinkB")) + "]\n")
        self.bus = Bus(procs, folder / "bus")
        self.own = {"XDG_RUNTIME_DIR": run_dir, "XDG_CONFIG_HOME": folder / "config",
                    "XDG_STATE_HOME": folder / "state", **self.bus.env}
        self.env = {"PULSE_SERVER": f"unix:{run_dir / 'pulse/native'}"}
        self.start()

    def start(self):
        self.daemons = [self.procs.spawn(d, env=self.own, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                        for d in ("pipewire", "wireplumber", "pipewire-pulse")]
        # Its sinks are listed a moment before WirePlumber takes a default.
        assert wait_until(lambda: "sinkB" in (self.pactl("list", "short", "sinks") or "") and
                          self.pactl("set-default-sink", "sinkA") is not None), "PipeWire did not start"

    def stop(self):
        for daemon in reversed(self.daemons):
            self.procs.kill(daemon)

    def record(self, sink):
        # WirePlumber moves even a monitor recorder to the default sink: link one that it leaves alone.
        name = f"rec-{sink}-{len(self.procs)}"
        rec = self.procs.spawn("pw-record", "--target", "0", "-P", f"{{ node.name = {name} node.autoconnect = false }}",
                               "--rate", "44100", "--channels", "2", "--format", "s16", "--latency", "10ms", "-",
                               env=self.own, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        for channel in ("FL", "FR"):
            assert wait_until(lambda: run("pw-link", f"{sink}:monitor_{channel}", f"{name}:input_{channel}",
                                          env=self.own).returncode == 0, 10), f"could not record {sink}"
        return rec


@pytest.fixture
def pulse(procs, tmp_path, request):
    """The test's sound server: PulseAudio, or PipeWire or PulseAudio with stream-restore where a
    test asks for it with @pytest.mark.parametrize("pulse", ["pulseaudio", "pipewire",
    "pulseaudio-restore"], indirect=True)."""
    kind = getattr(request, "param", "pulseaudio")
    if kind == "pipewire":
        return PipeWire(procs, tmp_path / kind)
    return Pulse(procs, tmp_path / kind, restore=kind == "pulseaudio-restore")


class Sink:
    # Records a sink's monitor as 10 ms blocks of (end time, RMS level), to tell audio from
    # silence and to time it.

    BLOCK = 441 * 4

    def __init__(self, procs, pulse, sink):
        self.blocks = []
        self.parec = pulse.record(sink)
        threading.Thread(target=self._read, daemon=True).start()
        assert wait_until(lambda: self.blocks, 10), f"recorded nothing from {sink}"

    def _read(self):
        pending = b""
        while chunk := self.parec.stdout.read1(65536):
            now, pending = time.monotonic(), pending + chunk
            whole = len(pending) // self.BLOCK
            for i in range(whole):
                samples = array.array("h", pending[i * self.BLOCK:(i + 1) * self.BLOCK])
                rms = math.sqrt(sum(s * s for s in samples) / len(samples)) / 32768
                # parec hands over what was played just now: the last sample on arrival.
                self.blocks.append((now - (len(pending) - (i + 1) * self.BLOCK) / 176400, rms))
            pending = pending[whole * self.BLOCK:]

    def level(self, start, end):
        levels = [rms for t, rms in list(self.blocks) if start < t <= end]
        return math.sqrt(sum(x * x for x in levels) / len(levels)) if levels else 0.0

    def sound(self, since, timeout=TIMEOUT):
        """When the sink was first heard after `since`; None if not within `timeout`."""
        return wait_until(lambda: next((t for t, rms in list(self.blocks) if t > since and rms > SOUND),
                                       None), timeout)

    def quiet(self, since, span=0.3, timeout=TIMEOUT):
        """Start of the first silence of `span` seconds after `since`; None if none came."""
        def find():
            start = None
            for t, rms in list(self.blocks):
                start = None if t <= since or rms > SOUND else start or t - 0.01
                if start and t - start >= span:
                    return start
        return wait_until(find, timeout)


# sink("sinkA") records that sink of the test's PulseAudio.
sink = pytest.fixture(lambda procs, pulse: lambda s="sinkA": Sink(procs, pulse, s), name="sink")


def private_home(folder):
    return {f"XDG_{kind}_HOME": folder / kind.lower() for kind in ("CONFIG", "CACHE", "DATA", "STATE")}


class Bus:
    # A private session (or system) bus at a fixed socket, so that it can be killed and started again.

    def __init__(self, procs, path, kind="SESSION"):
        self.procs, self.path, self.address = procs, path, f"unix:path={path}"
        self.env = {f"DBUS_{kind}_BUS_ADDRESS": self.address}
        self.start()

    def start(self):
        self.path.unlink(missing_ok=True)
        # Services it starts keep their files in the test's folder.
        self.daemon = self.procs.spawn("dbus-daemon", "--session", "--nofork", "--nopidfile",
                                       "--print-address", f"--address={self.address}", stdout=subprocess.PIPE,
                                       env=private_home(self.path.parent))
        assert self.daemon.stdout.readline(), "dbus-daemon did not start"

    def kill(self):
        self.procs.kill(self.daemon)

    def call(self, name, path, interface, method, *args):
        with contextlib.closing(dbus.bus.BusConnection(self.address)) as conn:
            return conn.get_object(name, path).get_dbus_method(method, interface)(*args)

    def properties(self, interface, name=MPRIS, path="/org/mpris/MediaPlayer2"):
        return self.call(name, path, "org.freedesktop.DBus.Properties", "GetAll", interface)

    def has_owner(self, name):
        return bool(self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                              "NameHasOwner", name))

    def playerctl(self, *args):
        """`playerctl -p quilvo ARGS`: its output; its exit code in .code."""
        r = run("playerctl", "-p", "quilvo", *args, env=self.env)
        self.code = r.returncode
        return r.stdout.strip()

    def players(self):
        return run("playerctl", "-l", env=self.env).stdout.split()


bus = pytest.fixture(lambda procs, tmp_path: Bus(procs, tmp_path / "bus"), name="bus")


class SystemBus(Bus):
    # A private system bus with python3-dbusmock's NetworkManager (online) and logind.

    NM, LOGIN = "org.freedesktop.NetworkManager", "org.freedesktop.login1"

    def __init__(self, procs, folder):
        super().__init__(procs, folder / "system-bus", "SYSTEM")
        for template in ("networkmanager", "logind"):
            procs.spawn(sys.executable, "-m", "dbusmock", "--system", "--template", template,
                        env=self.env, stdout=subprocess.DEVNULL)
        assert wait_until(lambda: self.has_owner(self.NM) and self.has_owner(self.LOGIN)), "no dbusmock services"

    def add_device(self):
        """A wired device that NetworkManager manages, not connected."""
        self.call(self.NM, "/org/freedesktop/NetworkManager", "org.freedesktop.DBus.Mock",
                  "AddEthernetDevice", "eth0", "eth0", dbus.Int32(30))

    def online(self, up):
        # NetworkManager's global state: connected globally (70) or disconnected (20).
        self.call(self.NM, "/org/freedesktop/NetworkManager", "org.freedesktop.DBus.Mock",
                  "SetGlobalConnectionState", dbus.UInt32(70 if up else 20))

    def prepare_for_sleep(self, start):
        self.call(self.LOGIN, "/org/freedesktop/login1", "org.freedesktop.DBus.Mock", "EmitSignal",
                  "org.freedesktop.login1.Manager", "PrepareForSleep", "b", [dbus.Boolean(start)])

    def inhibitors(self):
        return [tuple(map(str, i[:4])) for i in self.call(
            self.LOGIN, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "ListInhibitors")]


system_bus = pytest.fixture(lambda procs, tmp_path: SystemBus(procs, tmp_path), name="system_bus")


def quilvo_env(folder):
    # A quilvo program cut off from the desktop: its own state folder, uploads to a refused
    # port, and no session bus or sound server unless the test adds its own.
    return {"XDG_STATE_HOME": folder / "state", "DO_NOT_TRACK": "0",
            "QUILVO_STATS_ENDPOINT": f"http://127.0.0.1:{REFUSED_PORT}/api/event",
            "DBUS_SESSION_BUS_ADDRESS": f"unix:path={folder / 'no-bus'}",
            "DBUS_SYSTEM_BUS_ADDRESS": f"unix:path={folder / 'no-system-bus'}",
            "PULSE_SERVER": f"unix:{folder / 'no-sound-server'}"}


def write_catalogue(folder, stations):
    # `stations`: (id, url, mood), all on loopback.
    assert all(urllib.parse.urlsplit(url).hostname in ("127.0.0.1", "::1", "localhost") for _, url, _ in stations)
    (path := folder / "stations.json").write_text(json.dumps({"stations": [
        {"station_id": id, "station_name": id, "stream_url": url, "mood_ids": [mood],
         "primary_mood": mood, "source": "test", "active": True} for id, url, mood in stations]}))
    # A catalogue the program rejected would send it to its built-in internet stations.
    check = run(BIN / "quilvo-cli", "--check-catalogue", path)
    assert check.returncode == 0, check.stdout + check.stderr
    return path


class Cli:
    # `quilvo-cli --json`, driven through its input and read through its JSON lines. States and
    # statistics events are dicts with the arrival time in "t". wait() and stat() read them like
    # a log: each returns the first match after the previous one it returned, or fails the test.

    def __init__(self, procs, folder, stations, env, wrap=()):
        folder.mkdir()
        self.err = folder / "cli.stderr"
        self.p = procs.spawn(*wrap, BIN / "quilvo-cli", "--json", "--catalogue", write_catalogue(folder, stations),
                             env={**quilvo_env(folder), **env}, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=self.err.open("w"))
        self.lines, self.states, self.stats, self.pos = [], [], [], {"states": 0, "stats": 0}
        self.changed, self.ended = threading.Condition(), False
        threading.Thread(target=self._read, daemon=True).start()
        self.wait()

    def _read(self):
        for raw in self.p.stdout:
            line = {**json.loads(raw), "t": time.monotonic()}
            with self.changed:
                self.lines.append(raw.decode())
                if line["type"] == "state":
                    self.states.append(line)
                elif line["type"] == "stat":
                    self.stats.append({**line["event"], "t": line["t"]})
                self.changed.notify_all()
        with self.changed:
            self.ended = True
            self.changed.notify_all()

    def transcript(self):
        return "".join(self.lines) + self.err.read_text()[-3000:]

    def _next(self, kind, match, timeout, what=None):
        items = getattr(self, kind)

        def scan():  # the match, or True once the program has ended
            while self.pos[kind] < len(items):
                self.pos[kind] += 1
                if match(items[self.pos[kind] - 1]):
                    return items[self.pos[kind] - 1]
            return self.ended

        with self.changed:
            found = self.changed.wait_for(scan, timeout)
        found = found if isinstance(found, dict) else None
        assert found or not what, f"no {what} within {timeout} s:\n{self.transcript()}"
        return found

    def wait(self, match=None, timeout=TIMEOUT, **fields):
        """The next state for which `match` holds and whose fields equal `fields`."""
        return self._next("states", lambda s: (match is None or match(s)) and
                          all(s[k] == v for k, v in fields.items()), timeout, f"state {fields}")

    def none(self, match, timeout):
        """Fails if a state for which `match` holds comes within `timeout` seconds."""
        found = self._next("states", match, timeout)
        assert not found, f"unexpected state {found}:\n{self.transcript()}"

    def stat(self, type, timeout=TIMEOUT, **fields):
        return self._next("stats", lambda e: e["type"] == type and
                          all(e.get(k) == v for k, v in fields.items()), timeout, f"{type} {fields}")

    def send(self, command):
        self.p.stdin.write(command.encode() + b"\n")
        self.p.stdin.flush()

    def do(self, command, **fields):
        self.send(command)
        return self.wait(**fields)

    def settle(self):
        # Waits until everything sent before (commands, answered D-Bus calls) has been handled: a
        # fresh state line reflects all work queued before it. Uses the sleep timer.
        self.do("sleep 1440", match=lambda s: s["sleep"] is not None)
        self.do("sleep 0", sleep=None)

    def count(self, type, station):
        return sum(e["type"] == type and e.get("station_id") == station for e in self.stats)

    def quit(self, timeout=TIMEOUT):
        self.send("quit")
        return self.p.wait(timeout)


@pytest.fixture
def quilvo_cli(procs, tmp_path, pulse):
    # quilvo_cli(stations, wrap=(), **env) starts quilvo-cli on a catalogue of `stations`,
    # playing into the test's PulseAudio, as the last arguments of `wrap` if given. A program still running when the test ends must quit with exit
    # code 0 (and so without a sanitizer report).
    started = []

    def start(stations, wrap=(), **env):
        env = {**pulse.env, **{k: str(v) for k, v in env.items()}}
        started.append(Cli(procs, tmp_path / f"cli{len(started)}", stations, env, wrap))
        return started[-1]

    yield start
    for cli in started:
        if cli.p.poll() is None:
            assert cli.quit() == 0, cli.transcript()


# Titles in the encodings stations send (text, encoding); under a Chinese locale the short GBK one
# is read by the locale, the Big5 one by the detector.
ENCODED = [("周杰伦 - 稻香", "gbk"), ("鄧麗君 - 月亮代表我的心", "big5"), ("Café Tacvba - Déjà vu", "latin-1"),
           ("Кино - Группа крови", "cp1251"), ("Sigur Rós - Hoppípolla", "utf-8")]
encoded_titles = lambda every: "/stream?" + "&".join(f"title={urllib.parse.quote(t.encode(e))}" for t, e in ENCODED) \
    + f"&every={every}"
TITLES = "/stream?title=Artist%20A%20-%20Song%20One&title=Artist%20B%20-%20Song%20Two&every=3"
SONG_ONE, SONG_TWO = "Artist A - Song One", "Artist B - Song Two"


@pytest.fixture
def media(quilvo_cli, streams, bus):
    # media(listed=True) starts quilvo-cli on the test's bus, by default waiting until playerctl
    # lists it. Its moods: calm, two stations with ICY titles SONG_ONE, then SONG_TWO three
    # seconds later; bright, one without titles; energy, one that never answers (it stays
    # connecting until the connect timeout); sleep, two refused ports (the player gives up).
    def start(listed=True):
        cli = quilvo_cli([("calm-1", streams.url(TITLES + "&station=1"), "calm"),
                          ("calm-2", streams.url(TITLES + "&station=2"), "calm"),
                          ("bright-1", streams.url("/stream"), "bright"),
                          ("energy-1", streams.url("/never"), "energy"),
                          ("sleep-1", refused_url(), "sleep"), ("sleep-2", refused_url(), "sleep")],
                         **bus.env)
        assert not listed or wait_until(lambda: "quilvo" in bus.players()), "not on the bus"
        return cli
    return start


def lines(process):
    # The lines a child prints, as they come (extend() appends each as it is read).
    printed = []
    threading.Thread(target=lambda: printed.extend(line.decode().rstrip("\n") for line in process.stdout),
                     daemon=True).start()
    return printed


class Icecast:
    # Icecast with one mount, /stream, fed the tone in a loop by ffmpeg. `burst`: True for its
    # default burst on connect (64 KiB), False for none, or a size in bytes.

    def __init__(self, procs, folder, tone, burst):
        self.port, self.password = free_port(), secrets.token_hex(8)
        self.url = f"http://127.0.0.1:{self.port}/stream"
        (log := folder / "log").mkdir()
        # Icecast started as root drops to nobody, who must reach its logs.
        folder.chmod(0o755)
        folder.parent.chmod(0o755)
        os.chown(log, *pwd.getpwnam("nobody")[2:4])
        (folder / "icecast.xml").write_text(f"""<icecast><hostname>127.0.0.1</hostname>
  <limits><sources>4</sources>{'' if burst is True else f'<burst-size>{int(burst)}</burst-size>'}</limits>
  <authentication><source-password>{self.password}</source-password><admin-user>admin</admin-user>
    <admin-password>{self.password}</admin-password></authentication>
  <listen-socket><port>{self.port}</port><bind-address>127.0.0.1</bind-address></listen-socket>
  <paths><basedir>{folder}</basedir><logdir>{log}</logdir><webroot>/usr/share/icecast2/web</webroot>
    <adminroot>/usr/share/icecast2/admin</adminroot></paths>
  <security><changeowner><user>nobody</user><group>nogroup</group></changeowner></security></icecast>""")
        # Changing its user cancels the parent-death signal; a PID namespace still ends it with us.
        server = procs.spawn("unshare", "--pid", "--fork", "--kill-child", "--", "icecast2", "-c",
                             folder / "icecast.xml", stderr=subprocess.DEVNULL)
        assert wait_until(lambda: "<icestats>" in self.admin("/admin/stats") or server.poll()) and \
            server.poll() is None, "no Icecast"
        procs.spawn(*FFMPEG, "-re", "-stream_loop", "-1", "-i", tone, "-c:a", "copy", "-content_type", "audio/mpeg",
                    "-f", "mp3", *MP3, f"icecast://source:{self.password}@127.0.0.1:{self.port}/stream")
        assert wait_until(lambda: 'mount="/stream"' in self.admin("/admin/stats")), "no mount"

    def admin(self, path):  # its answer, or "" while it does not listen yet
        return run("curl", "--silent", "--noproxy", "*", "--max-time", "5",
                   "--user", f"admin:{self.password}", f"http://127.0.0.1:{self.port}{path}").stdout

    def set_title(self, song):
        path = f"/admin/metadata?mount=/stream&mode=updinfo&song={urllib.parse.quote(song)}"
        assert "<return>1</return>" in self.admin(path)


@pytest.fixture
def icecast(procs, tone):
    # icecast(burst=True) starts an Icecast server: .url, .set_title(song).
    # Outside pytest's own folders, which nobody may enter.
    with tempfile.TemporaryDirectory(prefix="quilvo-icecast") as folder:
        yield lambda burst=True: Icecast(procs, Path(tempfile.mkdtemp(dir=folder)), tone, burst)
        procs.close()


class Window(collections.namedtuple("Window", "id name x y width height")):
    cx = property(lambda w: w.x + w.width // 2)
    cy = property(lambda w: w.y + w.height // 2)
    bottom = property(lambda w: w.y + w.height)


class Screen:
    # An X display of the test's own, 1280x800, seen and clicked with xdotool as a person would.
    # Windows are found by WM_CLASS.

    WIDTH = 1280

    def __init__(self, procs):
        self.procs = procs
        # -noreset keeps the server's state when its last client leaves between two steps.
        xvfb = procs.spawn("Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                           "-noreset", "+extension", "GLX", stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        number = xvfb.stdout.readline().decode().strip()
        assert number.isdigit(), "Xvfb did not start"
        self.env = {"DISPLAY": f":{number}"}

    def xdotool(self, *args):
        return run("xdotool", *args, env=self.env).stdout

    def windows(self, wm_class="quilvo", visible=True):
        found = []
        for id in self.xdotool("search", *["--onlyvisible"] * visible, "--class", wm_class).split():
            name, *lines = self.xdotool("getwindowname", id, "getwindowgeometry", "--shell", id).split("\n")
            geometry = dict(line.split("=", 1) for line in lines if "=" in line)
            if {"X", "Y", "WIDTH", "HEIGHT"} <= geometry.keys():  # or it went away meanwhile
                found.append(Window(id, name, *(int(geometry[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))))
        return found

    def wait(self, match, wm_class="quilvo", what="window"):
        found = wait_until(lambda: next((w for w in self.windows(wm_class) if match(w)), None), 10)
        assert found, f"no {what} among {self.windows(wm_class)}"
        return found

    def gone(self, match):
        return wait_until(lambda: not any(match(w) for w in self.windows()), 10)

    def click(self, x, y, button=1, count=1):
        """Moves the pointer there and clicks `count` times, 0.1 s apart (two: a double click)."""
        self.xdotool("mousemove", x, y, "click", "--repeat", count, "--delay", 100, button)

    def start_tray(self):
        """An XEmbed tray: trayer along the top edge."""
        self.procs.spawn("trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                         "--height", "24", "--SetDockType", "true", "--transparent", "false",
                         "--expand", "true", env=self.env)


screen = pytest.fixture(lambda procs: Screen(procs), name="screen")


def http_endpoint(handler):
    """A loopback HTTP server with `handler` on a thread of its own: .url (its root), .bodies."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.url, server.bodies = f"http://127.0.0.1:{server.server_address[1]}", []
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class Uploads(http.server.BaseHTTPRequestHandler):
    log_message = lambda *args: None

    def do_POST(self):
        self.server.bodies.append(self.rfile.read(int(self.headers["Content-Length"])).decode())
        self.send_response(200)
        self.end_headers()


@pytest.fixture
def tray_app(procs, tmp_path, screen, bus):
    # tray_app(stations, **env) starts the quilvo tray application on the test's display and bus,
    # by default with one refused station, and statistics uploads to an endpoint of the test:
    # .uploads (bodies), .stderr() (what it printed there). One
    # still running when the test ends must quit on SIGTERM with exit code 0.
    endpoint, apps = http_endpoint(Uploads), []

    def start(stations=(("tone", refused_url(), "calm"),), **env):
        catalogue = write_catalogue(tmp_path, stations)
        (tmp_path / "runtime").mkdir(mode=0o700, exist_ok=True)
        app = procs.spawn(BIN / "quilvo", "--catalogue", catalogue, env={
            **quilvo_env(tmp_path), **screen.env, **bus.env, "QT_QPA_PLATFORM": "xcb",
            "LANG": "zh_CN.UTF-8", "XDG_CONFIG_HOME": tmp_path / "config",
            "XDG_RUNTIME_DIR": tmp_path / "runtime",
            "QUILVO_STATS_ENDPOINT": endpoint.url + "/api/event", **env},
            stderr=(err := tmp_path / f"quilvo{len(apps)}.stderr").open("w"))
        app.uploads, app.stderr = endpoint.bodies, err.read_text
        # It claims its player name on the bus once its tray icon is set up.
        app.running = lambda: wait_until(lambda: app.poll() is None and bus.has_owner(MPRIS))
        apps.append(app)
        return app

    yield start
    for app in apps:
        if app.poll() is None:
            app.terminate()
            assert app.wait(TIMEOUT) == 0
    endpoint.shutdown()
    endpoint.server_close()


class StatusNotifierHost:
    # A desktop tray that speaks StatusNotifierItem: Debian's status-notifier-watcher with a host
    # registered, and the calls a panel makes on an item when the user clicks it.

    WATCHER = "org.kde.StatusNotifierWatcher"

    def __init__(self, procs, bus, watcher=True):
        # watcher=False: the desktop shell under test is the watcher.
        self.procs, self.bus = procs, bus
        if watcher:
            self.start()

    def start(self):
        self.process = self.procs.spawn("status-notifier-watcher", env=self.bus.env)
        # It owns its name a moment before it serves its object. The host's name need not be
        # owned: the watcher only counts hosts.
        assert wait_until(lambda: self.watcher(self.WATCHER, "RegisterStatusNotifierHost",
                                               "org.kde.StatusNotifierHost-quilvo-test") is not False, 10), \
            "no StatusNotifierWatcher"

    def restart(self):
        self.procs.kill(self.process)
        assert wait_until(lambda: not self.bus.has_owner(self.WATCHER)), "the watcher stayed"
        self.start()

    def watcher(self, interface, method, *args):
        with contextlib.suppress(dbus.exceptions.DBusException):
            return self.bus.call(self.WATCHER, "/StatusNotifierWatcher", interface, method, *args)
        return False

    def items(self):
        return self.watcher("org.freedesktop.DBus.Properties", "Get", self.WATCHER, "RegisteredStatusNotifierItems")

    def item(self):
        """The first item registered: (bus name, object path)."""
        assert (entry := wait_until(self.items, 10)), "no StatusNotifierItem registered"
        # "name", "name/path" or, from GNOME's watcher, "name@/path".
        name, path = re.match(r"([^/@]+)@?(/.*)?$", str(entry[0])).groups()
        return name, path or "/StatusNotifierItem"

    def click(self, item, method, x, y):
        """Activate (left click) or ContextMenu (right click) at (x, y) on the screen."""
        self.bus.call(*item, "org.kde.StatusNotifierItem", method, dbus.Int32(x), dbus.Int32(y))


sni_host = pytest.fixture(lambda procs, bus: StatusNotifierHost(procs, bus), name="sni_host")


class ScreenReader:
    # Debian's Orca on the test's display and buses, with a home of its own and its own
    # speech-dispatcher; .said() is what it has spoken so far. No window manager: Qt then gives
    # its windows the focus itself.
    # Speaking Chinese needs no generated locale: LANGUAGE picks Orca's translation.

    def __init__(self, procs, screen, bus, pulse, folder):
        home = {"HOME": folder, **{f"XDG_{d}_HOME": folder / d.lower() for d in ("CONFIG", "DATA", "CACHE")},
                "XDG_RUNTIME_DIR": folder / "runtime", "LANG": "C.UTF-8", "LANGUAGE": "zh_CN"}
        (folder / "runtime").mkdir(mode=0o700, parents=True)
        env = {**screen.env, **bus.env, **pulse.env, **home,
               "SPEECHD_ADDRESS": f"unix_socket:{folder / 'runtime/speechd.sock'}"}
        procs.spawn("/usr/libexec/at-spi-bus-launcher", "--launch-immediately", env=bus.env)
        assert wait_until(lambda: bus.has_owner("org.a11y.Bus")), "no accessibility bus"
        procs.spawn("speech-dispatcher", "--run-single", "--timeout", 0, "--communication-method", "unix_socket",
                    "--socket-path", folder / "runtime/speechd.sock", "--log-dir", folder, env=env)
        # Its log is a file it writes through a buffer, unless the file is a terminal: give it one.
        # It refuses to start beside another Orca of this user; never replace that one. It says
        # that it runs once it is ready.
        master, self.terminal = os.openpty()
        self.log = []
        threading.Thread(target=self._read, args=(master, folder / "orca.log"), daemon=True).start()
        self.orca = procs.spawn("orca", "--debug-file", os.ttyname(self.terminal), env=env)
        assert wait_until(lambda: self.said() or self.orca.poll() is not None, 30) and self.orca.poll() is None, \
            "Orca did not start (is another Orca running for this user?)"

    def _read(self, master, copy):  # and keeps a copy to read after a failure
        with open(master, "rb", buffering=0) as log, open(copy, "w") as kept:
            for line in log:
                self.log.append(line.decode(errors="replace").rstrip("\r\n"))
                print(self.log[-1], file=kept, flush=True)

    def said(self):
        return [m[1] for line in list(self.log) if (m := re.search(r"SPEECH OUTPUT: '(.*?)'(?:\{.*\})?$", line))]


screen_reader = pytest.fixture(lambda procs, screen, bus, pulse, tmp_path:
                               ScreenReader(procs, screen, bus, pulse, tmp_path / "orca"), name="screen_reader")


class DesktopShell:
    # A real desktop shell on the test's display and buses, software-rendered: GNOME Shell with
    # the AppIndicator extension (on a system bus with logind, which it needs), or Xfce's panel
    # with xfwm4. .env for programs in that session, .log() for what the shell printed.

    def __init__(self, procs, screen, bus, folder, kind):
        folder.mkdir()
        self.log_file = folder / f"{kind}.log"
        self.env = {**screen.env, **bus.env, **private_home(folder), "LIBGL_ALWAYS_SOFTWARE": "1",
                    "XDG_CURRENT_DESKTOP": {"gnome": "GNOME", "xfce": "XFCE"}[kind], "NO_AT_BRIDGE": "1",
                    # Settings in a file under XDG_CONFIG_HOME: dconf's service, started by the
                    # bus, would write the runner's own.
                    "GSETTINGS_BACKEND": "keyfile"}
        out = dict(stdout=self.log_file.open("w"), stderr=subprocess.STDOUT)
        if kind == "gnome":
            self.env.update(SystemBus(procs, folder).env)
            for key, value in (("enabled-extensions", "['ubuntu-appindicators@ubuntu.com']"),
                               ("welcome-dialog-last-shown-version", "'999'")):
                assert run("gsettings", "set", "org.gnome.shell", key, value, env=self.env).returncode == 0
            procs.spawn("gnome-shell", "--x11", "--replace", "--sm-disable", env=self.env, **out)
        else:
            procs.spawn("xfwm4", "--sm-client-disable", env=self.env, **out)
            procs.spawn("xfce4-panel", "--sm-client-disable", env=self.env, **out)
        assert wait_until(lambda: bus.has_owner(StatusNotifierHost.WATCHER), 60 * SLOWDOWN), \
            f"{kind} started no StatusNotifierWatcher:\n{self.log()}"
        if kind == "gnome":
            time.sleep(2)  # GNOME starts in the overview: leave it
            screen.xdotool("key", "Escape")

    def log(self):
        return self.log_file.read_text(errors="replace")


@pytest.fixture
def desktop_shell(procs, screen, bus, tmp_path):
    # desktop_shell("gnome" or "xfce") starts that shell.
    return lambda kind: DesktopShell(procs, screen, bus, tmp_path / kind, kind)
