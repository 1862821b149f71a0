#!/usr/bin/python3
"""Runs hosts built from the installed library against the loopback service.

  run_hosts.py --service kyz_testservice --lib DIR HOST_COMMAND... [-- HOST_COMMAND...]

Starts the loopback service (ports, room type and certificate authority from its ready line), then
each host command, one after the other, with the application server's address, a room, the room
type, an open id of its own and a ticket for them appended, the service's authority as the one
extra trusted root and DIR on the library path.
Each host must exit 0 within the time limit and print, on its polling thread:
  enterRoomComplete 0 ""      exitRoomComplete
  pttRecordComplete 0 ...     pttUploadComplete 0 ...     pttDownloadComplete 0 ...     pttPlayComplete 0 ...
and the bool of onDeviceStateChangedEvent ("true"/"false") and the float of roomQuality, read
alike by every host: their first lines of these two kinds must equal the first host's. Prints each
host's lines; exits 1 when one fails.
"""

import argparse
import ctypes
import json
import os
import re
import subprocess
import sys

LIMIT = 60  # seconds; only turns a hang into a failure
DEVICE = re.compile(r'^onDeviceStateChangedEvent -?\d+ ".*" (true|false)$')
OWN = {"start", "stop", "enterRoomComplete", "exitRoomComplete", "roomDisconnect", "endpointsUpdateInfo",
       "onRoomEvent", "onDeviceStateChangedEvent", "audioEngineReady", "roomQuality", "disableAudioIssue",
       "onEventCallback", "pttSetAppInfo", "pttApplyPTTAuthbuffer", "pttStartRecording", "pttStopRecording",
       "pttRecordComplete", "pttVoiceFile", "pttUploadRecordedFile", "pttUploadComplete",
       "pttDownloadRecordedFile", "pttDownloadComplete", "pttStartPlayFile", "pttPlayComplete"}
QUALITY = re.compile(r"^roomQuality -?\d+ -?\d+\.\d{3} -?\d+$")


# The game's server side makes the tickets (with the library's generator, loaded here and not in the
# hosts); the hosts only pass them on.
APP_ID = 1400
APP_KEY = b"loopback-app-key"


def ticket(lib_dir, room, open_id):
    lib = ctypes.CDLL(os.path.join(lib_dir, "libkyz.so"))
    gen = lib.DIRUDE_AuthBuffer_GenAuthBuffer
    gen.restype = ctypes.c_uint
    gen.argtypes = [ctypes.c_uint, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_uint]
    buf = ctypes.create_string_buffer(512)
    n = gen(APP_ID, room.encode(), open_id.encode(), APP_KEY, buf, len(buf))
    if n == 0:
        raise RuntimeError("no ticket for %s in %s" % (open_id, room))
    return buf.raw[:n].hex()


def check(lines, code):
    problems = []
    if code != 0:
        problems.append("exit code %s" % code)
    for want in ('enterRoomComplete 0 ""', "exitRoomComplete", "rnnNsSetWeightFile 0 -1"):
        if want not in lines:
            problems.append("no line %r" % want)
    for kind in ("pttRecordComplete", "pttUploadComplete", "pttDownloadComplete", "pttPlayComplete"):
        if not any(line.startswith(kind + " 0 ") for line in lines):
            problems.append("no %s with 0" % kind)
    for kind in ("onDeviceStateChangedEvent", "roomQuality"):
        if not any(line.startswith(kind + " ") for line in lines):
            problems.append("no %s" % kind)
    for line in lines:
        if line.endswith("not on the main thread"):
            problems.append(line)
        if line.startswith("onDeviceStateChangedEvent") and not DEVICE.match(line):
            problems.append("unreadable device state: %r" % line)
        if line.startswith("roomQuality") and not QUALITY.match(line):
            problems.append("unreadable room quality: %r" % line)
    return problems


def main():
    argv = sys.argv[1:]
    ap = argparse.ArgumentParser()
    ap.add_argument("--service", required=True)
    ap.add_argument("--lib", required=True)
    ap.add_argument("hosts", nargs=argparse.REMAINDER)
    args = ap.parse_args(argv)
    commands, current = [], []
    for word in args.hosts:
        if word == "--":
            if current:
                commands.append(current)
            current = []
        else:
            current.append(word)
    if current:
        commands.append(current)

    service = subprocess.Popen([args.service], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    failed = 0
    try:
        ready = json.loads(service.stdout.readline())
        env = dict(os.environ)
        env["KYZ_DEV_EXTRA_CA_FILE"] = ready["ca_file"]
        env["LD_LIBRARY_PATH"] = args.lib + (":" + env["LD_LIBRARY_PATH"] if env.get("LD_LIBRARY_PATH") else "")
        app = "127.0.0.1:%d" % ready["app_port"]
        first_typed = None
        for i, command in enumerate(commands):
            name = os.path.basename(command[-1] if command[0] == "mono" else command[0])
            try:
                room, open_id = "package-room", str(2001 + i)
                words = [app, room, str(ready.get("room_type", 1)), open_id, ticket(args.lib, room, open_id)]
                run = subprocess.run(command + words, env=env, capture_output=True, text=True, timeout=LIMIT)
                out, code = run.stdout, run.returncode
            except subprocess.TimeoutExpired as e:
                out, code = (e.stdout or b"").decode() if isinstance(e.stdout, bytes) else (e.stdout or ""), "timeout"
            lines = [l.rstrip() for l in out.splitlines() if l.strip()]
            problems = check(lines, code)
            # Every host reads the bool and the float as the first one did.
            typed = [l for l in lines if l.split(" ")[0] in ("onDeviceStateChangedEvent", "roomQuality")]
            if first_typed is None:
                first_typed = typed
            elif typed[:2] != first_typed[:2]:
                problems.append("device state and quality read as %r, the first host read %r"
                                % (typed[:2], first_typed[:2]))
            print("== %s: %s" % (name, "passed" if not problems else "FAILED"))
            # The host's own lines; the library's log lines too when it failed.
            for line in lines:
                if problems or line.split(" ")[0].rstrip(":") in OWN:
                    print("  " + line)
            for p in problems:
                print("  problem: " + p)
            failed |= bool(problems)
    finally:
        service.stdin.write("quit\n")
        service.stdin.flush()
        service.wait(timeout=LIMIT)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
