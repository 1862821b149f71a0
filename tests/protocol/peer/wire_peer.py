#!/usr/bin/python3
"""Second implementation of the message wire format for the tests: Debian's python3-protobuf over
the .proto files that the generator writes beside the C++ classes.

  wire_peer.py --protoc P --root DIR... --proto F... gen --seed S --count N --out FILE
      writes N random messages of every message type of the given .proto files
  wire_peer.py --protoc P --root DIR... --proto F... echo --in FILE --out FILE
      parses every record, fails on unknown fields or missing required fields, and writes the
      message serialised again

Records: u32 little-endian length of the type name, the name, u32 length of the bytes, the bytes.
Exit status 0 on success; anything else prints the reason on stderr.
"""

import argparse
import os
import random
import struct
import sys

from google.protobuf.descriptor import FieldDescriptor as FD

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import proto_pool  # noqa: E402

MAX_DEPTH = 4


def load(protoc, roots, protos):
    fds, pool, factory = proto_pool.load(protoc, roots, protos)
    wanted = set(protos)
    types = []
    for f in fds.file:
        if f.name not in wanted:
            continue
        for m in f.message_type:
            types.append(pool.FindMessageTypeByName(f.package + "." + m.name))
    return factory, types


def rand_int(rng, bits, signed):
    edges = [0, 1, 127, 128, 16383, 16384]
    if signed:
        lo, hi = -(1 << (bits - 1)), (1 << (bits - 1)) - 1
        edges += [-1, lo, hi]
    else:
        lo, hi = 0, (1 << bits) - 1
        edges += [hi]
    return rng.choice(edges) if rng.random() < 0.4 else rng.randint(lo, hi)


def rand_text(rng):
    alphabet = "abcXYZ09 _-\u00e9\u8bed"
    return "".join(rng.choice(alphabet) for _ in range(rng.choice([0, 1, 5, 12, 140])))


def rand_bytes(rng):
    return bytes(rng.getrandbits(8) for _ in range(rng.choice([0, 1, 7, 16, 200])))


def rand_value(rng, f):
    t = f.type
    if t in (FD.TYPE_INT32, FD.TYPE_SINT32, FD.TYPE_SFIXED32):
        return rand_int(rng, 32, True)
    if t in (FD.TYPE_UINT32, FD.TYPE_FIXED32):
        return rand_int(rng, 32, False)
    if t in (FD.TYPE_INT64, FD.TYPE_SINT64, FD.TYPE_SFIXED64):
        return rand_int(rng, 64, True)
    if t in (FD.TYPE_UINT64, FD.TYPE_FIXED64):
        return rand_int(rng, 64, False)
    if t == FD.TYPE_BOOL:
        return rng.random() < 0.5
    if t in (FD.TYPE_DOUBLE, FD.TYPE_FLOAT):
        return rng.choice([0.0, -1.5, 3.25, rng.uniform(-1e6, 1e6)])
    if t == FD.TYPE_STRING:
        return rand_text(rng)
    if t == FD.TYPE_BYTES:
        return rand_bytes(rng)
    if t == FD.TYPE_ENUM:
        return rng.choice(f.enum_type.values).number
    raise ValueError("unexpected field type %d" % t)


def fill(rng, msg, depth):
    for f in msg.DESCRIPTOR.fields:
        is_msg = f.type == FD.TYPE_MESSAGE
        if f.label == FD.LABEL_REPEATED:
            if is_msg and depth >= MAX_DEPTH:
                continue
            for _ in range(rng.choice([0, 0, 1, 2, 3])):
                if is_msg:
                    fill(rng, getattr(msg, f.name).add(), depth + 1)
                else:
                    getattr(msg, f.name).append(rand_value(rng, f))
            continue
        if f.label != FD.LABEL_REQUIRED and rng.random() < 0.35:
            continue
        if is_msg:
            if depth >= MAX_DEPTH and f.label != FD.LABEL_REQUIRED:
                continue
            sub = getattr(msg, f.name)
            sub.SetInParent()
            fill(rng, sub, depth + 1)
        else:
            setattr(msg, f.name, rand_value(rng, f))


def unknown_fields(msg, path):
    if len(msg.UnknownFields()):
        return path
    for f, value in msg.ListFields():
        if f.type != FD.TYPE_MESSAGE:
            continue
        items = value if f.label == FD.LABEL_REPEATED else [value]
        for i, item in enumerate(items):
            found = unknown_fields(item, "%s.%s[%d]" % (path, f.name, i))
            if found:
                return found
    return None


def read_records(path):
    data = open(path, "rb").read()
    pos = 0
    while pos < len(data):
        (n,) = struct.unpack_from("<I", data, pos)
        name = data[pos + 4:pos + 4 + n].decode()
        pos += 4 + n
        (m,) = struct.unpack_from("<I", data, pos)
        body = data[pos + 4:pos + 4 + m]
        pos += 4 + m
        yield name, body


def write_record(out, name, body):
    raw = name.encode()
    out.write(struct.pack("<I", len(raw)) + raw + struct.pack("<I", len(body)) + body)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--protoc", required=True)
    ap.add_argument("--root", action="append", required=True)
    ap.add_argument("--proto", action="append", required=True)
    sub = ap.add_subparsers(dest="mode", required=True)
    g = sub.add_parser("gen")
    g.add_argument("--seed", type=int, required=True)
    g.add_argument("--count", type=int, required=True)
    g.add_argument("--out", required=True)
    e = sub.add_parser("echo")
    e.add_argument("--in", dest="inp", required=True)
    e.add_argument("--out", required=True)
    args = ap.parse_args()

    factory, types = load(args.protoc, args.root, args.proto)
    with open(args.out, "wb") as out:
        if args.mode == "gen":
            rng = random.Random(args.seed)
            for d in types:
                cls = factory.GetPrototype(d)
                for _ in range(args.count):
                    msg = cls()
                    fill(rng, msg, 0)
                    write_record(out, d.full_name, msg.SerializeToString())
            return 0
        by_name = {d.full_name: factory.GetPrototype(d) for d in types}
        for name, body in read_records(args.inp):
            cls = by_name.get(name)
            if cls is None:
                print("wire_peer: unknown type %s" % name, file=sys.stderr)
                return 2
            msg = cls()
            msg.ParseFromString(body)
            where = unknown_fields(msg, name)
            if where:
                print("wire_peer: %s holds unknown fields (bytes %s)" % (where, body.hex()), file=sys.stderr)
                return 3
            if not msg.IsInitialized():
                print("wire_peer: %s lacks required fields" % name, file=sys.stderr)
                return 4
            write_record(out, name, msg.SerializeToString())
    return 0


if __name__ == "__main__":
    sys.exit(main())
