#!/usr/bin/python3
"""Reference for the SSO packet tests, written from the packet's published layout: the clear outer
frame, the inner packet in the mode-2 TEA chaining of tea_reference.py, and the 14.103-style command
packet the application server reads. Independent of the C++ sources.

  sso_reference.py batch <file>     one command per line, one result line each
Commands (hex arguments; "-" is empty):
  decode_request <key> <packet>
      prints "k=v" fields of the request's outer frame and inner packet, or "refused <why>"
  encode_request <key> <identifier> <seq> <appid> <service> <body> <random>
      a request packet (the random bytes feed the cipher's head, pad and 2 random bytes, in order)
  encode_response <key> <identifier> <seq> <service> <body> <random>
      an answer packet with first/second words 0, empty response bytes and cookie
  encode_raw_response <key> <identifier> <inner> <random>
      an answer frame around any inner text
  decode_response <key> <packet>
      prints "k=v" fields of an answer packet, the deciphered padded text as "padded=", or "refused <why>"
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "foundation", "data"))
import tea_reference as tea  # noqa: E402


def unhex(text):
    return b"" if text == "-" else bytes.fromhex(text)


def hx(data):
    return data.hex() or "-"


class Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, n):
        if n < 0 or self.pos + n > len(self.data):
            raise ValueError("short")
        out = self.data[self.pos:self.pos + n]
        self.pos += n
        return out

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack(">H", self.take(2))[0]

    def u32(self):
        return struct.unpack(">I", self.take(4))[0]

    def pre32(self):
        n = self.u32()
        if n < 4:
            raise ValueError("prefix")
        return self.take(n - 4)

    def pre16(self):
        n = self.u16()
        if n < 2:
            raise ValueError("prefix")
        return self.take(n - 2)

    def rest(self):
        return self.take(len(self.data) - self.pos)


def pre32(b):
    return struct.pack(">I", len(b) + 4) + b


def pre16(b):
    return struct.pack(">H", len(b) + 2) + b


def padded_plain(key, cipher):
    """The deciphered padded stream (head, pad, 2 random, plain, 7 zeros), or None."""
    if len(cipher) < 16 or len(cipher) % 8:
        return None
    prev_c, prev_x, msg = bytes(8), bytes(8), b""
    for i in range(0, len(cipher), 8):
        c = cipher[i:i + 8]
        x = tea.tea_decrypt(tea.xor(c, prev_x), key)
        msg += tea.xor(x, prev_c)
        prev_c, prev_x = c, x
    return msg


def encrypt(key, plain, rnd):
    pad = (8 - (len(plain) + 10) % 8) % 8
    return tea.encrypt(2, key, plain, rnd[:3 + pad])


def inner_request(seq, appid, service, body):
    head = 34 + 16 + len(service)
    return (struct.pack(">III", head, seq, 0) + struct.pack(">I", appid) + bytes(12) + pre32(b"") +
            pre32(service) + pre32(b"") + pre32(b"") + pre32(b"") + pre16(b"") + pre32(body))


def outer_request(identifier, cipher):
    total = 18 + len(identifier) + len(cipher)
    return struct.pack(">IIB", total, 2000, 2) + pre32(b"") + bytes([30]) + pre32(identifier) + cipher


def decode_request(key, packet):
    r = Reader(packet)
    f = {"total": r.u32(), "word": r.u32(), "byte": r.u8()}
    f["ticket"] = hx(r.pre32())
    f["sep"] = r.u8()
    f["identifier"] = hx(r.pre32())
    cipher = r.rest()
    f["cipherlen"] = len(cipher)
    plain = tea.decrypt(2, key, cipher)
    if plain is None:
        return "refused cipher"
    f["plainlen"] = len(plain)
    q = Reader(plain)
    f["headlen"] = q.u32()
    f["seq"] = q.u32()
    f["reserved"] = q.u32()
    f["id"] = hx(q.take(16))
    f["b"] = hx(q.pre32())
    f["service"] = hx(q.pre32())
    f["cookie"] = hx(q.pre32())
    f["extra"] = hx(q.pre32())
    f["f"] = hx(q.pre32())
    f["g"] = hx(q.pre16())
    f["bodyprefix"] = struct.unpack(">I", plain[q.pos:q.pos + 4])[0]
    f["body"] = hx(q.pre32())
    f["left"] = len(plain) - q.pos
    return " ".join("%s=%s" % kv for kv in f.items())


def encode_response(key, identifier, seq, service, body, rnd):
    inner = (struct.pack(">III", 0, seq, 0) + pre32(b"") + pre32(service) + pre32(b"") + struct.pack(">I", 0) +
             pre32(body))
    inner = struct.pack(">I", len(inner)) + inner[4:]
    cipher = encrypt(key, inner, rnd)
    total = 14 + len(identifier) + len(cipher)
    return struct.pack(">IIBB", total, 2000, 2, 30) + pre32(identifier) + cipher


def decode_response(key, packet):
    r = Reader(packet)
    f = {"total": r.u32(), "word": r.u32(), "byte": r.u8(), "sep": r.u8()}
    f["identifier"] = hx(r.pre32())
    cipher = r.rest()
    padded = padded_plain(key, cipher)
    plain = tea.decrypt(2, key, cipher)
    if plain is None:
        return "refused cipher"
    f["padded"] = hx(padded)
    f["inner"] = hx(plain)
    q = Reader(plain)
    f["headlen"] = q.u32()
    f["seq"] = q.u32()
    f["w1"] = q.u32()
    f["bytes"] = hx(q.pre32())
    f["service"] = hx(q.pre32())
    f["cookie"] = hx(q.pre32())
    f["w2"] = q.u32()
    f["body"] = hx(q.pre32())
    return " ".join("%s=%s" % kv for kv in f.items())


def run(args):
    cmd, key = args[0], unhex(args[1])
    try:
        if cmd == "decode_request":
            print(decode_request(key, unhex(args[2])))
        elif cmd == "encode_request":
            ident, seq, appid, service, body, rnd = args[2:8]
            inner = inner_request(int(seq), int(appid), unhex(service), unhex(body))
            print(hx(outer_request(unhex(ident), encrypt(key, inner, unhex(rnd)))))
        elif cmd == "encode_response":
            ident, seq, service, body, rnd = args[2:7]
            print(hx(encode_response(key, unhex(ident), int(seq), unhex(service), unhex(body), unhex(rnd))))
        elif cmd == "encode_raw_response":
            ident, inner, rnd = args[2:5]
            ident, cipher = unhex(ident), encrypt(key, unhex(inner), unhex(rnd))
            total = 14 + len(ident) + len(cipher)
            print(hx(struct.pack(">IIBB", total, 2000, 2, 30) + pre32(ident) + cipher))
        elif cmd == "decode_response":
            print(decode_response(key, unhex(args[2])))
        else:
            raise SystemExit("unknown command " + cmd)
    except ValueError as e:
        print("refused", e)


def main():
    if sys.argv[1] == "batch":
        with open(sys.argv[2]) as f:
            for line in f:
                if line.strip():
                    run(line.split())
    else:
        run(sys.argv[1:])


if __name__ == "__main__":
    main()
