#!/usr/bin/python3
"""Runs kyz_first_host as docs/first-host.md tells a new user to: the installed service on its own,
then the host with the development settings its ready line names.

  run_first_host.py --service kyz_testservice --lib LIBDIR --work DIR HOST_BINARY...

For each host binary: makes the sentence's WAV at 48 kHz with festival's text2wave (the virtual
microphone plays it), starts the service, reads its JSON ready line, runs the host in DIR with
KYZ_DEV_MIC_WAV, KYZ_DEV_EXTRA_CA_FILE and KYZ_DEV_SETTINGS_FILE set, LIBDIR on its library path
and the application server's
address as its argument, and stops the service with "quit". The host must exit 0 and print
'the message says: "..."' with text, and the service must exit 0 and remove its settings file.
Exits 1 when one of them fails.
"""

import argparse
import json
import os
import re
import subprocess
import sys

LIMIT = 120  # seconds; only turns a hang into a failure
SENTENCE = "The little girl found a silver coin under the old bridge."
SAID = re.compile(r'^the message says: "(.+)"$', re.M)


def run_one(service, lib, host, work):
    os.makedirs(work, exist_ok=True)
    wav = os.path.join(work, "speech.wav")
    subprocess.run(["text2wave", "-F", "48000", "-o", wav], input=SENTENCE.encode(), check=True)
    svc = subprocess.Popen([service], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    problems = []
    try:
        ready = json.loads(svc.stdout.readline())
        env = dict(os.environ, KYZ_DEV_MIC_WAV=wav, KYZ_DEV_EXTRA_CA_FILE=ready["ca_file"],
                   KYZ_DEV_SETTINGS_FILE=ready["settings_file"], LD_LIBRARY_PATH=lib)
        app = "127.0.0.1:%d" % ready["app_port"]
        try:
            out = subprocess.run([host, app], cwd=work, env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True, timeout=LIMIT)
            text, code = out.stdout, out.returncode
        except subprocess.TimeoutExpired as e:
            text, code = (e.stdout or b"").decode(errors="replace"), "timeout"
        print(text)
        if code != 0:
            problems.append("%s exited %s" % (host, code))
        if not SAID.search(text):
            problems.append("%s printed no text of its message" % host)
        svc.stdin.write("quit\n")
        svc.stdin.flush()
        if svc.wait(timeout=30) != 0:
            problems.append("the service exited %s after quit" % svc.returncode)
        if os.path.exists(ready["settings_file"]):
            problems.append("the service left %s behind" % ready["settings_file"])
    finally:
        if svc.poll() is None:
            svc.kill()
            svc.wait()
    return problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--service", required=True)
    ap.add_argument("--lib", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("hosts", nargs="+")
    args = ap.parse_args()
    problems = []
    for i, host in enumerate(args.hosts):
        problems += run_one(args.service, args.lib, os.path.abspath(host), os.path.join(args.work, "run%d" % i))
    for p in problems:
        print("run_first_host: " + p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
