#!/usr/bin/python3
"""An independent reader and writer of the application-server command packets and of the bodies of
commands 0x01 and 0x02, written with struct from the wire tables. Reads one request per line from
standard input and prints one answer line per request:

  tlv NAME TAG VALUEHEX              -> NAME HEX
  req_body NAME HEX                  -> NAME rt=.. ts=.. n=.. tags=a,b,.. t<tag>=<hex>.. idx=..
  req_packet NAME HEX                -> NAME len=.. w1=.. w2=.. seq=.. w3=.. cmd=.. tiny=.. key=.. room=.. body=..
  req_packet_make NAME SEQ CMD TINY KEYHEX ROOM BODYHEX  -> NAME HEX
  ans_body NAME KEYHEX F1 F2 F3 F4 SERVERS HASH EXTRAHEX  -> NAME HEX
      SERVERS: "-" or a.b.c.d:port:flags[,...]; HEXes may be "-" for empty
  resp_packet NAME RESULT MSGHEX BODYHEX -> NAME HEX
"""
import struct
import sys


def unhex(text):
    return b"" if text == "-" else bytes.fromhex(text)


def req_body(data):
    rt, ts, n = struct.unpack_from(">HIH", data, 0)
    pos = 8
    tags = []
    values = []
    for _ in range(n):
        tag, length = struct.unpack_from(">HH", data, pos)
        pos += 4
        value = data[pos:pos + length]
        if len(value) != length:
            raise ValueError("cut TLV")
        pos += length
        tags.append(tag)
        values.append("t%d=%s" % (tag, value.hex() or "-"))
    (idx,) = struct.unpack_from(">I", data, pos)
    pos += 4
    if pos != len(data):
        raise ValueError("bytes after the request index")
    return "rt=%d ts=%d n=%d tags=%s %s idx=%d" % (rt, ts, n, ",".join(map(str, tags)), " ".join(values), idx)


def req_packet(data):
    w1, w2, seq, w3, cmd, tiny, keylen = struct.unpack_from(">HHHIHQB", data, 0)
    pos = 21
    key = data[pos:pos + keylen]
    pos += keylen
    (room,) = struct.unpack_from(">I", data, pos)
    pos += 4
    return "len=%d w1=%d w2=%d seq=%d w3=%d cmd=%d tiny=%d key=%s room=%d body=%s" % (
        len(data), w1, w2, seq, w3, cmd, tiny, key.hex() or "-", room, data[pos:].hex() or "-")


def req_packet_make(seq, cmd, tiny, key, room, body):
    return struct.pack(">HHHIHQB", 0, 462, seq, 0, cmd, tiny, len(key)) + key + struct.pack(">I", room) + body


def ans_body(key, f1, f2, f3, f4, servers, hashtype, extra):
    out = struct.pack(">B", len(key)) + key + struct.pack(">BBHH", f1, f2, f3, f4)
    entries = [] if servers == "-" else servers.split(",")
    out += struct.pack(">B", len(entries))
    for entry in entries:
        address, port, flags = entry.split(":")
        out += bytes(int(p) for p in address.split(".")) + struct.pack(">HB", int(port), int(flags, 0))
    return out + struct.pack(">I", hashtype) + extra


def resp_packet(result, message, body):
    return struct.pack(">HHHIHIH", 0, 462, 7, 0, 2, result, len(message)) + message + body


def main():
    for line in sys.stdin:
        parts = line.split()
        if not parts:
            continue
        op, name, args = parts[0], parts[1], parts[2:]
        try:
            if op == "tlv":
                value = unhex(args[1])
                out = (struct.pack(">HH", int(args[0]), len(value)) + value).hex()
            elif op == "req_body":
                out = req_body(unhex(args[0]))
            elif op == "req_packet":
                out = req_packet(unhex(args[0]))
            elif op == "req_packet_make":
                out = req_packet_make(int(args[0]), int(args[1]), int(args[2]), unhex(args[3]), int(args[4]),
                                      unhex(args[5])).hex()
            elif op == "ans_body":
                out = ans_body(unhex(args[0]), int(args[1]), int(args[2]), int(args[3]), int(args[4]), args[5],
                               int(args[6]), unhex(args[7])).hex()
            elif op == "resp_packet":
                out = resp_packet(int(args[0]), unhex(args[1]), unhex(args[2])).hex()
            else:
                out = "unknown-op"
        except (ValueError, struct.error, IndexError) as e:
            out = "error:" + str(e).replace(" ", "_")
        print(name, out)


if __name__ == "__main__":
    main()
