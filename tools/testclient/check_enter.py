#!/usr/bin/python3
"""kyz_testclient against the loopback service: it enters the service's rooms with its default room
type and ends with 0 after "exit"; with a room type the service does not serve (1), the enter fails
and the process ends by itself with the enter's result as its exit status.

  check_enter.py --service kyz_testservice --client kyz_testclient [--work DIR]
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import threading

WAIT = 30.0  # seconds; only turns a hang into a failure


def run_client(args, ready, work, tiny, extra, commands_after_enter):
    """Runs one client; returns (its JSON lines, its exit status or None when it had to be killed)."""
    env = dict(os.environ)
    errors = open(os.path.join(work, "stderr_%d.txt" % tiny), "w")
    proc = subprocess.Popen(
        [args.client, "--tiny", str(tiny), "--room", ready["tcp_relation"], "--app-port", str(ready["app_port"]),
         "--ca", ready["ca_file"], "--in", os.path.join(work, "unused.wav"),
         "--out", os.path.join(work, "render_%d.wav" % tiny)] + extra,
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=errors, text=True, cwd=work, env=env)
    errors.close()  # the child holds its own copy
    lines = []
    entered = threading.Event()

    def read():
        for raw in proc.stdout:
            raw = raw.strip()
            if not raw.startswith("{"):
                continue
            try:
                line = json.loads(raw)
            except ValueError:
                continue
            lines.append(line)
            if line.get("event") == 1:
                entered.set()

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    entered.wait(WAIT)
    try:
        for command in commands_after_enter:
            proc.stdin.write(command + "\n")
            proc.stdin.flush()
        status = proc.wait(timeout=WAIT)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        status = None
    except BrokenPipeError:
        status = proc.wait(timeout=WAIT)
    reader.join(WAIT)
    return lines, status


def enter_result(lines):
    for line in lines:
        if line.get("event") == 1:
            return line.get("data", {}).get("result")
    return None


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--service", required=True)
    p.add_argument("--client", required=True)
    p.add_argument("--work")
    args = p.parse_args()
    args.client = os.path.abspath(args.client)
    work = args.work or tempfile.mkdtemp(prefix="kyz-testclient-")
    os.makedirs(work, exist_ok=True)
    failures = []
    service = subprocess.Popen([args.service], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        ready = json.loads(service.stdout.readline())
        # The default room type is the service's.
        lines, status = run_client(args, ready, work, 161, [], ["exit"])
        result = enter_result(lines)
        print("default room type: enter result %s, exit status %s" % (result, status))
        if result != 0 or status != 0:
            failures.append("with the default room type: enter result %s, exit status %s" % (result, status))
        # A type the service does not serve: no command is sent, the process ends by itself.
        lines, status = run_client(args, ready, work, 178, ["--room-type", "1"], [])
        result = enter_result(lines)
        print("room type 1: enter result %s, exit status %s" % (result, status))
        expected = result if isinstance(result, int) and 0 < result < 256 else 1
        if not isinstance(result, int) or result == 0:
            failures.append("room type 1 entered a type-2 room (result %s)" % result)
        elif status != expected:
            failures.append("after the failed enter (%d) the exit status is %s, not %d" % (result, status, expected))
        if not any(line.get("closed") for line in lines):
            failures.append("after the failed enter the client did not close")
    finally:
        service.stdin.close()
        service.wait(timeout=WAIT)
    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
