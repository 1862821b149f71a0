#!/usr/bin/python3
"""Second reader of the room protocol-message packet for the tests: Debian's python3-protobuf over
the .proto files that the generator writes beside the C++ message classes.

  pb_packet_peer.py --protoc P --root DIR --proto F... --in FILE

Each input line is "<body message type> <packet hex>". For each packet one output line:
  head=<H> body=<B> head_type=<v> access=<n>:<v>,... ext=<n>:<v>,... body_msg=<text format, one line>
with the access head fields that are present (proto2 presence), in field order; bytes in hex.
The framing itself ('(' H B head body ')') is checked here too; any failure exits non-zero.
"""

import argparse
import os
import struct
import sys

from google.protobuf import text_format

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import proto_pool  # noqa: E402

PACKAGE = "nskyz.im.groupvideo.access."


def load(protoc, roots, protos):
    _, pool, factory = proto_pool.load(protoc, roots, protos)
    return lambda name: factory.GetPrototype(pool.FindMessageTypeByName(PACKAGE + name))()


def present(msg):
    parts = []
    for field, value in msg.ListFields():
        if isinstance(value, bytes):
            value = value.hex()
        elif hasattr(value, "ListFields"):
            continue
        parts.append("%d:%s" % (field.number, value))
    return ",".join(parts)


def describe(new, body_type, packet):
    if len(packet) < 10 or packet[0] != 0x28 or packet[-1] != 0x29:
        raise ValueError("not a protocol-message packet")
    head_len, body_len = struct.unpack(">II", packet[1:9])
    if 9 + head_len + body_len + 1 != len(packet):
        raise ValueError("lengths %d + %d do not fit %d bytes" % (head_len, body_len, len(packet)))
    head = new("GroupVideoHead")
    head.ParseFromString(packet[9:9 + head_len])
    access = head.access_head
    ext = access.simple_body_ext if access.HasField("simple_body_ext") else None
    body = new(body_type)
    body.ParseFromString(packet[9 + head_len:9 + head_len + body_len])
    return "head=%d body=%d head_type=%s access=%s ext=%s body_msg=%s" % (
        head_len, body_len, head.head_type if head.HasField("head_type") else "-",
        present(access) if head.HasField("access_head") else "-",
        present(ext) if ext is not None else "-",
        text_format.MessageToString(body, as_one_line=True))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--protoc", required=True)
    ap.add_argument("--root", action="append", required=True)
    ap.add_argument("--proto", action="append", required=True)
    ap.add_argument("--in", dest="infile", required=True)
    args = ap.parse_args()
    new = load(args.protoc, args.root, args.proto)
    for line in open(args.infile):
        if not line.strip():
            continue
        body_type, hex_text = line.split(" ", 1)
        print(describe(new, body_type, bytes.fromhex(hex_text.replace(" ", ""))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
