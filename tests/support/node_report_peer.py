#!/usr/bin/python3
"""Second implementation of the node report message for the tests: Debian's python3-protobuf over
the node_report .proto the generator writes beside the C++ classes (and the quality-report
request body around it).

  node_report_peer.py --protoc P --root DIR IN
      parses IN as a node_report, or as the message --message names (and, with --wrapped, as the
      quality-report request body around it) and prints each present field on a line of its own as PATH=VALUE, where PATH is the
      field numbers from the top joined by ".", a repeated element's index in brackets after its
      number ("11[0].2[1].3.10=250"); a present sub-message prints "PATH={}" before its fields.

Exit status 0 on success; anything else prints the reason on stderr.
"""

import argparse
import os
import sys

from google.protobuf.descriptor import FieldDescriptor as FD

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import proto_pool  # noqa: E402


def walk(msg, prefix, out):
    for field, value in msg.ListFields():
        name = prefix + str(field.number)
        items = list(value) if field.label == FD.LABEL_REPEATED else [value]
        for i, item in enumerate(items):
            path = name + ("[%d]" % i if field.label == FD.LABEL_REPEATED else "")
            if field.type == FD.TYPE_MESSAGE:
                out.append(path + "={}")
                walk(item, path + ".", out)
            elif field.type in (FD.TYPE_STRING,):
                out.append(path + "=" + item)
            elif field.type == FD.TYPE_BYTES:
                out.append(path + "=" + item.hex())
            else:
                out.append(path + "=" + str(item))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--protoc", required=True)
    ap.add_argument("--root", required=True)
    ap.add_argument("--wrapped", action="store_true")
    ap.add_argument("--message", default="nskyz.av.opensdk.node.report.node_report")
    ap.add_argument("input")
    a = ap.parse_args()
    protos = ["node_report/node_report.proto", "im_quality_report/im_quality_report.proto",
              "quality_report/quality_report.proto", "kyz_report/kyz_report.proto"]
    _, pool, factory = proto_pool.load(a.protoc, [a.root], protos)
    data = open(a.input, "rb").read()
    out = []
    if a.wrapped:
        body = factory.GetPrototype(pool.FindMessageTypeByName("nskyz.av.im.quality.report.ReqBody"))()
        body.ParseFromString(data)
        out.append("type=%d" % body.content.report_type)
        data = body.content.data
    report = factory.GetPrototype(pool.FindMessageTypeByName(a.message))()
    report.ParseFromString(data)
    walk(report, "", out)
    sys.stdout.write("\n".join(out) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
