#!/usr/bin/python3
"""Two hosts in one room, each on a private sound server of its own, hear each other.

  pulse_room_scene.py --service kyz_testservice --client kyz_testclient [--work DIR]

Starts the loopback service and two PulseAudio servers (each in a temporary runtime folder, with a
null sink "kyz_speaker" as its speaker and the monitor of a null sink "kyz_mic_feed" as its
microphone), then two kyz_testclient processes with KYZ_AUDIO_BACKEND=pulse, each pointed at its own
server. In turn each host's sentence (espeak-ng) is played into its microphone with pacat while the
other's speaker is recorded from its monitor with parec; the energy envelope of the sentence must be
found in the recording as the room scene finds it (correlation >= 0.8). Then the first host's server
is killed and started again: the host's streams must come back by themselves and the two hear each
other again. Exits 1 on any failure.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "demo"))
import room_scene  # noqa: E402  (the room scene's host driver and correlation measure)

RATE = room_scene.RATE
WAIT = 30.0  # seconds; only turns a hang into a failure
THRESHOLD = 0.8
LEAD = 0.5  # seconds the recording runs before the sentence starts
RECOVERY_BOUND = 20.0  # seconds for a restarted server to have the host's streams again


class SoundServer:
    """A private PulseAudio server; root-safe flags, no D-Bus, no machine configuration."""

    def __init__(self, work, name):
        self.dir = tempfile.mkdtemp(prefix="kyz_pulse_%s_" % name, dir=work)
        os.makedirs(os.path.join(self.dir, "runtime"))
        # The socket lives in a short folder of its own: a socket's path holds at most 107 bytes,
        # and the server cuts a longer one short, so that after a restart it could not remove the
        # killed server's socket (the build folder of a deep checkout is longer than that).
        self.socket_dir = tempfile.mkdtemp(prefix="kyz_pa_")
        self.address = "unix:%s/native" % self.socket_dir
        script = os.path.join(self.dir, "server.pa")
        with open(script, "w") as f:
            f.write("load-module module-native-protocol-unix socket=%s/native auth-anonymous=1\n" % self.socket_dir)
            f.write("load-module module-null-sink sink_name=kyz_speaker rate=48000 channels=2 "
                    "sink_properties=device.description=KyzSpeaker\n")
            f.write("load-module module-null-sink sink_name=kyz_mic_feed rate=48000 channels=1 "
                    "sink_properties=device.description=KyzMicFeed\n")
            f.write("set-default-sink kyz_speaker\nset-default-source kyz_mic_feed.monitor\n")
        self.script = script
        self.spawn()

    def spawn(self):
        runtime = os.path.join(self.dir, "runtime")
        env = {"XDG_RUNTIME_DIR": runtime, "PULSE_RUNTIME_PATH": runtime + "/pulse", "HOME": self.dir,
               "PATH": "/usr/bin:/bin"}
        self.proc = subprocess.Popen(
            ["pulseaudio", "-n", "-F", self.script, "--system=false", "--daemonize=no", "--exit-idle-time=-1",
             "--disallow-exit", "--use-pid-file=false", "--realtime=false",
             "--high-priority=false", "--log-target=file:%s/server.log" % self.dir],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while subprocess.run(["pactl", "info"], env=self.env(), stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL).returncode != 0:
            if time.monotonic() > deadline or self.proc.poll() is not None:
                raise RuntimeError("pulseaudio did not start (%s/server.log)" % self.dir)
            time.sleep(0.05)

    def env(self, **extra):
        e = dict(os.environ, PULSE_SERVER=self.address, HOME=self.dir)
        e.update(extra)
        return e

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def remove_socket(self):
        shutil.rmtree(self.socket_dir, ignore_errors=True)

    def restart(self):
        """Killed as a crash would end it, and started again at the same address."""
        self.stop()
        self.spawn()

    def client_streams(self):
        """How many playback and record streams the library has on this server (no pacat or parec runs)."""
        counts = []
        for what in ("sink-inputs", "source-outputs"):
            out = subprocess.run(["pactl", "list", "short", what], env=self.env(), capture_output=True, text=True)
            counts.append(out.stdout.count("protocol-native.c"))
        return tuple(counts)


def recording_envelope(path):
    with open(path, "rb") as f:
        samples = np.frombuffer(f.read(), dtype=np.int16).astype(np.float64)
    return room_scene.envelope(samples)


def hears(listener_server, talker_server, sentence, work, tag):
    """Plays the sentence into the talker's microphone while recording the listener's speaker."""
    raw = os.path.join(work, "heard_%s.raw" % tag)
    with open(raw, "wb") as out:
        rec = subprocess.Popen(["parec", "--device=kyz_speaker.monitor", "--format=s16le", "--rate=48000",
                                "--channels=1", "--raw"], env=listener_server.env(), stdout=out,
                               stderr=subprocess.DEVNULL)
        try:
            time.sleep(LEAD)
            subprocess.run(["pacat", "--device=kyz_mic_feed", "--file-format=wav", sentence],
                           env=talker_server.env(), check=True, timeout=WAIT)
            time.sleep(1.5)  # what is still on the way through the room
        finally:
            rec.terminate()
            rec.wait(timeout=WAIT)
    spoken = room_scene.envelope(room_scene.read_mono(sentence))
    played = recording_envelope(raw)
    lag, corr = room_scene.align(spoken, played, 0, max(0, len(played) - len(spoken)))
    return lag * 20 - int(LEAD * 1000), corr


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--service", required=True)
    p.add_argument("--client", required=True)
    p.add_argument("--work")
    args = p.parse_args()
    client = os.path.abspath(args.client)
    work = os.path.abspath(args.work or tempfile.mkdtemp(prefix="kyz-pulse-scene-"))
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failures = []
    servers = {}
    hosts = {}
    service = subprocess.Popen([args.service], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        ready = json.loads(service.stdout.readline())
        for tiny, (voice, text) in room_scene.SENTENCES.items():
            room_scene.make_capture(os.path.join(work, "capture_%d.wav" % tiny), voice, text)
            servers[tiny] = SoundServer(work, str(tiny))
        for tiny in room_scene.SENTENCES:
            hosts[tiny] = room_scene.Host(client, tiny, ready["udp_relation"], ready, "pulse", work,
                                          env=servers[tiny].env(KYZ_AUDIO_BACKEND="pulse"))
        a, b = (hosts[t] for t in room_scene.SENTENCES)
        for h in hosts.values():
            h.wait(h.result_event(room_scene.ENTER), "enter completion (1, result 0)")
            started = h.wait(lambda l: "audio_started" in l, "audio start")
            if started["mic"] != 0 or started["speaker"] != 0:
                raise RuntimeError("host %d: microphone %d, speaker %d" % (h.tiny, started["mic"], started["speaker"]))
        for h, o in ((a, b), (b, a)):
            h.wait(h.member_event(1, o.tiny), "event 1 of %d" % o.tiny)
            h.wait(h.event(room_scene.USER_COUNT), "user count (7)")
            h.send("unmute")
        for h, o in ((a, b), (b, a)):
            delay, corr = hears(servers[o.tiny], servers[h.tiny], h.capture, work, "%d_hears_%d" % (o.tiny, h.tiny))
            print("host %d hears %d through their sound servers: delay about %d ms, correlation %.3f"
                  % (o.tiny, h.tiny, delay, corr))
            if corr < THRESHOLD:
                failures.append("host %d hears %d with correlation %.3f" % (o.tiny, h.tiny, corr))
        # Host a's sound server dies mid-call and comes back: its streams come back by themselves, and
        # the two hear each other again. The bound only turns a hang into a failure; the time is printed.
        servers[a.tiny].restart()
        back = time.monotonic()
        deadline = back + RECOVERY_BOUND
        while servers[a.tiny].client_streams() != (1, 1) and time.monotonic() < deadline:
            time.sleep(0.02)
        streams = servers[a.tiny].client_streams()
        print("host %d's sound server restarted: its streams %s back after %.3f s"
              % (a.tiny, "are" if streams == (1, 1) else "are NOT", time.monotonic() - back))
        if streams != (1, 1):
            failures.append("host %d has %d playback and %d record streams after its server came back"
                            % (a.tiny, streams[0], streams[1]))
        for h, o in ((a, b), (b, a)):
            delay, corr = hears(servers[o.tiny], servers[h.tiny], h.capture, work,
                                "%d_hears_%d_after" % (o.tiny, h.tiny))
            print("after the restart host %d hears %d: delay about %d ms, correlation %.3f"
                  % (o.tiny, h.tiny, delay, corr))
            if corr < THRESHOLD:
                failures.append("after the restart host %d hears %d with correlation %.3f" % (o.tiny, h.tiny, corr))
        for h in hosts.values():
            h.send("exit")
        for h in hosts.values():
            h.wait(h.result_event(room_scene.EXIT), "exit completion (2, result 0)")
            h.wait(lambda l: "closed" in l, "close")
            if h.proc.wait(timeout=WAIT) != 0:
                failures.append("host %d ended with %d" % (h.tiny, h.proc.returncode))
    except (RuntimeError, subprocess.SubprocessError, OSError) as e:
        failures.append(str(e))
    finally:
        for h in hosts.values():
            if h.proc.poll() is None:
                h.proc.kill()
                h.proc.wait()
        for s in servers.values():
            s.stop()
            s.remove_socket()
        service.stdin.close()
        service.wait(timeout=WAIT)
    for h in hosts.values():
        with open(os.path.join(work, "host_%d.jsonl" % h.tiny), "w") as out:
            for line in h.lines:
                out.write(json.dumps(line) + "\n")
    for f in failures:
        print("FAILED: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
