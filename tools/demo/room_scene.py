#!/usr/bin/python3
"""Two hosts talk through the loopback service, each in a process of its own.

  room_scene.py --service kyz_testservice --client kyz_testclient [--work DIR] [--check]

Starts the loopback service (application and room servers on ephemeral ports) and, once over TCP
and once over UDP with reliable UDP on, two kyz_testclient processes (game hosts on the library's
public interface) that enter one room through it; the service's one-transport relation ids choose
the transport.
Each speaks its own espeak-ng sentence in turn while the other listens; each sends the other custom
data (over UDP: plain stream packets on TCP carry none); one invites the other to a chorus, which is
accepted and stopped; each asks the other's microphone state; one switches to the service's other room; then they leave
one after the other. Afterwards every render WAV is compared with the captures:
the energy envelope (20 ms frames) of the other's sentence is found in it after the measured delay
(searched in 1 ms steps), and its own sentence is not. Prints the delays, correlations and the
events each host saw; with --check, exits 1 unless correlation >= 0.8 with the other's capture,
< 0.3 with its own, delay under 300 ms, and every expected event came. The work folder keeps the
captures, the render WAVs, each host's JSON lines and each host's log folder (kyz_logdecode reads
them).
"""

import argparse
import json
import os
import queue
import subprocess
import sys
import tempfile
import threading
import time
import wave

import numpy as np

RATE = 48000
FRAME = RATE // 50
WAIT = 30.0  # seconds; only turns a hang into a failure
# Host event ids.
ENTER, EXIT, ENDPOINTS, USER_COUNT, SWITCH = 1, 2, 4, 7, 13
CUSTOM_DATA, CHORUS, ROOM_MANAGER = 1092, 1094, 6000
REPETITIVE = 1001  # an operation refused while the same one is still in flight
SENTENCES = {
    161: ("en", "The quick brown fox jumps over the lazy dog near the quiet river bank"),
    178: ("en+f3", "Seven green apples rolled slowly down the hill on a sunny morning"),
}


