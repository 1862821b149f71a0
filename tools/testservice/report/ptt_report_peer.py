#!/usr/bin/python3
"""Reads a voice-message usage report packet as the service does, with Debian's python3-protobuf
over kyzptt_report.proto beside this file.

  ptt_report_peer.py --protoc P PACKET

PACKET is the request body: "(", the big-endian lengths of head and report, the head, the report,
")". Prints every present field on a line of its own as PATH=VALUE, PATH being "head." or
"report." and the field names joined by ".", a repeated element's index in brackets
("report.tasks[1].file_id=abc"), bytes as text; or exits 1 with the reason on stderr when the
packet or a message does not read.
"""

import argparse
import os
import struct
import subprocess
import sys
import tempfile

from google.protobuf import descriptor_pb2, descriptor_pool, message_factory
from google.protobuf.descriptor import FieldDescriptor as FD

HERE = os.path.dirname(os.path.abspath(__file__))


def classes(protoc):
    with tempfile.NamedTemporaryFile(suffix=".pb") as out:
        subprocess.run([protoc, "-I" + HERE, "--descriptor_set_out=" + out.name, "kyzptt_report.proto"],
                       check=True)
        fds = descriptor_pb2.FileDescriptorSet()
        fds.ParseFromString(open(out.name, "rb").read())
    pool = descriptor_pool.DescriptorPool()
    for f in fds.file:
        pool.Add(f)
    factory = message_factory.MessageFactory(pool)
    return (factory.GetPrototype(pool.FindMessageTypeByName("pttpeer.Head")),
            factory.GetPrototype(pool.FindMessageTypeByName("pttpeer.KYZPTTReport")))


def walk(msg, prefix, out):
    for field, value in msg.ListFields():
        repeated = field.label == FD.LABEL_REPEATED
        for i, item in enumerate(value if repeated else [value]):
            path = prefix + field.name + ("[%d]" % i if repeated else "")
            if field.type == FD.TYPE_MESSAGE:
                walk(item, path + ".", out)
            elif field.type == FD.TYPE_BYTES:
                out.append(path + "=" + item.decode("utf-8", "replace"))
            else:
                out.append(path + "=" + str(item))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--protoc", default="protoc")
    ap.add_argument("packet")
    a = ap.parse_args()
    data = open(a.packet, "rb").read()
    if len(data) < 10 or data[0:1] != b"(" or data[-1:] != b")":
        sys.stderr.write("not a usage report packet\n")
        return 1
    head_len, report_len = struct.unpack(">II", data[1:9])
    if head_len + report_len + 10 != len(data):
        sys.stderr.write("packet lengths disagree with its size\n")
        return 1
    head_cls, report_cls = classes(a.protoc)
    head = head_cls()
    head.ParseFromString(data[9:9 + head_len])
    report = report_cls()
    report.ParseFromString(data[9 + head_len:9 + head_len + report_len])
    out = []
    walk(head, "head.", out)
    walk(report, "report.", out)
    sys.stdout.write("\n".join(out) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
