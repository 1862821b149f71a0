#!/usr/bin/python3
"""Second implementation of the client configuration messages for the tests: Debian's
python3-protobuf over the putinfo .proto file the generator writes beside the C++ classes.

  putinfo_peer.py --protoc P --root DIR decode-request IN OUT
      parses IN as a ReqBody and writes its present fields as JSON to OUT
  putinfo_peer.py --protoc P --root DIR build-response LIST OUT
      builds an RspBody from each JSON description of the list in LIST and writes each as a u32
      little-endian length followed by the bytes to OUT

JSON form of a message: an object of the present fields by name; bytes as text (each character one
byte, latin-1); repeated fields as lists. Exit status 0 on success; anything else prints the reason
on stderr.
"""

import argparse
import json
import os
import struct
import sys

from google.protobuf.descriptor import FieldDescriptor as FD

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import proto_pool  # noqa: E402

PROTO = "putinfo/putinfo.proto"
PACKAGE = "nskyz.im.cs.longconn.putinfo"


def load(protoc, root):
    _, pool, factory = proto_pool.load(protoc, [root], [PROTO])

    def cls(name):
        return factory.GetPrototype(pool.FindMessageTypeByName(PACKAGE + "." + name))

    return cls


def to_json(msg):
    out = {}
    for field, value in msg.ListFields():
        if field.label == FD.LABEL_REPEATED:
            out[field.name] = [to_json(v) if field.type == FD.TYPE_MESSAGE else v for v in value]
        elif field.type == FD.TYPE_MESSAGE:
            out[field.name] = to_json(value)
        elif field.type == FD.TYPE_BYTES:
            out[field.name] = value.decode("latin-1")
        else:
            out[field.name] = value
    return out


def fill(msg, fields):
    for name, value in fields.items():
        field = msg.DESCRIPTOR.fields_by_name[name]
        if field.label == FD.LABEL_REPEATED:
            for item in value:
                if field.type == FD.TYPE_MESSAGE:
                    fill(getattr(msg, name).add(), item)
                else:
                    getattr(msg, name).append(item)
        elif field.type == FD.TYPE_MESSAGE:
            getattr(msg, name).SetInParent()
            fill(getattr(msg, name), value)
        elif field.type == FD.TYPE_BYTES:
            setattr(msg, name, value.encode("latin-1"))
        else:
            setattr(msg, name, value)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--protoc", required=True)
    ap.add_argument("--root", required=True)
    ap.add_argument("mode", choices=["decode-request", "build-response"])
    ap.add_argument("input")
    ap.add_argument("output")
    args = ap.parse_args()
    cls = load(args.protoc, args.root)
    if args.mode == "decode-request":
        req = cls("ReqBody")()
        req.ParseFromString(open(args.input, "rb").read())
        unknown = req.UnknownFields() if hasattr(req, "UnknownFields") else []
        result = to_json(req)
        result["unknown_field_count"] = len(unknown)
        with open(args.output, "w") as f:
            json.dump(result, f)
    else:
        with open(args.output, "wb") as f:
            for fields in json.load(open(args.input)):
                rsp = cls("RspBody")()
                fill(rsp, fields)
                data = rsp.SerializeToString()
                f.write(struct.pack("<I", len(data)) + data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