class Host:
    """One kyz_testclient process: its JSON lines, read on a thread of their own."""

    def __init__(self, exe, tiny, room, service, transport, work, env=None):
        self.tiny = tiny
        self.capture = os.path.join(work, "capture_%d.wav" % tiny)
        self.render = os.path.join(work, "render_%d_%s.wav" % (tiny, transport))
        self.lines = []
        self.changed = threading.Condition()
        self.proc = subprocess.Popen(
            [exe, "--tiny", str(tiny), "--room", room, "--app-port", str(service["app_port"]),
             "--ca", service["ca_file"], "--in", self.capture, "--out", self.render,
             "--room-type", str(service["room_type"]), "--allow-remote", "1"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, cwd=work,
            # The hosts' own virtual devices, not the machine's sound server, unless told otherwise.
            env=env if env is not None else dict(os.environ, KYZ_AUDIO_BACKEND="virtual"))
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            raw = raw.strip()
            if not raw.startswith("{"):
                continue
            try:
                line = json.loads(raw)
            except ValueError:
                continue
            with self.changed:
                self.lines.append(line)
                self.changed.notify_all()

    def send(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()

    def wait(self, pred, what):
        deadline = time.monotonic() + WAIT
        with self.changed:
            while True:
                for line in self.lines:
                    if pred(line):
                        return line
                left = deadline - time.monotonic()
                if left <= 0 or self.proc.poll() is not None and not self.reader.is_alive():
                    raise RuntimeError("host %d: no %s" % (self.tiny, what))
                self.changed.wait(min(left, 0.2))

    def first(self, key):
        for line in self.lines:
            if key in line:
                return line
        return None

    def event(self, id_, data=None):
        """A host event `id_` whose JSON data passes `data`."""
        def pred(line):
            if line.get("event") != id_:
                return False
            return data is None or data(line.get("data", {}))
        return pred

    def result_event(self, id_, result=0):
        return self.event(id_, lambda d: d.get("result") == result)

    def member_event(self, event, other):
        return self.event(ENDPOINTS, lambda d: d.get("event_id") == event and str(other) in (d.get("user_list") or []))

    def room_event(self, id_, sub, data=None):
        """An event whose data names the sub-event (chorus "sub_type", room manager "OperateType")."""
        key = "OperateType" if id_ == ROOM_MANAGER else "sub_type"
        return self.event(id_, lambda d: d.get(key) == sub and (data is None or data(d)))

    def result(self, command):
        line = self.wait(lambda l: l.get("command") == command and "result" in l, command)
        self.lines.remove(line)  # the next one of its kind is a new line
        return line["result"]

    def custom_from(self, other):
        return self.event(CUSTOM_DATA, lambda d: d.get("senderid") == str(other) and d.get("content"))


def make_capture(path, voice, text):
    raw = path + ".raw.wav"
    subprocess.run(["espeak-ng", "-v", voice, "-w", raw, text], check=True)
    subprocess.run(["sox", raw, "-r", str(RATE), "-c", "1", "-b", "16", path], check=True)
    os.remove(raw)


def read_mono(path):
    with wave.open(path, "rb") as w:
        channels = w.getnchannels()
        data = np.frombuffer(w.readframes(w.getnframes()), dtype=np.int16).astype(np.float64)
        rate = w.getframerate()
    if rate != RATE:
        raise RuntimeError("%s: rate %d" % (path, rate))
    return data.reshape(-1, channels)[:, 0]


def envelope(samples):
    n = len(samples) // FRAME
    return (samples[:n * FRAME].reshape(n, FRAME) ** 2).mean(axis=1)


def correlation(spoken, played, start):
    """Pearson correlation of the spoken envelope with the played one from frame `start` on."""
    if start < 0:
        return 0.0
    seg = played[start:start + len(spoken)]
    if len(seg) < 10:
        return 0.0
    a = spoken[:len(seg)]
    if a.std() == 0 or seg.std() == 0:
        return 0.0
    return float(np.corrcoef(a, seg)[0, 1])


def align(spoken, played, expected, max_lag):
    """The lag (frames, from `expected`) with the best correlation, and that correlation."""
    best = (0, -1.0)
    for lag in range(-5, max_lag + 1):
        c = correlation(spoken, played, expected + lag)
        if c > best[1]:
            best = (lag, c)
    return best


def power_sums(samples):
    """Running sums of the squared samples (a zero first), so a frame's power at any offset is one
    difference."""
    return np.concatenate(([0.0], np.cumsum(samples.astype(np.float64) ** 2)))


def envelope_at(sums, start, frames):
    """The envelope of up to `frames` 20 ms frames from sample `start` on; empty before the start."""
    if start < 0:
        return np.zeros(0)
    n = min(frames, (len(sums) - 1 - start) // FRAME)
    if n <= 0:
        return np.zeros(0)
    edges = sums[start + np.arange(n + 1) * FRAME]
    return np.diff(edges) / FRAME


def align_fine(spoken, sums, expected, min_ms, max_ms):
    """The lag (samples, from sample `expected`, in 1 ms steps) at which the played envelope matches
    the spoken one best, and that correlation. The frames are 20 ms long but the delay is not a
    whole number of them: a lag searched in whole frames compares frames up to 10 ms apart, which
    takes an exact copy of these sentences down to 0.90 (and a played one, through the codec, below
    0.85)."""
    step = RATE // 1000
    best = (0, -1.0)
    for lag in range(min_ms * step, max_ms * step + 1, step):
        c = correlation(spoken, envelope_at(sums, expected + lag, len(spoken)), 0)
        if c > best[1]:
            best = (lag, c)
    return best


def run_transport(args, service, transport, work, failures):
    room = service["%s_relation" % transport]
    hosts = {tiny: Host(args.client, tiny, room, service, transport, work) for tiny in SENTENCES}
    a, b = hosts[161], hosts[178]
    try:
        for h in hosts.values():
            h.wait(h.result_event(ENTER), "enter completion (1, result 0)")
            started = h.wait(lambda l: "audio_started" in l, "audio start")
            if started["mic"] != 0 or started["speaker"] != 0:
                raise RuntimeError("host %d: microphone %d, speaker %d" % (h.tiny, started["mic"], started["speaker"]))
        for h, o in ((a, b), (b, a)):
            h.wait(h.member_event(1, o.tiny), "event 1 of %d" % o.tiny)
            # The first heartbeat's counts come after the quality push set the codec.
            h.wait(h.event(USER_COUNT), "user count (7)")
        # Each talks in turn, the other listening; a talker mutes after its sentence.
        for h, o in ((a, b), (b, a)):
            length = len(read_mono(h.capture)) / RATE
            h.send("unmute")
            h.send("talk")
            h.wait(lambda l: "talk_start" in l, "talk start")
            o.send("mark")  # where the listener's render WAV stands on the clock
            o.wait(lambda l: l.get("command") == "mark", "mark")
            o.wait(o.member_event(5, h.tiny), "event 5 of %d" % h.tiny)
            time.sleep(length + 0.6)
            h.send("mute")
            o.wait(o.member_event(6, h.tiny), "event 6 of %d" % h.tiny)
        for h, o in ((a, b), (b, a)):
            h.send("unmute")
            h.send("custom hello from %d" % h.tiny)
            # Custom data rides in the reliable-UDP media header's extension: the plain stream packets
            # of a TCP room without reliable UDP have no room for it.
            if transport == "udp":
                o.wait(o.custom_from(h.tiny), "custom data from %d" % h.tiny)
        # A chorus: invited, accepted, stopped by its inviter.
        a.send("chorus-start %d" % b.tiny)
        if a.result("chorus-start") != 0:
            raise RuntimeError("host %d: chorus-start refused" % a.tiny)
        b.wait(b.room_event(CHORUS, 7), "chorus invitation (1094/7)")
        b.send("chorus-accept %d" % a.tiny)
        if b.result("chorus-accept") != 0:
            raise RuntimeError("host %d: chorus-accept refused" % b.tiny)
        a.wait(a.room_event(CHORUS, 3), "chorus acceptance (1094/3)")
        a.send("chorus-stop")
        if a.result("chorus-stop") != 0:
            raise RuntimeError("host %d: chorus-stop refused" % a.tiny)
        b.wait(b.room_event(CHORUS, 10), "chorus stopped by its inviter (1094/10)")
        # Each asks the other's microphone state; the other allows requests and answers.
        for h, o in ((a, b), (b, a)):
            deadline = time.monotonic() + WAIT
            while True:
                h.send("operate 6 %d 1" % o.tiny)
                if h.result("operate") != 0:
                    raise RuntimeError("host %d: operate refused" % h.tiny)
                answer = h.wait(h.room_event(ROOM_MANAGER, 6, lambda d: d.get("isACK") is True
                                             and d.get("ReceiverID") == str(o.tiny)),
                                "microphone state answer from %d" % o.tiny)
                h.lines.remove(answer)
                if answer["data"].get("Result") == 0:
                    break
                # A host sends one peer message at a time: its answer to the other's request may still
                # await the room server's reply, and the request then comes back as a repetition.
                if answer["data"].get("Result") != REPETITIVE or time.monotonic() > deadline:
                    raise RuntimeError("host %d: microphone state answer %s" % (h.tiny, answer["data"]))
                time.sleep(0.1)
            o.wait(o.room_event(ROOM_MANAGER, 6, lambda d: d.get("isACK") is False), "microphone state request")
        # One moves to the service's other room: the switch result (13, result 0), and the other sees it go.
        a.send("switch %s" % service["switch_relation"])
        if a.result("switch") != 0:
            raise RuntimeError("host %d: switch refused" % a.tiny)
        a.wait(a.result_event(SWITCH), "switch result (13, result 0)")
        b.wait(b.member_event(2, a.tiny), "event 2 of %d" % a.tiny)
        a.send("exit")
        a.wait(a.result_event(EXIT), "exit completion (2, result 0)")
        b.send("exit")
        for h in hosts.values():
            h.wait(h.result_event(EXIT), "exit completion (2, result 0)")
            h.wait(lambda l: "closed" in l, "close")
            if h.proc.wait(timeout=WAIT) != 0:
                failures.append("%s: host %d ended with %d" % (transport, h.tiny, h.proc.returncode))
    except RuntimeError as e:
        failures.append("%s: %s" % (transport, e))
    finally:
        for h in hosts.values():
            if h.proc.poll() is None:
                h.proc.kill()
                h.proc.wait()

    for h in hosts.values():
        # What each host wrote, for a look after a failure.
        with open(os.path.join(work, "host_%d_%s.jsonl" % (h.tiny, transport)), "w") as out:
            for line in h.lines:
                out.write(json.dumps(line) + "\n")
    for h, o in ((a, b), (b, a)):
        events = sorted({(l["data"]["event_id"], tuple(l["data"].get("user_list") or ()))
                         for l in h.lines if l.get("event") == ENDPOINTS})
        room = sorted({l["event"] for l in h.lines if "event" in l and l["event"] != ENDPOINTS})
        print("[%s] host %d saw member events %s, room events %s" % (transport, h.tiny, events, room))
        render_start = h.first("render_start")
        other_talk = o.first("talk_start")
        own_talk = h.first("talk_start")
        if not (render_start and other_talk and own_talk and os.path.exists(h.render)):
            failures.append("%s: host %d has no render or talk times" % (transport, h.tiny))
            continue
        played = power_sums(read_mono(h.render))
        other = envelope(read_mono(o.capture))
        own = envelope(read_mono(h.capture))
        # The render WAV's sample of a moment: the speaker's count then, less its count at the start.
        mark = next(l for l in h.lines if l.get("command") == "mark")
        at = mark["rendered"] - render_start["rendered"] + (other_talk["t_ms"] - mark["t_ms"]) * RATE / 1000
        lag, corr = align_fine(other, played, int(round(at)), -100, 500)
        own_expected = own_talk["rendered"] - render_start["rendered"]
        own_corr = correlation(own, envelope_at(played, own_expected + lag, len(own)), 0)
        delay = int(round(lag * 1000 / RATE))
        print("[%s] host %d hears %d: delay %d ms, correlation %.3f with the other's capture, %.3f with its own"
              % (transport, h.tiny, o.tiny, delay, corr, own_corr))
        if corr < 0.8:
            failures.append("%s: host %d correlation %.3f" % (transport, h.tiny, corr))
        if own_corr >= 0.3:
            failures.append("%s: host %d own correlation %.3f" % (transport, h.tiny, own_corr))
        if not 0 <= delay < 300:
            failures.append("%s: host %d delay %d ms" % (transport, h.tiny, delay))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--service", required=True)
    p.add_argument("--client", required=True)
    p.add_argument("--work")
    p.add_argument("--check", action="store_true")
    p.add_argument("--transports", default="tcp,udp")
    args = p.parse_args()
    args.client = os.path.abspath(args.client)  # the hosts run in the work folder
    work = args.work or tempfile.mkdtemp(prefix="kyz-scene-")
    os.makedirs(work, exist_ok=True)
    for tiny, (voice, text) in SENTENCES.items():
        make_capture(os.path.join(work, "capture_%d.wav" % tiny), voice, text)
    service = subprocess.Popen([args.service], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    failures = []
    try:
        ready = json.loads(service.stdout.readline())
        print("loopback service: application server 127.0.0.1:%d, room server TCP %d, UDP %d"
              % (ready["app_port"], ready["room_tcp_port"], ready["room_udp_port"]))
        for transport in args.transports.split(","):
            run_transport(args, ready, transport, work, failures)
    finally:
        service.stdin.close()
        service.wait(timeout=WAIT)
    for f in failures:
        print("FAILED: " + f)
    if failures:
        print("the run's WAVs, host lines and logs are in " + work)
    if args.check and failures:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
