#!/usr/bin/python3
"""Two hosts talk through the loopback service, each in a process of its own.

  room_scene.py --service kyz_testservice --client kyz_testclient [--work DIR] [--check]

Starts the loopback service (application and room servers on ephemeral ports) and, once over TCP
and once over UDP with reliable UDP on, two kyz_testclient processes that enter one room through it.
Each speaks its own espeak-ng sentence in turn while the other listens; each sends the other custom
data; then they leave one after the other. Afterwards every render WAV is compared with the captures:
the energy envelope (20 ms frames) of the other's sentence is found in it after the measured delay,
and its own sentence is not. Prints the delays, correlations and the events each host saw; with
--check, exits 1 unless correlation >= 0.8 with the other's capture, < 0.3 with its own, delay under
300 ms, and every expected event came.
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
SENTENCES = {
    161: ("en", "The quick brown fox jumps over the lazy dog near the quiet river bank"),
    178: ("en+f3", "Seven green apples rolled slowly down the hill on a sunny morning"),
}


class Host:
    """One kyz_testclient process: its JSON lines, read on a thread of their own."""

    def __init__(self, exe, tiny, room, service, transport, work):
        self.tiny = tiny
        self.capture = os.path.join(work, "capture_%d.wav" % tiny)
        self.render = os.path.join(work, "render_%d_%s.wav" % (tiny, transport))
        self.lines = []
        self.changed = threading.Condition()
        self.proc = subprocess.Popen(
            [exe, "--tiny", str(tiny), "--room", room, "--app-port", str(service["app_port"]),
             "--ca", service["ca_file"], "--transport", transport, "--in", self.capture, "--out", self.render],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, cwd=work)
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

    def member_event(self, event, other):
        return lambda l: l.get("call") == "OnEndpointsUpdateInfo" and l["event"] == event and str(other) in l["ids"]

    def custom_from(self, other):
        def pred(line):
            if line.get("call") != "OnRoomEvent" or line["type"] != 404:
                return False
            try:
                data = json.loads(line.get("data", ""))
            except ValueError:
                return False
            return data.get("senderid") == str(other) and data.get("content")
        return pred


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


def run_transport(args, service, transport, work, failures):
    hosts = {tiny: Host(args.client, tiny, "scene-room", service, transport, work) for tiny in SENTENCES}
    a, b = hosts[161], hosts[178]
    try:
        for h in hosts.values():
            h.wait(lambda l: l.get("call") == "OnEnterRoomComplete", "enter completion")
            h.wait(lambda l: l.get("call") == "AudioStarted", "audio start")
        for h, o in ((a, b), (b, a)):
            h.wait(h.member_event(1, o.tiny), "event 1 of %d" % o.tiny)
            # The first heartbeat's counts come after the quality push set the codec.
            h.wait(lambda l: l.get("call") == "OnRoomEvent" and l["type"] == 450, "event 450")
        # Each talks in turn, the other listening; a talker mutes after its sentence.
        for h, o in ((a, b), (b, a)):
            length = len(read_mono(h.capture)) / RATE
            h.send("unmute")
            h.send("talk")
            h.wait(lambda l: "talk_start" in l, "talk start")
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
        a.send("exit")
        a.wait(lambda l: l.get("call") == "OnExitRoomComplete", "exit completion")
        b.wait(b.member_event(2, a.tiny), "event 2 of %d" % a.tiny)
        b.send("exit")
        for h in hosts.values():
            h.wait(lambda l: l.get("call") == "OnExitRoomComplete", "exit completion")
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

    for h, o in ((a, b), (b, a)):
        events = sorted({(l["event"], tuple(l["ids"])) for l in h.lines if l.get("call") == "OnEndpointsUpdateInfo"})
        room = sorted({l["type"] for l in h.lines if l.get("call") == "OnRoomEvent"})
        print("[%s] host %d saw member events %s, room events %s" % (transport, h.tiny, events, room))
        render_start = h.first("render_start")
        other_talk = o.first("talk_start")
        own_talk = h.first("talk_start")
        if not (render_start and other_talk and own_talk and os.path.exists(h.render)):
            failures.append("%s: host %d has no render or talk times" % (transport, h.tiny))
            continue
        played = envelope(read_mono(h.render))
        other = envelope(read_mono(o.capture))
        own = envelope(read_mono(h.capture))
        expected = int(round((other_talk["t_ms"] - render_start["t_ms"]) / 20.0))
        lag, corr = align(other, played, expected, 25)
        own_expected = int(round((own_talk["t_ms"] - render_start["t_ms"]) / 20.0))
        own_corr = correlation(own, played, own_expected + lag)
        delay = lag * 20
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
    if args.check and failures:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
